// The lexical pieces of a path that the parser, the applier, queries and the renderer share:
// which characters are syntax, and how an index number reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavlo {

// The characters a path reads as syntax: `.` `:` `[` `]` `^` `{`. Inside a quoted path
// segment a backslash before one of them stands for the character itself.
constexpr bool IsPathSyntax(std::int32_t r) noexcept {
  switch (r) {
    case '.':
    case ':':
    case '[':
    case ']':
    case '^':
    case '{':
      return true;
    default:
      return false;
  }
}

// Path syntax and the `,` that ends a path in notation: the characters a backslash escapes
// in unquoted names and values.
constexpr bool IsPathReserved(std::int32_t r) noexcept { return r == ',' || IsPathSyntax(r); }

// An index number: an optional sign, then decimal digits only (leading zeros allowed),
// within the int64 range.
std::optional<std::int64_t> ParseIndexNumber(std::string_view s) noexcept;

}  // namespace tavlo
