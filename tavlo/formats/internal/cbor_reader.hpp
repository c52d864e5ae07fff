// The CBOR reader (RFC 8949), beside the CBOR writer.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "value/value.hpp"

namespace tavlo {

// The decoded value, or a message saying what is wrong.
using DecodeResult = std::expected<Value, std::string>;

// One CBOR data item into Values: maps to AnyMap with keys of their own kinds, non-negative
// integers to Uint, negative ones to Int (Float below the Int range), floats to Float, text
// to String, byte strings to Bytes, booleans to Bool, null and undefined to null. Tag 0
// (RFC 3339 text) and tag 1 (epoch seconds) give a Time; tags 2 and 3 (bignums) give a Uint
// or Int when they fit and a Float otherwise; any other tag gives its content. Unassigned
// simple values give a Uint holding their number. Trailing bytes are an error.
[[nodiscard]] DecodeResult DecodeCBOR(std::string_view bytes);

}  // namespace tavlo
