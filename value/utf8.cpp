/*
 * Decodes and encodes UTF-8 one code point at a time, validates whole texts and classifies white
 * space. DecodeRune never fails outright: it reports a bad byte as U+FFFD with width 1, so a loop
 * such as RuneCount's moves on and finishes.
 */
#include "value/utf8.hpp"

#include <simdjson.h>

namespace tavlo {

std::int32_t DecodeRune(std::string_view s, std::size_t pos, std::size_t& width) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  const std::size_t left = s.size() - pos;
  const unsigned char c = p[0];
  // Stays 1 on each failure path; a U+FFFD really present in the text has width 3, which tells the
  // two apart.
  width = 1;
  if (c < 0x80) return c;
  std::size_t n;
  std::int32_t r, min;
  // C0 and C1 could only begin overlong forms, so they fall through to the replacement.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, r = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, r = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, r = c & 0x07, min = 0x10000;
  } else {
    return kReplacementChar;
  }
  if (left < n) return kReplacementChar;
  for (std::size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return kReplacementChar;
    // Each trailing byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    r = (r << 6) | (p[i] & 0x3F);
  }
  // `min` rejects overlong forms that the lead byte alone does not reveal, such as E0 80 80.
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return kReplacementChar;
  width = n;
  return r;
}

void AppendRune(std::string& out, std::int32_t r) {
  // Must come first, or a negative value would pass as ASCII below.
  if (r < 0 || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kReplacementChar;
  if (r < 0x80) {
    out.push_back(char(r));
  } else if (r < 0x800) {
    out.push_back(char(0xC0 | (r >> 6)));
    out.push_back(char(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(char(0xE0 | (r >> 12)));
    out.push_back(char(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(char(0x80 | (r & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (r >> 18)));
    out.push_back(char(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(char(0x80 | (r & 0x3F)));
  }
}

// Well-formed UTF-8 in the sense DecodeRune decodes (no overlong forms, surrogates or code
// points past U+10FFFF); the library's check picks the CPU's widest kernel at run time.
bool IsValidUTF8(std::string_view s) noexcept {
  return simdjson::validate_utf8(s.data(), s.size());
}

// A cut-off E2 82 counts as two.
std::size_t RuneCount(std::string_view s) noexcept {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) {
    std::size_t w;
    DecodeRune(s, i, w);
    i += w;
  }
  return n;
}

bool IsSpace(std::int32_t r) noexcept {
  if (r < 0x80) return r == ' ' || (r >= 0x09 && r <= 0x0D);
  switch (r) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

}  // namespace tavlo
