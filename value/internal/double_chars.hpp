// Reading a double from text as std::from_chars does, also where the standard library
// lacks the floating overloads.
#pragma once

#include <charconv>

#include "value/internal/platform.hpp"

namespace tavlo {

namespace detail {
// std::from_chars's contract for double on top of strtod: the same syntax for each format
// (no leading space or '+', no "0x" before hexadecimal digits), the same end pointer, the
// value correctly rounded, result_out_of_range when a finite text overflows or a non-zero
// one rounds to zero (and `out` left as it was on any error).
[[nodiscard]] std::from_chars_result ReadDoubleByStrtod(const char* first, const char* last,
                                                        double& out,
                                                        std::chars_format format) noexcept;
}  // namespace detail

// std::from_chars(first, last, out, format) for double.
[[nodiscard]] inline std::from_chars_result ReadDouble(
    const char* first, const char* last, double& out,
    std::chars_format format = std::chars_format::general) noexcept {
#if TAVLO_HAS_FLOAT_FROM_CHARS
  return std::from_chars(first, last, out, format);
#else
  return detail::ReadDoubleByStrtod(first, last, out, format);
#endif
}

}  // namespace tavlo
