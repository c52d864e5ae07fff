#include "kesso/internal/integer_arithmetic.hpp"

#include <cstdint>
#include <limits>

namespace kesso {

using tavlo::Value;

namespace {

using Wide = __int128;

Wide wide(const Value& v) noexcept {
  return v.isInt() ? Wide{v.asInt()} : static_cast<Wide>(v.asUint());
}

std::optional<Value> asInt(Wide n) noexcept {
  if (n < std::numeric_limits<std::int64_t>::min() || n > std::numeric_limits<std::int64_t>::max())
    return std::nullopt;
  return Value(static_cast<std::int64_t>(n));
}

// base ** exponent for exponent >= 0, nullopt once it leaves the Int range.
std::optional<Value> power(Wide base, Wide exponent) noexcept {
  constexpr Wide kMax = std::numeric_limits<std::int64_t>::max();
  constexpr Wide kMin = std::numeric_limits<std::int64_t>::min();
  if (base < kMin || base > kMax) return std::nullopt;
  // 0, 1 and -1 stay in range for every exponent.
  if (base == 0) return Value(std::int64_t{exponent == 0 ? 1 : 0});
  if (base == 1) return Value(std::int64_t{1});
  if (base == -1) return Value(std::int64_t{exponent % 2 == 0 ? 1 : -1});
  Wide result = 1;
  // |base| >= 2, so more than 63 steps always leave the range.
  if (exponent > 63) return std::nullopt;
  for (Wide i = 0; i < exponent; ++i) {
    result *= base;
    if (result < kMin || result > kMax) return std::nullopt;
  }
  return asInt(result);
}

}  // namespace

std::optional<Value> integerArithmetic(NodeType op, const Value& l, const Value& r) noexcept {
  if (!isInteger(l) || !isInteger(r)) return std::nullopt;
  const Wide a = wide(l), b = wide(r);
  // Operands lie within [-2**63, 2**64), so sums and differences fit 128 bits.
  switch (op) {
    case NodeAdd:
      return asInt(a + b);
    case NodeSubtract:
      return asInt(a - b);
    case NodeMultiply: {
      // Two Uint operands near 2**64 overflow even 128 bits.
      Wide product = 0;
      if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
      return asInt(product);
    }
    case NodeModulus:
      if (b == 0) return std::nullopt;
      return asInt(a % b);
    case NodePower:
      if (b < 0) return std::nullopt;
      return power(a, b);
    default:
      return std::nullopt;
  }
}

std::optional<Value> integerSign(bool negate, const Value& v) noexcept {
  if (!isInteger(v)) return std::nullopt;
  return asInt(negate ? -wide(v) : wide(v));
}

std::optional<int> compareIntegers(const Value& l, const Value& r) noexcept {
  if (!isInteger(l) || !isInteger(r)) return std::nullopt;
  const Wide a = wide(l), b = wide(r);
  return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace kesso
