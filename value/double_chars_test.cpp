// The strtod reading of doubles against std::from_chars, on texts generated across the
// syntax of each format: lengths, signs, digits past 21, exponents at and past the range,
// halfway cases, hexadecimal, infinities, NaNs and broken texts.
#include "value/internal/double_chars.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tavlo {
namespace {

std::string randomDigits(std::mt19937_64& rng, std::size_t n, bool hex) {
  static const char kDigits[] = "0123456789abcdefABCDEF";
  std::string s;
  // The modulus picks the part of the table: 10 stops before the letters, 22 takes them in both
  // cases.
  for (std::size_t i = 0; i < n; ++i) s += kDigits[rng() % (hex ? 22 : 10)];
  return s;
}

// A text shaped like a number of `format`, now and then broken.
std::string numberLike(std::mt19937_64& rng, bool hex) {
  std::string s;
  if (rng() % 3 == 0) s += '-';
  if (rng() % 20 == 0) s += '+';
  // One run in four may reach 39 digits, the others stay under 6. Length 0 is possible, which
  // gives texts such as ".5", "-." or a bare exponent.
  const std::size_t intDigits = rng() % 4 == 0 ? rng() % 40 : rng() % 6;
  s += rng() % 5 == 0 ? std::string(intDigits, '0') : randomDigits(rng, intDigits, hex);
  if (rng() % 2 == 0) {
    s += '.';
    const std::size_t fracDigits = rng() % 4 == 0 ? rng() % 40 : rng() % 6;
    s += rng() % 5 == 0 ? std::string(fracDigits, '0') : randomDigits(rng, fracDigits, hex);
  }
  if (rng() % 2 == 0) {
    s += rng() % 2 ? (hex ? 'p' : 'e') : (hex ? 'P' : 'E');
    if (rng() % 2) s += rng() % 2 ? '-' : '+';
    // Wide enough to leave the range of double on both sides: decimal exponents reach 419 against
    // limits near 308 and -324, binary ones 1199 against 1023 and -1074.
    const int range = hex ? 1200 : 420;
    // One exponent in ten gets no digits, as in "1e+", where the general format must stop before
    // the "e".
    if (rng() % 10 != 0) s += std::to_string(rng() % range);
  }
  if (rng() % 6 == 0) s += std::string(1, "x.e-+ )p9"[rng() % 9]);
  return s;
}

// Up to 13 characters without structure; the alphabet holds the letters of "infinity" and "nan",
// so beginnings of these words can turn up.
std::string anyText(std::mt19937_64& rng) {
  static const std::string kAlphabet = "0123456789.eEpPxX+-aAbfFiInNtTyY() _";
  std::string s;
  for (std::size_t n = rng() % 14; n > 0; --n) s += kAlphabet[rng() % kAlphabet.size()];
  return s;
}

std::string text(double d, const char* format) {
  // The longest text is a %.40g in exponent form: sign, 40 digits, point and a five-character
  // exponent such as e-308, 47 in all.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, d);
  return buffer;
}

void expectSame(const std::string& s, std::chars_format format) {
  SCOPED_TRACE("text \"" + s + "\" format " + std::to_string(int(format)));
  const char* first = s.data();
  const char* last = first + s.size();
  // Both start from the same value, which no error may change. A reading that reports out of range
  // but stores infinity or zero fails the bit comparison below.
  double want = 0.25;
  double got = 0.25;
  const auto expected = std::from_chars(first, last, want, format);
  const auto actual = detail::ReadDoubleByStrtod(first, last, got, format);
  // ASSERT leaves only this helper, so the callers' loops go on to the next text.
  ASSERT_EQ(actual.ec, expected.ec);
  ASSERT_EQ(actual.ptr - first, expected.ptr - first);
  if (std::isnan(want)) {
    // (libstdc++ drops the sign of "-nan"; strtod keeps it. No format here writes a NaN.)
    ASSERT_TRUE(std::isnan(got));
  } else {
    // Comparing bits tells -0 from 0, which == would not.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want));
  }
}

constexpr std::chars_format kFormats[] = {std::chars_format::general, std::chars_format::fixed,
                                          std::chars_format::scientific, std::chars_format::hex};

TEST(ReadDouble, FixedCases) {
  // Some values sit at rounding borders. 9007199254740993 is 2^53 + 1, halfway between two
  // doubles, and goes to the even 9007199254740992. 1p-1075 is half the smallest positive double
  // and rounds to zero, so it is out of range, while 1.8p-1075 is three quarters of it and rounds
  // up to 1p-1074.
  const std::vector<std::string> cases = {"",
                                          "-",
                                          ".",
                                          "-.",
                                          "0",
                                          "-0",
                                          "1.",
                                          ".5",
                                          "1e",
                                          "1e+",
                                          "1e5",
                                          "1E-5",
                                          "0x10",
                                          "1p4",
                                          "inf",
                                          "-INFINITY",
                                          "infinit",
                                          "nan",
                                          "-nan(abc_1)",
                                          "nan(",
                                          "nan(a b)",
                                          "+1",
                                          " 1",
                                          "1.7976931348623157e308",
                                          "1.7976931348623159e308",
                                          "1e309",
                                          "-1e400",
                                          "2.4703282292062327e-324",
                                          "2.4703282292062328e-324",
                                          "4.9406564584124654e-324",
                                          "2.2250738585072011e-308",
                                          "1e-400",
                                          "0e-400",
                                          "0.000000000000000000000000000000000000000000001e-300",
                                          "9007199254740993",
                                          "9007199254740992.5000000000000000000001",
                                          "123456789012345678901234567890",
                                          "1.fffffffffffffp1023",
                                          "1.fffffffffffff8p1023",
                                          "1p-1074",
                                          "1p-1075",
                                          "1.8p-1075",
                                          "0.0000000000000000000000000000001p-1000"};
  for (const std::string& s : cases)
    for (std::chars_format f : kFormats) expectSame(s, f);
}

TEST(ReadDouble, GeneratedTexts) {
  std::mt19937_64 rng(20270104);
  for (int i = 0; i < 40000; ++i) {
    // The modulus must stay the number of entries in kFormats.
    const std::chars_format f = kFormats[rng() % 4];
    expectSame(numberLike(rng, f == std::chars_format::hex), f);
    expectSame(anyText(rng), f);
  }
}

TEST(ReadDouble, PrintedDoublesAndTheirNeighbours) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    double d = std::bit_cast<double>(rng());
    // Random bits seldom give a short significand or zero, so every fourth value is an integer
    // below 1000 times a power of two from -1100 to 1099. Large exponents can overflow to
    // infinity, which the next line drops.
    if (i % 4 == 0) d = std::ldexp(double(rng() % 1000), int(rng() % 2200) - 1100);
    if (!std::isfinite(d)) continue;
    // The digits of a double: exact to 17 places, and past 21 digits.
    expectSame(text(d, "%.17g"), std::chars_format::general);
    expectSame(text(d, "%.40g"), std::chars_format::general);
    // %e writes an exponent for every finite value, and the scientific format requires one.
    expectSame(text(d, "%.25e"), std::chars_format::scientific);
    // Hexadecimal digits without the "0x", and one bit more: the halfway point to the
    // neighbour, which must round to even.
    const std::string hex = text(std::fabs(d), "%a");  // 0xH.HHHpE
    const std::string sign = d < 0 ? "-" : "";
    const std::size_t exponent = hex.find('p');
    // In "0x1.8p+1" the p is at index 5, so the digits are "1.8". Taking fabs first keeps "0x" at
    // the front; the sign is added back separately.
    const std::string digits = hex.substr(2, exponent - 2);
    expectSame(sign + digits + hex.substr(exponent), std::chars_format::hex);
    // When all 13 fraction digits are printed, the extra 8 is half a unit in the last place. A
    // shorter printing such as "1p+0" becomes "1.8p+0", which is exactly 1.5.
    const std::string more = digits.find('.') == std::string::npos ? ".8" : "8";
    expectSame(sign + digits + more + hex.substr(exponent), std::chars_format::hex);
  }
}

}  // namespace
}  // namespace tavlo
