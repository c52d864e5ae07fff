// The span tree of a document: where each value of a JSON text lies, and for containers
// where each entry's key and value lie, so that an edit can replace, remove or add entries
// while every other byte of the text stays as it was. The tree holds positions only; the
// values themselves come from the format's reader. A container's entries are read when they
// are first asked for, so an edit reads the spans of the containers it changes and no more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tavlo/padded_text.hpp"

namespace tavlo::detail {

class StructuralWalk;

struct SpanNode {
  enum class Shape : std::uint8_t { Scalar, Object, Array };
  Shape shape = Shape::Scalar;
  std::size_t begin = 0;  // the value's first byte (a bracket for containers)
  std::size_t end = 0;    // one past its last byte
};

// One member of an object or one item of an array.
struct SpanEntry {
  std::size_t begin = 0;   // where the entry starts: its key, or the item itself
  std::size_t keyEnd = 0;  // an object member: where its key ends (the separator follows)
  SpanNode value;
  std::size_t end() const { return value.end; }
};

// The spans of a JSON text that the strict reader has taken (white space only between
// tokens: comments must have been blanked to spaces before). `text` must outlive it.
class JSONSpans {
 public:
  explicit JSONSpans(const PaddedText& text);
  ~JSONSpans();
  JSONSpans(const JSONSpans&) = delete;
  JSONSpans& operator=(const JSONSpans&) = delete;

  // The document's value; none when the walk cannot take the text (the caller then writes
  // the value instead).
  std::optional<SpanNode> root();
  // The entries of the container `node`, in the order of the text; none when they cannot
  // be read.
  std::optional<std::vector<SpanEntry>> entries(const SpanNode& node);

 private:
  const PaddedText& text_;
  std::unique_ptr<StructuralWalk> walk_;
};

}  // namespace tavlo::detail
