#include "value/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavlo {
namespace {

// The byte-wise reading IsValidUTF8 has to agree with: every rune decodes, and an invalid
// byte is the only thing DecodeRune reports as U+FFFD of width 1.
bool decodesWhole(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t width;
    if (DecodeRune(s, i, width) == kReplacementChar && width == 1) return false;
    i += width;
  }
  return true;
}

std::string hex(std::string_view s) {
  std::string out;
  static const char digits[] = "0123456789abcdef";
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
    out += ' ';
  }
  return out;
}

// Compares both readings over `cases`, reporting the first disagreement only.
void expectAgreement(const std::vector<std::string>& cases) {
  for (const std::string& s : cases) {
    if (IsValidUTF8(s) != decodesWhole(s)) {
      ADD_FAILURE() << "IsValidUTF8 says " << IsValidUTF8(s) << " for " << hex(s);
      return;
    }
  }
}

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

TEST(Utf8, AgreesWithDecodingOnEveryTwoByteText) {
  std::vector<std::string> cases;
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) cases.push_back(bytes({a, b}));
  expectAgreement(cases);
}

// Three- and four-byte forms around the overlong, surrogate and U+10FFFF limits, with the
// trailing bytes at the edges of the continuation range.
TEST(Utf8, AgreesWithDecodingAtTheLimitsOfLongForms) {
  const std::vector<int> edges = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  std::vector<std::string> cases;
  for (int a = 0xE0; a <= 0xEF; ++a)
    for (int b = 0; b < 256; ++b)
      for (int c : edges) cases.push_back(bytes({a, b, c}));
  for (int a = 0xF0; a <= 0xFF; ++a)
    for (int b = 0; b < 256; ++b)
      for (int c : edges)
        for (int d : {0x7F, 0x80, 0xBF, 0xC0}) cases.push_back(bytes({a, b, c, d}));
  expectAgreement(cases);
}

// Wide kernels work on blocks; a fault must be seen wherever it falls, including split
// across a block boundary or cut off by the end of the text.
TEST(Utf8, AgreesWithDecodingAtEveryPositionOfALongText) {
  const std::vector<std::string> pieces = {"\u00e9",       "\u20ac",       "\U0001F608",
                                           "\xef\xbf\xbd",  // valid
                                           "\xc0\xaf",     "\xed\xa0\x80", "\xf4\x90\x80\x80",
                                           "\x80",  // overlong, surrogate, range
                                           "\xe2\x82",     "\xf0\x9f\x98", "\xff",
                                           "\xc3"};  // cut short, never valid
  std::vector<std::string> cases;
  for (const std::string& piece : pieces) {
    for (std::size_t at = 0; at <= 140; ++at) {
      std::string text(150, 'a');
      text.replace(at, piece.size(), piece);
      cases.push_back(text);
      cases.push_back(text.substr(0, at + piece.size()));
      cases.push_back(text.substr(0, at + piece.size() - 1));
    }
  }
  expectAgreement(cases);
  EXPECT_TRUE(IsValidUTF8(""));
  EXPECT_TRUE(IsValidUTF8(std::string(300, '\0')));
}

}  // namespace
}  // namespace tavlo
