/*
 * Reads a floating-point number from a character range with the result conventions of
 * std::from_chars, leaving the conversion itself to strtod. The text is first scanned by hand to
 * find where the number ends and whether the format allows it. Only that part is copied,
 * terminated and converted. `out` is written only on success.
 */
#include "value/internal/double_chars.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

namespace tavlo::detail {

namespace {

char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// True when [p, last) starts with `word` (lower case), in any case.
bool startsWith(const char* p, const char* last, const char* word) noexcept {
  for (; *word != '\0'; ++p, ++word) {
    // The end is checked before each read, so a text shorter than the word simply fails to match.
    if (p == last || lower(*p) != *word) return false;
  }
  return true;
}

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) noexcept { return isDigit(c) || (lower(c) >= 'a' && lower(c) <= 'f'); }

}  // namespace

std::from_chars_result ReadDoubleByStrtod(const char* first, const char* last, double& out,
                                          std::chars_format format) noexcept {
  const char* p = first;
  const bool negative = p != last && *p == '-';
  if (negative) ++p;
  // Infinity and NaN read in every format.
  if (startsWith(p, last, "inf")) {
    p += 3;
    // "infinity" takes 8 characters, but "infinit" only 3, leaving "init" unread.
    if (startsWith(p, last, "inity")) p += 5;
    out = negative ? -HUGE_VAL : HUGE_VAL;
    return {p, std::errc()};
  }
  if (startsWith(p, last, "nan")) {
    p += 3;
    if (p != last && *p == '(') {
      const char* q = p + 1;
      while (q != last && (isDigit(*q) || (lower(*q) >= 'a' && lower(*q) <= 'z') || *q == '_')) ++q;
      // Without the closing parenthesis only "nan" is consumed.
      if (q != last && *q == ')') p = q + 1;
    }
    out = negative ? -std::nan("") : std::nan("");
    return {p, std::errc()};
  }

  const bool hex = format == std::chars_format::hex;
  const auto digit = hex ? isHexDigit : isDigit;
  const char* const start = p;
  bool anyDigit = false;
  bool nonZero = false;
  for (; p != last && digit(*p); ++p) anyDigit = true, nonZero |= *p != '0';
  if (p != last && *p == '.') {
    const char* q = p + 1;
    for (; q != last && digit(*q); ++q) anyDigit = true, nonZero |= *q != '0';
    // "5." and ".5" both pass; a lone "." has no digit and is rejected below.
    if (anyDigit) p = q;
  }
  if (!anyDigit) return {first, std::errc::invalid_argument};
  const bool exponentAllowed = format != std::chars_format::fixed;
  const bool exponentRequired = format == std::chars_format::scientific;
  bool exponent = false;
  if (exponentAllowed && p != last && lower(*p) == (hex ? 'p' : 'e')) {
    const char* q = p + 1;
    if (q != last && (*q == '+' || *q == '-')) ++q;
    if (q != last && isDigit(*q)) {
      while (q != last && isDigit(*q)) ++q;
      // p moves only once an exponent digit is seen, so "1e+" reads as 1 and stops at the "e".
      p = q;
      exponent = true;
    }
  }
  if (exponentRequired && !exponent) return {first, std::errc::invalid_argument};

  // strtod reads a terminated text, and hexadecimal digits after "0x".
  std::string text;
  text.reserve(std::size_t(p - start) + 3);
  if (negative) text += '-';
  if (hex) text += "0x";
  text.append(start, p);
  const int savedErrno = errno;
  const double value = std::strtod(text.c_str(), nullptr);
  errno = savedErrno;
  // A zero result with a nonzero digit means underflow: "1e-400" is out of range, while "0e5" is a
  // plain zero. errno is not consulted, so subnormal results are accepted.
  if (std::isinf(value) || (value == 0 && nonZero)) return {p, std::errc::result_out_of_range};
  out = value;
  return {p, std::errc()};
}

}  // namespace tavlo::detail
