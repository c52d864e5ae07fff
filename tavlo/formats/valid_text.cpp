/*
 * Returns the text itself when it is valid UTF-8, else a repaired copy that lives in `storage`, so
 * the view lasts only while its source is unchanged.
 */
#include "tavlo/formats/internal/valid_text.hpp"

#include "value/internal/utf8.hpp"

namespace tavlo {

std::string_view ValidText(std::string_view s, std::string& storage) {
  if (IsValidUTF8(s)) return s;
  storage.clear();
  for (std::size_t i = 0; i < s.size();) {
    std::size_t width = 1;
    const std::int32_t r = DecodeRune(s, i, width);
    // A genuine U+FFFD in the input is three bytes wide, so width 1 marks a byte that failed to
    // decode.
    if (r == kReplacementChar && width == 1)
      AppendRune(storage, kReplacementChar);
    else
      storage.append(s, i, width);
    i += width;
  }
  return storage;
}

}  // namespace tavlo
