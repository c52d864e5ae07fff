#include "tavlo/formats/internal/float_text.hpp"

#include <charconv>
#include <cmath>

namespace tavlo {

void AppendFiniteFloat(std::string& out, double f) {
  // Fixed form of a value just below 1e21 needs 21 digits plus sign and fraction.
  char buf[64];
  const double magnitude = std::fabs(f);
  const bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  const auto res =
      std::to_chars(buf, buf + sizeof(buf), f,
                    exponent ? std::chars_format::scientific : std::chars_format::fixed);
  char* end = res.ptr;
  if (exponent) {
    // The exponent carries no leading zero: 1e-07 becomes 1e-7.
    char* e = end - 1;
    while (*e != 'e') --e;
    char* digits = e + 2;  // past the sign
    char* firstNonZero = digits;
    while (firstNonZero + 1 < end && *firstNonZero == '0') ++firstNonZero;
    if (firstNonZero != digits) {
      const auto n = std::size_t(end - firstNonZero);
      for (std::size_t i = 0; i < n; ++i) digits[i] = firstNonZero[i];
      end = digits + n;
    }
  }
  out.append(buf, std::size_t(end - buf));
}

}  // namespace tavlo
