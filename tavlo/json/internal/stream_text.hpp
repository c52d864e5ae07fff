// The text pieces the streamed conversion reads in both passes: runs of plain string text,
// decoded strings and numbers (by the lexer's rules), and decimals the writers would write as
// they stand.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include "tavlo/json/internal/json_lexer.hpp"

namespace tavlo::detail::stream {

// The text of string contents `raw` (between the quotes, checked by the first pass) with
// its escapes decoded, appended to `out`.
inline void decodeEscaped(std::string_view raw, std::string& out) {
  (void)detail::decodeJSONString(raw, out);
}

// What the number rules make of a number text the first pass took: an Int, a Uint or a
// Float, all of them Floats under ForceFloat64Numbers. A text that changed after the first
// pass may hold a number it would not have taken: that one still comes out as a finite
// Float (what the output says then does not matter, the caller reports the change).
inline JSONNumber readNumber(std::string_view token, const NumberShape& shape, bool forceFloat) {
  JSONNumber n = detail::readJSONNumber(token, shape);
  const bool taken = n.kind == JSONNumber::Kind::Int || n.kind == JSONNumber::Kind::Uint ||
                     (n.kind == JSONNumber::Kind::Float && !n.underflow);
  if (!taken) {
    n.kind = JSONNumber::Kind::Float;
    if (!std::isfinite(n.f)) n.f = 0;
  } else if (forceFloat) {
    n.f = detail::asDouble(n);
    n.kind = JSONNumber::Kind::Float;
  }
  return n;
}

// Whether a decimal text (a fraction, no exponent) is exactly what the float writer writes
// for the double it reads as: at most 15 significant digits (so no shorter text reads as the
// same double), no trailing zero in the fraction, and a magnitude the writer prints in plain
// form ([1e-6, 1e21)). Integral texts are handled by the caller.
inline bool writtenAsIsDecimal(std::string_view token) noexcept {
  std::size_t i = token[0] == '-' ? 1 : 0;
  const std::size_t intStart = i;
  while (i < token.size() && isJSONDigit(token[i])) ++i;
  const std::size_t intDigits = i - intStart;
  if (i == token.size() || token[i] != '.') return false;
  const std::size_t fracStart = ++i;
  while (i < token.size() && isJSONDigit(token[i])) ++i;
  if (i != token.size() || i == fracStart || token.back() == '0') return false;
  const std::size_t fracDigits = i - fracStart;
  if (intDigits == 1 && token[intStart] == '0') {
    std::size_t zeros = 0;
    while (token[fracStart + zeros] == '0') ++zeros;
    return zeros <= 5 && fracDigits - zeros <= 15;
  }
  return intDigits + fracDigits <= 15;
}

}  // namespace tavlo::detail::stream
