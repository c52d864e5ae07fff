// JSON string literals (RFC 8259) written straight into an output buffer.
#pragma once

#include <string>
#include <string_view>

namespace tavlo {

enum class JSONEscaping {
  // Only what JSON requires: `"`, `\` and control characters.
  Minimal,
  // Also `<`, `>`, `&`, U+2028 and U+2029, so the literal is safe inside HTML and
  // JavaScript source.
  HTMLSafe,
};

// Appends `s` as a quoted JSON string. `\b \f \n \r \t` use their short escapes, other
// control characters `\u00XX` (lowercase hex). Each byte that is not part of valid UTF-8 is
// written as `\ufffd`, so the output is always valid UTF-8.
void AppendJSONString(std::string& out, std::string_view s, JSONEscaping escaping);
// The same without the quotes: the escaped bytes of `s` alone, for a text written in pieces
// (each cut before a byte that starts a UTF-8 sequence, which gives the same bytes).
void AppendJSONStringBody(std::string& out, std::string_view s, JSONEscaping escaping);

}  // namespace tavlo
