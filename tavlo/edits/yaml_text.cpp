// What a YAML text shows of itself: its lines, the layout new values should follow, and what
// writing its values anew would lose.
#include <algorithm>
#include <vector>

#include "tavlo/edits/internal/yaml_lines.hpp"
#include "tavlo/edits/internal/yaml_render.hpp"
#include "tavlo/edits/internal/yaml_splice.hpp"

namespace tavlo::detail {

namespace {

constexpr std::string_view kMergeKey = "<<";

}  // namespace

// The line start is the byte after the previous line feed. On the first line a byte order mark is
// left out, so columns measured from here count from the first visible character. A `pos` on a
// line feed belongs to the line which that feed ends.
std::size_t YAMLLines::lineStart(std::size_t pos) const {
  const std::size_t bom = text_.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  while (pos > bom && text_[pos - 1] != '\n') --pos;
  return pos;
}

// Also true when `pos` is itself the line start, as the loop then has nothing to look at.
bool YAMLLines::startsLine(std::size_t pos) const {
  for (std::size_t i = lineStart(pos); i < pos; ++i)
    if (!IsYAMLBlank(text_[i])) return false;
  return true;
}

// Gives the offset just past the line feed, so a range ending here takes its line break along. The
// result is capped at `end_`: a last line without a line feed, or one whose feed lies at or beyond
// `end_`, stops there.
std::size_t YAMLLines::lineStop(std::size_t pos) const {
  const std::size_t lf = text_.find('\n', pos);
  return lf == std::string_view::npos || lf >= end_ ? end_ : lf + 1;
}

bool YAMLLines::onlyWhiteSpace(std::size_t from, std::size_t to) const {
  for (std::size_t i = from; i < to; ++i)
    if (!IsYAMLBlank(text_[i]) && text_[i] != '\n' && text_[i] != '\r') return false;
  return true;
}

// The colon may stand on a later line than its key, as with an explicit `? key`, so line breaks
// are skipped too. Anything else in between, a comment included, gives nullopt.
std::optional<std::size_t> YAMLLines::colonAfter(const YAMLNode& key) const {
  std::size_t at = key.span.end;
  while (at < text_.size() && (IsYAMLBlank(text_[at]) || text_[at] == '\n' || text_[at] == '\r'))
    ++at;
  if (at < text_.size() && text_[at] == ':') return at;
  return std::nullopt;
}

// Walks left from the item's anchor or tag, not from its content, since those stand between the
// dash and the value.
std::optional<std::size_t> YAMLLines::dashBefore(const YAMLNode& item) const {
  std::size_t at = item.propertiesBegin;
  for (;;) {
    while (at > 0 && (IsYAMLBlank(text_[at - 1]) || text_[at - 1] == '\n' || text_[at - 1] == '\r'))
      --at;
    if (at == 0) return std::nullopt;
    if (text_[at - 1] == '-') return at - 1;
    // The end of a comment: go back to where it starts.
    const std::size_t line = lineStart(at - 1);
    // Scanning forward from the line start finds the first `#` that can open a comment, so a later
    // `#` inside the comment's words does not matter. In "- # note\n  a" the walk from `a` stops
    // after `note`, jumps to the `#` at 2, and then finds the dash at 0.
    std::size_t hash = line;
    while (hash < at && !(text_[hash] == '#' && (hash == line || IsYAMLBlank(text_[hash - 1]))))
      ++hash;
    if (hash >= at) return std::nullopt;
    // `hash` is below `at`, so each round moves left and the loop ends.
    at = hash;
  }
}

// Each setting comes from the first construct found that shows it; where the text shows none, the
// default of YAMLLayout stays. Only the first line feed decides the line ending, even in a text
// that mixes both kinds.
YAMLLayout YAMLLayoutOf(std::string_view text, const YAMLNodesResult& nodes) {
  YAMLLayout layout;
  const std::size_t lf = text.find('\n');
  if (lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r') layout.lineEnd = "\r\n";
  const std::size_t bom = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  const auto column = [&](std::size_t pos) {
    std::size_t start = pos;
    while (start > bom && text[start - 1] != '\n') --start;
    return pos - start;
  };
  bool unit = false, lists = false;
  for (const YAMLDocument& d : nodes.documents) {
    for (const YAMLNode& n : d.nodes) {
      if (n.kind == YAMLNodeKind::Scalar && n.style == YAMLStyle::Literal) layout.literals = true;
      if (n.kind != YAMLNodeKind::Mapping || n.style != YAMLStyle::Block) continue;
      // Stops looking at entries once both settings are known, while the outer loop goes on
      // because a literal scalar may still turn up in a later node.
      for (std::uint32_t k = 0; k < n.size && !(unit && lists); ++k) {
        const YAMLNode& key = d.key(n, k);
        const YAMLNode& value = d.value(n, k);
        if (value.style != YAMLStyle::Block || value.size == 0) continue;
        if (!unit && value.kind == YAMLNodeKind::Mapping &&
            column(value.span.begin) > column(key.span.begin)) {
          // For "a:\n    b: 1" the inner mapping begins in column 4 and its key in column 0, so
          // the unit is 4.
          layout.unit = column(value.span.begin) - column(key.span.begin);
          unit = true;
        }
        if (!lists && value.kind == YAMLNodeKind::Sequence) {
          std::size_t dash = value.span.begin;
          // In "a:\n- 1" dash and key share column 0, which makes the list indentless.
          layout.indentlessLists = column(dash) == column(key.span.begin);
          lists = true;
        }
      }
    }
  }
  return layout;
}

// Returns the kinds of loss joined by ", ", such as "comments, tags", or an empty string when none
// was found.
std::string YAMLRewriteLoss(std::string_view text, const YAMLNodesResult& nodes) {
  bool comments = false, anchors = false, tags = false, merges = false;
  for (const YAMLDocument& d : nodes.documents) {
    std::vector<YAMLSpan> scalars;
    for (const YAMLNode& n : d.nodes) {
      if (!n.anchor.empty() || n.kind == YAMLNodeKind::Alias) anchors = true;
      if (!n.tag.empty()) tags = true;
      if (n.kind == YAMLNodeKind::Scalar) scalars.push_back({n.propertiesBegin, n.span.end});
      if (n.kind == YAMLNodeKind::Mapping)
        for (std::uint32_t k = 0; k < n.size; ++k) {
          // Only a plain, untagged `<<` counts as a merge key; the same characters in quotes are
          // an ordinary key.
          const YAMLNode& key = d.key(n, k);
          if (key.kind == YAMLNodeKind::Scalar && key.style == YAMLStyle::Plain &&
              key.tag.empty() && key.text == kMergeKey)
            merges = true;
        }
    }
    // A `#` after white space (or at a line's start) outside every scalar starts a comment.
    std::sort(scalars.begin(), scalars.end(),
              [](const YAMLSpan& a, const YAMLSpan& b) { return a.begin < b.begin; });
    // `s` only moves forward, which is why the spans are sorted first. In `a: "x # y" # z` the `#`
    // at 6 lies in the scalar from 3 to 10 and is passed over; the one at 11 lies in none and
    // follows a space, so it is a comment.
    std::size_t s = 0;
    for (std::size_t i = d.span.begin; i < d.span.end && !comments; ++i) {
      if (text[i] != '#') continue;
      while (s < scalars.size() && scalars[s].end <= i) ++s;
      const bool inScalar = s < scalars.size() && scalars[s].begin <= i && i < scalars[s].end;
      const bool afterSpace = i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t' ||
                              text[i - 1] == '\n' || text[i - 1] == '\r';
      if (!inScalar && afterSpace) comments = true;
    }
  }
  // With no document there are no spans to walk, yet a text of nothing but comments still has
  // something to lose, so the whole text is searched.
  if (nodes.documents.empty())
    for (std::size_t i = 0; i < text.size() && !comments; ++i)
      comments = text[i] == '#' && (i == 0 || IsYAMLBlank(text[i - 1]) || text[i - 1] == '\n');
  std::vector<std::string> lost;
  if (comments) lost.push_back("comments");
  if (anchors) lost.push_back("anchors and aliases");
  if (tags) lost.push_back("tags");
  if (merges) lost.push_back("merge keys");
  if (nodes.documents.size() > 1) lost.push_back("several documents");
  std::string out;
  for (const std::string& l : lost) out += (out.empty() ? "" : ", ") + l;
  return out;
}

}  // namespace tavlo::detail
