// The span tree of a JSON text, read with the structural walk over the parser's index of
// tokens: the walk says where every token starts, and a value ends where the white space
// before the next token begins.
#include <string_view>

#include "tavlo/edits/internal/span_tree.hpp"
#include "tavlo/json/internal/structural_walk.hpp"

namespace tavlo::detail {

namespace {

// Text indexed at a time by the walk.
constexpr std::size_t kSpanChunkBytes = std::size_t(1) << 20;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class SpanReader {
 public:
  explicit SpanReader(const PaddedText& text)
      : text_(text.view()), walk_(ParseOptions{}, kSpanChunkBytes) {}

  std::optional<SpanNode> read(const PaddedText& text) {
    if (!walk_.start(text)) return std::nullopt;
    // The reader has checked the text: scalars are passed over unread.
    walk_.followBracketsOnly();
    SpanNode root;
    if (walk_.atEnd() || !value(0, root) || !walk_.atEnd()) return std::nullopt;
    return root;
  }

 private:
  // The offset of the token at the cursor (the end of the text past the last one).
  std::size_t here() const {
    return walk_.atEnd() ? text_.size() : static_cast<std::size_t>(walk_.cursor() - text_.data());
  }
  std::size_t endBefore(std::size_t pos) const {
    while (pos > 0 && isSpace(text_[pos - 1])) --pos;
    return pos;
  }
  std::size_t startFrom(std::size_t pos) const {
    while (pos < text_.size() && isSpace(text_[pos])) ++pos;
    return pos;
  }

  bool value(std::size_t depth, SpanNode& node) {
    node.begin = here();
    const char c = walk_.peek();
    if (c == '{') {
      node.shape = SpanNode::Shape::Object;
      if (!walk_.openObject(depth)) return false;
      for (bool first = true;; first = false) {
        const std::size_t at = here();  // the name, or the ',' before it
        std::string_view name;
        const StructuralWalk::Step step = walk_.nextMember(first, name);
        if (step == StructuralWalk::Step::End) break;
        if (step == StructuralWalk::Step::Fail) return false;
        SpanEntry& e = node.entries.emplace_back();
        e.begin = first ? at : startFrom(at + 1);
        // The value follows the ':' that follows the name.
        const std::size_t colon = endBefore(here());
        if (colon == 0 || text_[colon - 1] != ':') return false;
        e.keyEnd = endBefore(colon - 1);
        if (!value(depth + 1, e.value.emplace_back())) return false;
        e.end = e.value.back().end;
      }
    } else if (c == '[') {
      node.shape = SpanNode::Shape::Array;
      if (!walk_.openArray(depth)) return false;
      for (bool first = true;; first = false) {
        const StructuralWalk::Step step = walk_.nextItem(first);
        if (step == StructuralWalk::Step::End) break;
        if (step == StructuralWalk::Step::Fail) return false;
        SpanEntry& e = node.entries.emplace_back();
        e.begin = e.keyEnd = here();
        if (!value(depth + 1, e.value.emplace_back())) return false;
        e.end = e.value.back().end;
      }
    } else if (!walk_.skip(depth)) {
      return false;
    }
    node.end = endBefore(here());
    return true;
  }

  std::string_view text_;
  StructuralWalk walk_;
};

}  // namespace

std::optional<SpanNode> ReadJSONSpans(const PaddedText& text) {
  SpanReader reader(text);
  return reader.read(text);
}

}  // namespace tavlo::detail
