// A plain RFC 8259 checker that finds where a JSON text goes wrong. The JSON reader parses
// with simdjson, which tells that a text is invalid but not where; this checker is run on
// the failed text to position the error, and is the reference the reader is tested against.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavlo {

struct JSONSyntaxError {
  std::size_t offset = 0;  // byte offset of the first byte that cannot be right
  std::string message;
};

// The first error of `text` as one JSON document (white space around it allowed), or nothing
// when it is valid. Containers nested deeper than `maxDepth`, unpaired surrogate escapes,
// invalid UTF-8 and numbers beyond the double range are errors too.
std::optional<JSONSyntaxError> FindJSONSyntaxError(std::string_view text, std::size_t maxDepth);

// Whether `token` is exactly one number in JSON's syntax (no range check).
bool IsJSONNumber(std::string_view token) noexcept;

}  // namespace tavlo
