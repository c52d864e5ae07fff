// CBOR output (RFC 8949) of a Value as one data item that keeps every kind: integers by sign,
// floats in the smallest width that holds them exactly, Bytes as byte strings, Time as tag 0
// around RFC 3339 text, AnyMap keys in their own kinds, and map entries in the order their
// keys entered the map or (KeyOrder::Sorted) in ascending byte-wise order of their encoded
// keys, the deterministic order.
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <expected>
#include <string>

#include "tavlo/key_order.hpp"
#include "tavlo/output_sink.hpp"
#include "value/value.hpp"

namespace tavlo {

// The caller has checked the nesting depth (NestsWithin, tavlo/nesting.hpp); deeper
// containers become null.
void WriteCBOR(OutputSink& sink, const Value& v, KeyOrder order = KeyOrder::Entered);

// `v` as one CBOR data item in memory (without a final line feed), or the message that says why it
// cannot be written: a value nesting deeper than kMaxNestingDepth.
[[nodiscard]] std::expected<std::string, std::string> ToCBOR(const Value& v,
                                                             KeyOrder order = KeyOrder::Entered);

}  // namespace tavlo
