// YAML 1.2 output in block style. Text that a YAML reader would take for another type
// (`true`, `null`, `12`, `yes`, ...) is double-quoted; Bytes print as `!!binary`, Time as
// an RFC 3339 timestamp.
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <expected>
#include <string>

#include "tavlo/key_order.hpp"
#include "tavlo/output_sink.hpp"
#include "value/value.hpp"

namespace tavlo {

// Writes `v` (without a final line feed). The caller has checked the nesting depth
// (NestsWithin); deeper containers become null.
void WriteYAML(OutputSink& sink, const Value& v, KeyOrder order = KeyOrder::Entered);

// `v` as a YAML document in memory (without a final line feed), or the message that says why it
// cannot be written: a value nesting deeper than kMaxNestingDepth.
[[nodiscard]] std::expected<std::string, std::string> ToYAML(const Value& v,
                                                             KeyOrder order = KeyOrder::Entered);

}  // namespace tavlo
