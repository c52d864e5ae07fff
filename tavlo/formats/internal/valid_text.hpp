// Text formats (CBOR text strings, YAML) require valid UTF-8; text that arrived with other
// bytes is written with U+FFFD in place of each invalid byte, as JSON output does.
#pragma once

#include <string>
#include <string_view>

namespace tavlo {

// `s` itself when it is valid UTF-8; otherwise the repaired copy, kept in `storage`.
std::string_view ValidText(std::string_view s, std::string& storage);

}  // namespace tavlo
