// Decimal number texts that are hard to round: many significant digits, exponents near both
// ends of the double range, subnormals, exact midpoints between two doubles (ties round to
// even) and texts just above or below them. Readers are checked against glibc's strtod,
// which rounds correctly whatever the length.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace tavlo::testing {

// What a text may look like for the reader under test.
struct DecimalShape {
  bool exponent = true;       // `e`/`E` with an optional sign
  bool sign = true;           // a leading `-`
  bool underscores = false;   // `_` between two digits
  bool bareFraction = false;  // `.5` without an integer digit
};

struct DecimalText {
  std::string text;   // what the reader gets
  std::string plain;  // the same number without underscores, for the reference
};

// The correctly rounded double of a plain decimal text; nullopt when it overflows.
inline std::optional<double> ReferenceDouble(const std::string& plain) {
  errno = 0;
  char* end = nullptr;
  const double d = std::strtod(plain.c_str(), &end);
  if (std::isinf(d)) return std::nullopt;
  return d;
}

class DecimalGenerator {
 public:
  DecimalGenerator(std::uint64_t seed, DecimalShape shape) : rng_(seed), shape_(shape) {}

  DecimalText next() {
    std::string plain;
    switch (rng_() % 4) {
      case 0:
        plain = randomDigits();
        break;
      case 1:
        plain = nearMidpoint();
        break;
      case 2:
        plain = edge();
        break;
      default:
        plain = longForm(nearMidpoint());
    }
    if (!shape_.exponent && plain.find_first_of("eE") != std::string::npos) plain = longForm(plain);
    if (shape_.sign && rng_() % 3 == 0) plain.insert(0, 1, '-');
    DecimalText out;
    out.plain = plain;
    out.text = shape_.underscores ? withUnderscores(plain) : plain;
    return out;
  }

 private:
  std::string digits(std::size_t n, bool leadingNonZero) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
      const char lo = i == 0 && leadingNonZero ? '1' : '0';
      s.push_back(static_cast<char>(lo + rng_() % static_cast<unsigned>('9' - lo + 1)));
    }
    return s;
  }

  // Plain random texts: 0 to 30 integer digits, 0 to 40 fraction digits, any exponent.
  std::string randomDigits() {
    const std::size_t whole = rng_() % 31;
    std::size_t fraction = rng_() % 41;
    std::string s;
    if (whole == 0) {
      if (!shape_.bareFraction || rng_() % 2) s = "0";
      if (fraction == 0) fraction = 1;
    } else {
      s = digits(whole, true);
    }
    // Runs of zeros after the point, as in 0.000…0123.
    if (fraction > 0)
      s += "." + std::string(rng_() % 3 == 0 ? rng_() % 30 : 0, '0') + digits(fraction, false);
    if (shape_.exponent && rng_() % 2) s += exponentText(static_cast<int>(rng_() % 700) - 350);
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
  }

  std::string exponentText(int e) {
    std::string s = rng_() % 2 ? "e" : "E";
    if (e < 0)
      s += '-';
    else if (rng_() % 2)
      s += '+';
    return s + std::to_string(std::abs(e));
  }

  // The exact decimal expansion of the midpoint between a random double and the next one,
  // cut short (rounds down), exact (ties to even) or followed by a last 1 (rounds up).
  std::string nearMidpoint() {
    double d;
    do {
      std::uint64_t bits = rng_();
      // Half the time a subnormal or a number near the smallest normal.
      if (rng_() % 4 == 0) bits &= 0x001F'FFFF'FFFF'FFFFull;
      bits &= 0x7FFF'FFFF'FFFF'FFFFull;
      std::memcpy(&d, &bits, sizeof d);
    } while (!std::isfinite(d) || !std::isfinite(std::nextafter(d, INFINITY)));
    const long double mid =
        (static_cast<long double>(d) + static_cast<long double>(std::nextafter(d, INFINITY))) / 2;
    char buf[1200];
    const auto res = std::to_chars(buf, buf + sizeof buf, mid, std::chars_format::scientific, 800);
    std::string s(buf, res.ptr);
    const std::size_t e = s.find('e');
    std::string mantissa = s.substr(0, e);
    const std::string exponent = s.substr(e);
    while (mantissa.back() == '0') mantissa.pop_back();
    switch (rng_() % 3) {
      case 0:
        mantissa.resize(std::max<std::size_t>(3, mantissa.size() - 1 - rng_() % 3));
        break;
      case 1:
        break;
      default:
        mantissa += std::string(rng_() % 20, '0') + "1";
    }
    if (mantissa.back() == '.') mantissa += '0';
    return mantissa + exponent;
  }

  // The same number written with its point moved into the digits (no exponent), so that
  // readers without exponents see long texts too.
  std::string longForm(const std::string& scientific) {
    const std::size_t e = scientific.find('e');
    if (e == std::string::npos) return scientific;
    std::string digitsOnly = scientific.substr(0, 1) + scientific.substr(2, e - 2);
    const int exp = std::atoi(scientific.c_str() + e + 1);
    if (exp < 0) return "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digitsOnly;
    const auto point = static_cast<std::size_t>(exp) + 1;
    if (digitsOnly.size() <= point) digitsOnly += std::string(point - digitsOnly.size() + 1, '0');
    digitsOnly.insert(point, 1, '.');
    return digitsOnly;
  }

  std::string edge() {
    static constexpr const char* kExponentEdges[] = {
        "4.9406564584124654e-324",  // smallest subnormal
        "2.4703282292062327e-324",  // just below half of it: zero
        "2.4703282292062328e-324",  // just above: the smallest subnormal
        "2.2250738585072011e-308",  // just below the smallest normal
        "2.2250738585072012e-308",
        "2.2250738585072014e-308",
        "1.7976931348623157e308",  // largest double
        "1.7976931348623158e308",
        "1.7976931348623158079e308",  // just below the halfway point to overflow
        "1e-400",
        "1e23",
        "8.98846567431158e307",
        "0.1234567890123456789012345e0",
        "9007199254740993e0",  // 2^53 + 1: ties to even
        "9007199254740993.0000000000000000000000001e0",
        "1.00000000000000011102230246251565404236316680908203125e0",  // midpoint after 1
        "1.00000000000000011102230246251565404236316680908203124e0",
        "1.00000000000000011102230246251565404236316680908203126e0",
    };
    static constexpr const char* kPlainEdges[] = {
        "0.1234567890123456789012345",
        "0.12345678901234567890",
        "0.000000000000000000000000000000000000000000000000000000000000000000001",
        "123456789012345678901234567890.5",
        "9007199254740993.0",
        "9007199254740993.00000000000000000000000000000001",
        "9007199254740992.99999999999999999999999999999999",
        "1.00000000000000011102230246251565404236316680908203125",
        "0.3",
        "0.0",
        "179769313486231570000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000.0",
    };
    std::string s;
    if (shape_.exponent && rng_() % 2) {
      s = kExponentEdges[rng_() % std::size(kExponentEdges)];
    } else {
      s = kPlainEdges[rng_() % std::size(kPlainEdges)];
    }
    if (shape_.bareFraction && s.starts_with("0.") && rng_() % 2) s.erase(0, 1);
    return s;
  }

  // `_` between some pairs of adjacent digits.
  std::string withUnderscores(const std::string& plain) {
    std::string out;
    for (std::size_t i = 0; i < plain.size(); ++i) {
      out.push_back(plain[i]);
      const bool between = i + 1 < plain.size() &&
                           std::isdigit(static_cast<unsigned char>(plain[i])) &&
                           std::isdigit(static_cast<unsigned char>(plain[i + 1]));
      if (between && rng_() % 6 == 0) out.push_back('_');
    }
    return out;
  }

  std::mt19937_64 rng_;
  DecimalShape shape_;
};

}  // namespace tavlo::testing
