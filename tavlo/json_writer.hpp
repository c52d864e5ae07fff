// JSON output of a Value: exact integers, shortest floats, keys in entry or byte-wise order,
// Bytes as Base64, Time as RFC 3339, and U+FFFD for text that is not valid UTF-8.
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <expected>
#include <string>

#include "tavlo/key_order.hpp"
#include "tavlo/output_sink.hpp"
#include "value/value.hpp"

namespace tavlo {

enum class JSONLayout {
  Indented,  // two spaces per level, one member per line
  Compact,   // no white space at all
};

enum class JSONColor {
  Off,
  Terminal,  // keys, strings, numbers and literals marked with terminal colour codes
};

// Writes `v` (without a final line feed). The caller has checked the nesting depth
// (NestsWithin) against kMaxNestingDepth; deeper containers are written as null.
void WriteJSON(OutputSink& sink, const Value& v, JSONLayout layout,
               KeyOrder order = KeyOrder::Entered, JSONColor color = JSONColor::Off);

// `v` as JSON text in memory (without a final line feed), or the message that says why it
// cannot be written: a value nesting deeper than kMaxNestingDepth.
[[nodiscard]] std::expected<std::string, std::string> ToJSON(const Value& v, JSONLayout layout,
                                                             KeyOrder order = KeyOrder::Entered);

}  // namespace tavlo
