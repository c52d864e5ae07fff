// CBOR output (RFC 8949) of a Value as one data item that keeps every kind: integers by sign,
// floats in the smallest width that holds them exactly, Bytes as byte strings, Time as tag 0
// around RFC 3339 text, AnyMap keys in their own kinds, and map entries in ascending
// byte-wise order of their encoded keys.
#pragma once

#include "cli/output_sink.hpp"
#include "value/value.hpp"

namespace tavlo::cli {

// The caller has checked the nesting depth (NestsWithin); deeper containers become null.
void WriteCBOR(OutputSink& sink, const Value& v);

}  // namespace tavlo::cli
