// YAML 1.2 output in block style that reads back as the same value, and reads the same with
// YAML 1.1 readers: text that a reader would take for something else (`true`, `null`, `12`,
// `yes`, `y`, `~`, `<<`, `=`, `0o17`, ...) or that holds line breaks or characters a document
// may not hold raw is double-quoted with escapes; a Float always reads as a float (`1.0`,
// `-0.0`, `.inf`, `.nan`); Bytes print as `!!binary`, Time as an RFC 3339 timestamp.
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
