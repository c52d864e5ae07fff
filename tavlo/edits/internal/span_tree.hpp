// The span tree of a document: where each value of a JSON or YAML text lies, and for
// containers where each entry's key and value lie, so that an edit can replace, remove or add
// entries while every other byte of the text stays as it was. The tree holds positions
// only; the values themselves come from the format's reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavlo/padded_text.hpp"

namespace tavlo::detail {

struct SpanNode;

// One member of an object or one item of an array.
struct SpanEntry {
  std::size_t begin = 0;        // where the entry starts: its key, or the item itself
  std::size_t end = 0;          // where its value ends
  std::size_t keyEnd = 0;       // an object member: where its key ends (the separator follows)
  std::vector<SpanNode> value;  // exactly one node (a vector, as SpanNode is incomplete here)
  const SpanNode& node() const { return value.front(); }
};

struct SpanNode {
  enum class Shape : std::uint8_t { Scalar, Object, Array };
  Shape shape = Shape::Scalar;
  std::size_t begin = 0;  // the value's first byte (a bracket for containers)
  std::size_t end = 0;    // one past its last byte
  std::vector<SpanEntry> entries;
};

// The span tree of a JSON text that the strict reader has taken (white space only between
// tokens: comments must have been blanked to spaces before). None when the walk cannot take
// the text; the caller then writes the value instead.
std::optional<SpanNode> ReadJSONSpans(const PaddedText& text);

}  // namespace tavlo::detail
