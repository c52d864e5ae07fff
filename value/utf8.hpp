// UTF-8 decoding and validation and the Unicode white-space set, shared by the notation
// scanner, the renderer, queries and the expression language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavlo {

inline constexpr std::int32_t kReplacementChar = 0xFFFD;

// Decodes the code point at `pos`. Invalid UTF-8 (including overlong forms and surrogates)
// gives U+FFFD with width 1. `pos` must be before the end.
std::int32_t DecodeRune(std::string_view s, std::size_t pos, std::size_t& width) noexcept;
void AppendRune(std::string& out, std::int32_t r);
bool IsValidUTF8(std::string_view s) noexcept;
// Code points of `s`, each invalid byte counting as one.
std::size_t RuneCount(std::string_view s) noexcept;

// The Unicode White_Space set.
bool IsSpace(std::int32_t r) noexcept;

// `text` without one leading UTF-8 byte order mark. Editors on some systems start text files
// with one; it is not part of the data.
constexpr std::string_view WithoutByteOrderMark(std::string_view text) noexcept {
  return text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
}
}  // namespace tavlo
