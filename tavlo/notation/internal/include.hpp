// Decoding the files that notation text includes with `@name`, and the JSON and CBOR
// decoders behind them (the command line reuses both for its input formats; the CBOR reader
// lives beside the CBOR writer, in formats/).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "tavlo/formats/internal/cbor_reader.hpp"
#include "value/value.hpp"

namespace tavlo {

// JSON into Values: objects to Map (a repeated member name keeps its last value), arrays to
// List, every number to Float, strings to String. Invalid UTF-8 is an error.
[[nodiscard]] DecodeResult DecodeJSON(std::string_view text);

// The content of a file, or a message naming the file and what failed.
using FileResult = std::expected<std::string, std::string>;

// The whole content of the file `name`.
[[nodiscard]] FileResult ReadWholeFile(const std::string& name);

}  // namespace tavlo
