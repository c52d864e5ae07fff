// UTF-8 decoding shared by the lexer, the error picture and the code-point helpers.
//
// Everything in the expression language counts code points. A byte that does not start a
// valid UTF-8 sequence (a stray continuation byte, an overlong form, a surrogate, a value
// past U+10FFFF or a truncated sequence) decodes as U+FFFD one byte wide, so every byte of
// any text belongs to exactly one code point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kesso::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

struct Rune {
  char32_t cp;
  std::uint32_t width;  // bytes taken from the text, 1 … 4
};

// Decodes the code point starting at byte `pos`, which must be below `s.size()`.
inline Rune decode(std::string_view s, std::size_t pos) noexcept {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return {b0, 1};
  const std::size_t left = s.size() - pos;
  auto cont = [&](std::size_t i) -> int {
    if (i >= left) return -1;
    const auto b = static_cast<unsigned char>(s[pos + i]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    const int c1 = cont(1);
    if (c1 < 0) return {kReplacement, 1};
    return {char32_t((b0 & 0x1F) << 6 | c1), 2};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    const int c1 = cont(1), c2 = cont(2);
    if (c1 < 0 || c2 < 0) return {kReplacement, 1};
    const char32_t cp = char32_t((b0 & 0x0F) << 12 | c1 << 6 | c2);
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return {kReplacement, 1};
    return {cp, 3};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    const int c1 = cont(1), c2 = cont(2), c3 = cont(3);
    if (c1 < 0 || c2 < 0 || c3 < 0) return {kReplacement, 1};
    const char32_t cp = char32_t((b0 & 0x07) << 18 | c1 << 12 | c2 << 6 | c3);
    if (cp < 0x10000 || cp > 0x10FFFF) return {kReplacement, 1};
    return {cp, 4};
  }
  return {kReplacement, 1};
}

// The byte width of the code point at `pos` (see decode).
inline std::size_t widthAt(std::string_view s, std::size_t pos) noexcept {
  if (static_cast<unsigned char>(s[pos]) < 0x80) return 1;
  return decode(s, pos).width;
}

// Number of code points of `s`.
inline std::size_t count(std::string_view s) noexcept {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += widthAt(s, i)) ++n;
  return n;
}

// Appends the UTF-8 form of `cp` (a valid scalar value).
inline void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

}  // namespace kesso::utf8
