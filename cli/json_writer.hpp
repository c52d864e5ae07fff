// JSON output of a Value: exact integers, shortest floats, keys in byte-wise order, Bytes as
// Base64, Time as RFC 3339, and U+FFFD for text that is not valid UTF-8.
#pragma once

#include "cli/output_sink.hpp"
#include "value/value.hpp"

namespace tavlo::cli {

enum class JSONLayout {
  Indented,  // two spaces per level, one member per line
  Compact,   // no white space at all
};

// Writes `v` (without a final line feed). The caller has checked the nesting depth
// (NestsWithin) against kMaxNestingDepth; deeper containers are written as null.
void WriteJSON(OutputSink& sink, const Value& v, JSONLayout layout);

}  // namespace tavlo::cli
