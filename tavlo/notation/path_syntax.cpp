/*
 * Turns index text, an optional sign and then decimal digits, into a 64-bit integer; empty,
 * malformed or out-of-range text gives nullopt.
 */
#include "tavlo/notation/internal/path_syntax.hpp"

#include <limits>

namespace tavlo {

std::optional<std::int64_t> ParseIndexNumber(std::string_view s) noexcept {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Accumulate as a negative number: its range reaches one further.
  std::int64_t n = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const int d = c - '0';
    // Tested before multiplying, which could overflow: after 922337203685477580 a digit 8 still
    // fits, a 9 does not.
    if (n < (kMin + d) / 10) return std::nullopt;
    n = n * 10 - d;
  }
  if (!negative) {
    if (n == kMin) return std::nullopt;
    return -n;
  }
  return n;
}

}  // namespace tavlo
