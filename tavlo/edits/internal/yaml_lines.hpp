// Lines and positions of a YAML text, as a splice needs them: where a line starts and ends,
// a node's column, the `:` after a key and the `-` before an item.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "tavlo/formats/internal/yaml_nodes.hpp"

namespace tavlo::detail {

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

inline bool IsYAMLBlank(char c) { return c == ' ' || c == '\t'; }

class YAMLLines {
 public:
  // `end`: where the document ends, the last line's end.
  YAMLLines(std::string_view text, std::size_t end) : text_(text), end_(end) {}

  // The start of the line `pos` is on; a byte order mark is not part of the first line.
  std::size_t lineStart(std::size_t pos) const;
  std::size_t column(std::size_t pos) const { return pos - lineStart(pos); }
  // Only blanks stand before `pos` on its line.
  bool startsLine(std::size_t pos) const;
  // Just past the line break of the line `pos` is on (the document's end on its last line).
  std::size_t lineStop(std::size_t pos) const;
  bool endsWithBreak(std::size_t stop) const { return stop > 0 && text_[stop - 1] == '\n'; }
  bool hasBreak(std::size_t from, std::size_t to) const {
    return text_.substr(from, to - from).find('\n') != std::string_view::npos;
  }
  bool onlyWhiteSpace(std::size_t from, std::size_t to) const;
  // A scalar written as nothing (`key:`).
  static bool emptyScalar(const YAMLNode& n) {
    return n.kind == YAMLNodeKind::Scalar && n.span.size() == 0 &&
           n.propertiesBegin == n.span.begin;
  }
  // The `:` after a key; none when something else stands there.
  std::optional<std::size_t> colonAfter(const YAMLNode& key) const;
  // The `-` before an item of a block sequence. Comments may stand between them (`- # note`,
  // then the item on the next line).
  std::optional<std::size_t> dashBefore(const YAMLNode& item) const;

 private:
  std::string_view text_;
  std::size_t end_;
};

}  // namespace tavlo::detail
