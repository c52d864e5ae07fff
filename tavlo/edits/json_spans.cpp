// The span tree of a JSON text, read with the structural walk over the parser's index of
// tokens: the walk says where every token starts, and a value ends where the white space
// before the next token begins. A container's entries are read by a walk over the
// container's own bytes, one level deep: the values inside are passed over by their brackets.
#include <string_view>

#include "tavlo/edits/internal/span_tree.hpp"
#include "tavlo/json/internal/structural_walk.hpp"

namespace tavlo::detail {

namespace {

// Text indexed at a time by the walk.
constexpr std::size_t kSpanChunkBytes = std::size_t(1) << 20;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class Level {
 public:
  Level(StructuralWalk& walk, std::string_view text, std::size_t end)
      : walk_(walk), text_(text), end_(end) {}

  // The offset of the token at the cursor (the end of the piece past the last one).
  std::size_t here() const {
    return walk_.atEnd() ? end_ : static_cast<std::size_t>(walk_.cursor() - text_.data());
  }
  std::size_t endBefore(std::size_t pos) const {
    while (pos > 0 && isSpace(text_[pos - 1])) --pos;
    return pos;
  }
  std::size_t startFrom(std::size_t pos) const {
    while (pos < text_.size() && isSpace(text_[pos])) ++pos;
    return pos;
  }

  // The value at the cursor, passed over.
  bool value(SpanNode& node) {
    node.begin = here();
    const char c = walk_.peek();
    node.shape = c == '{'   ? SpanNode::Shape::Object
                 : c == '[' ? SpanNode::Shape::Array
                            : SpanNode::Shape::Scalar;
    if (!walk_.skip(1)) return false;
    node.end = endBefore(here());
    return true;
  }

  // The entries of the container at the cursor.
  bool entries(std::vector<SpanEntry>& out) {
    const bool object = walk_.peek() == '{';
    if (!(object ? walk_.openObject(0) : walk_.openArray(0))) return false;
    for (bool first = true;; first = false) {
      const std::size_t at = here();  // the entry, or the ',' before it
      std::string_view name;
      const StructuralWalk::Step step =
          object ? walk_.nextMember(first, name) : walk_.nextItem(first);
      if (step == StructuralWalk::Step::End) return true;
      if (step == StructuralWalk::Step::Fail) return false;
      SpanEntry& e = out.emplace_back();
      if (object) {
        e.begin = first ? at : startFrom(at + 1);
        // The value follows the ':' that follows the name.
        const std::size_t colon = endBefore(here());
        if (colon == 0 || text_[colon - 1] != ':') return false;
        e.keyEnd = endBefore(colon - 1);
      } else {
        e.begin = e.keyEnd = here();
      }
      if (!value(e.value)) return false;
    }
  }

 private:
  StructuralWalk& walk_;
  std::string_view text_;
  std::size_t end_;
};

}  // namespace

JSONSpans::JSONSpans(const PaddedText& text)
    : text_(text), walk_(std::make_unique<StructuralWalk>(ParseOptions{}, kSpanChunkBytes)) {}

JSONSpans::~JSONSpans() = default;

std::optional<SpanNode> JSONSpans::root() {
  if (!walk_->start(text_)) return std::nullopt;
  // The reader has checked the text: scalars are passed over unread.
  walk_->followBracketsOnly();
  if (walk_->atEnd()) return std::nullopt;
  Level level(*walk_, text_.view(), text_.size());
  SpanNode node;
  if (!level.value(node) || !walk_->atEnd()) return std::nullopt;
  return node;
}

std::optional<std::vector<SpanEntry>> JSONSpans::entries(const SpanNode& node) {
  if (node.shape == SpanNode::Shape::Scalar) return std::vector<SpanEntry>{};
  if (!walk_->start(text_, node.begin, node.end)) return std::nullopt;
  walk_->followBracketsOnly();
  Level level(*walk_, text_.view(), node.end);
  std::vector<SpanEntry> out;
  if (walk_->atEnd() || !level.entries(out) || !walk_->atEnd()) return std::nullopt;
  return out;
}

}  // namespace tavlo::detail
