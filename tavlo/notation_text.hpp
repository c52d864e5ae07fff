// Small rules of the notation's text for programs that write notation themselves: the white
// space the notation trims, Base64 as bytes are written (`%` and then Base64), and whether
// a bare key in a path reads as its text.
//
//   std::string out = "%";
//   tavlo::AppendBase64(out, "\x01\x02");  // %AQI=
//   tavlo::PathKeyReadsAsText("size");     // true; "true" and "12" read as other values
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tavlo {

// `s` without leading and trailing white space (IsSpace of value/utf8.hpp).
std::string_view TrimSpace(std::string_view s) noexcept;

// Standard alphabet with padding: the decoded bytes, or a message that says what is wrong
// and where.
using Base64Result = std::expected<std::string, std::string>;
[[nodiscard]] Base64Result DecodeBase64(std::string_view text);
// Appends `bytes` in Base64, standard alphabet with padding.
void AppendBase64(std::string& out, std::string_view bytes);

// Whether `key`, written bare as a step of a path, is read as the text it is, and not as
// null, a boolean, a number or a time (with `forceFloat`, numbers as ParseOptions::
// ForceFloat64Numbers reads them).
[[nodiscard]] bool PathKeyReadsAsText(std::string_view key, bool forceFloat = false);

}  // namespace tavlo
