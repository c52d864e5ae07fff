// Decoding the files that notation text includes with `@name`, and the JSON and CBOR
// decoders behind them (the command line reuses both for its input formats).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "value/value.hpp"

namespace tavlo {

// The decoded value, or a message saying what is wrong.
using DecodeResult = std::expected<Value, std::string>;

// JSON into Values: objects to Map (a repeated member name keeps its last value), arrays to
// List, every number to Float, strings to String. Invalid UTF-8 is an error.
[[nodiscard]] DecodeResult DecodeJSON(std::string_view text);

// One CBOR data item into Values: maps to AnyMap with keys of their own kinds, non-negative
// integers to Uint, negative ones to Int (Float below the Int range), floats to Float, text
// to String, byte strings to Bytes, booleans to Bool, null and undefined to null. Tag 0
// (RFC 3339 text) and tag 1 (epoch seconds) give a Time; tags 2 and 3 (bignums) give a Uint
// or Int when they fit and a Float otherwise; any other tag gives its content. Unassigned
// simple values give a Uint holding their number. Trailing bytes are an error.
[[nodiscard]] DecodeResult DecodeCBOR(std::string_view bytes);

// The content of a file, or a message naming the file and what failed.
using FileResult = std::expected<std::string, std::string>;

// The whole content of the file `name`.
[[nodiscard]] FileResult ReadWholeFile(const std::string& name);

}  // namespace tavlo
