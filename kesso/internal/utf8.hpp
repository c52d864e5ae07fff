// Code points as the expression language counts them: a thin view over the shared UTF-8
// helpers. A byte that does not start a valid UTF-8 sequence decodes as U+FFFD one byte
// wide, so every byte of any text belongs to exactly one code point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "value/utf8.hpp"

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
  std::size_t width;
  const std::int32_t r = tavlo::DecodeRune(s, pos, width);
  return {static_cast<char32_t>(r), static_cast<std::uint32_t>(width)};
}

// The byte width of the code point at `pos` (see decode).
inline std::size_t widthAt(std::string_view s, std::size_t pos) noexcept {
  if (static_cast<unsigned char>(s[pos]) < 0x80) return 1;
  return decode(s, pos).width;
}

// Number of code points of `s`.
inline std::size_t count(std::string_view s) noexcept { return tavlo::RuneCount(s); }

// Appends the UTF-8 form of `cp` (a valid scalar value).
inline void append(std::string& out, char32_t cp) {
  tavlo::AppendRune(out, static_cast<std::int32_t>(cp));
}

}  // namespace kesso::utf8
