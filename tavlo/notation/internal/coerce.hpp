// Lexical helpers of the notation that need no document: code points, white space,
// coercion of unquoted text into typed scalars, and Base64.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tavlo/notation_text.hpp"
#include "value/utf8.hpp"
#include "value/value.hpp"

namespace tavlo {

// -1 stands for the end of the text in the scanner.
inline constexpr std::int32_t kEOF = -1;
bool endsWithWhitespace(std::string_view text) noexcept;

// The value of a `\uXXXX` escape at the start of `bytes`, or -1.
std::int32_t getu4(std::string_view bytes) noexcept;

// Quick pre-check: might `text` coerce to a non-string scalar?
bool canCoerce(std::string_view text) noexcept;

struct [[nodiscard]] Coerced {
  Value value;
  bool ok = false;
  // With `wideAsFloat`: the text is a number beyond the Float range (not `ok`).
  bool outOfRange = false;
};
// null, booleans, RFC 3339 times, integers and floats: the notation's rule for values. A
// decimal integer above the Int range that fits 64 unsigned bits is a Uint; a wider one
// stays text (a Float with `forceFloat`). With `wideAsFloat` (ParseOptions::
// WideNumbersAsFloats) a wider integer is a Float, and a number beyond the Float range is
// `outOfRange` instead of text.
Coerced coerceValue(std::string_view text, bool forceFloat, bool wideAsFloat = false);
// The same rule for path keys, which have no Uint: an integer outside the Int range stays
// text.
Coerced coerceKey(std::string_view text, bool forceFloat);

// True when `text` is a complete value that cannot itself contain `//`, so a `//` after it
// starts a comment.
bool canEndValueBeforeComment(std::string_view text, bool forceFloat);

}  // namespace tavlo
