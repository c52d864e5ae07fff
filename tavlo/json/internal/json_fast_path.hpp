// A shortcut for piped JSON: a JSON document is valid notation, and for plain JSON the
// notation's result can be built straight from a DOM parse instead of recording and
// applying one operation per leaf.
#pragma once

#include <optional>
#include <string_view>

#include "tavlo/document.hpp"
#include "value/value.hpp"

namespace tavlo {

// The value that parsing `input` as notation with `options` and applying it to nothing
// gives, when `input` is a JSON document whose notation reading is certain to equal its
// JSON reading. Returns nothing whenever that is not certain (not JSON, a repeated member
// name, a leading byte-order mark, deep nesting, a key the notation would coerce, a number
// whose text the parse does not tell apart), so the caller takes the general path.
std::optional<Value> UnmarshalPlainJSON(std::string_view input, const ParseOptions& options);
// The same without copying the text to pad it.
std::optional<Value> UnmarshalPlainJSON(const PaddedText& input, const ParseOptions& options);

}  // namespace tavlo
