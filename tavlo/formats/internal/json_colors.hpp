// The terminal colours of coloured JSON (JSONColor::Terminal), shared by the tree writer and
// the streamed conversion so that both write the same bytes: SGR codes that read on dark and
// light backgrounds alike (no yellow, no white, no grey); literals stay in the terminal's
// own colour, made bold.
#pragma once

#include <string_view>

namespace tavlo::detail {

inline constexpr std::string_view kJSONKeyColor = "\x1b[1;34m";   // bold blue
inline constexpr std::string_view kJSONStringColor = "\x1b[32m";  // green
inline constexpr std::string_view kJSONNumberColor = "\x1b[35m";  // magenta
inline constexpr std::string_view kJSONLiteralColor = "\x1b[1m";  // bold: true, false, null
inline constexpr std::string_view kJSONResetColor = "\x1b[0m";

}  // namespace tavlo::detail
