/*
 * Appends text as a JSON string literal in one pass over the bytes. Bytes that may stand as they
 * are gather in a run, copied with a single append when an escape interrupts it or the input ends.
 * ASCII bytes are looked up in the table of the chosen escaping mode; other bytes are decoded as
 * UTF-8, and one that starts no well-formed sequence is written as an escaped replacement
 * character, so broken input never makes the call fail.
 */
#include "tavlo/formats/internal/json_string.hpp"

#include <cstdint>

namespace tavlo {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Width of the well-formed UTF-8 sequence starting at s[pos] (a byte >= 0x80), or 0 when it
// is not one: overlong forms, surrogates, code points above U+10FFFF and truncated
// sequences are all rejected. The decoded code point goes to `rune`.
inline std::size_t utf8Sequence(std::string_view s, std::size_t pos, std::uint32_t& rune) {
  // Neither lambda checks bounds, so each branch below tests `left` before it looks at a
  // continuation byte.
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  const auto cont = [&](std::size_t i) { return (at(i) & 0xC0) == 0x80; };
  const std::size_t left = s.size() - pos;
  const unsigned char b0 = at(0);
  // 0xC0 and 0xC1 could only start overlong forms, so leaving them out spares this branch a range
  // check on the rune.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (left < 2 || !cont(1)) return 0;
    rune = (std::uint32_t(b0 & 0x1F) << 6) | (at(1) & 0x3F);
    return 2;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3 || !cont(1) || !cont(2)) return 0;
    rune = (std::uint32_t(b0 & 0x0F) << 12) | (std::uint32_t(at(1) & 0x3F) << 6) | (at(2) & 0x3F);
    // The lead byte alone does not rule these out: ED A0 80 decodes to 0xD800, a surrogate, and E0
    // 80 80 to 0, an overlong form.
    if (rune < 0x800 || (rune >= 0xD800 && rune <= 0xDFFF)) return 0;
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4 || !cont(1) || !cont(2) || !cont(3)) return 0;
    rune = (std::uint32_t(b0 & 0x07) << 18) | (std::uint32_t(at(1) & 0x3F) << 12) |
           (std::uint32_t(at(2) & 0x3F) << 6) | (at(3) & 0x3F);
    // F4 90 80 80 decodes to 0x110000, just past the last code point, and is refused here.
    if (rune < 0x10000 || rune > 0x10FFFF) return 0;
    return 4;
  }
  return 0;
}

// Which ASCII bytes cannot be copied as they are.
struct EscapeTable {
  // Both tables have 128 entries, so a byte must be known to be below 0x80 before it is used as an
  // index.
  bool minimal[128] = {};
  bool html[128] = {};
  constexpr EscapeTable() {
    for (int c = 0; c < 0x20; ++c) minimal[c] = html[c] = true;
    minimal['"'] = html['"'] = true;
    minimal['\\'] = html['\\'] = true;
    html['<'] = html['>'] = html['&'] = true;
  }
};
constexpr EscapeTable kEscape;

void appendEscapedASCII(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default: {
      const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(esc, sizeof(esc));
    }
  }
}

}  // namespace

void AppendJSONString(std::string& out, std::string_view s, JSONEscaping escaping) {
  out.reserve(out.size() + s.size() + 2);
  out.push_back('"');
  AppendJSONStringBody(out, s, escaping);
  out.push_back('"');
}

void AppendJSONStringBody(std::string& out, std::string_view s, JSONEscaping escaping) {
  const bool* table = escaping == JSONEscaping::HTMLSafe ? kEscape.html : kEscape.minimal;
  const bool html = escaping == JSONEscaping::HTMLSafe;
  out.reserve(out.size() + s.size());
  std::size_t runStart = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (table[c]) {
        // With `a<b` in HTML mode, the `<` at i = 1 first flushes `a`, then writes its escape and
        // sets runStart to 2; the append after the loop brings `b`.
        out.append(s.data() + runStart, i - runStart);
        appendEscapedASCII(out, c);
        runStart = i + 1;
      }
      ++i;
      continue;
    }
    std::uint32_t rune = 0;
    const std::size_t width = utf8Sequence(s, i, rune);
    if (width == 0) {
      out.append(s.data() + runStart, i - runStart);
      out += "\\ufffd";
      // Only one byte is skipped, so decoding resumes at the very next one: the truncated E2 82
      // yields two replacements.
      runStart = ++i;
      continue;
    }
    // JSON allows these two raw, but JavaScript before ES2019 took them for line ends inside a
    // string literal.
    if (html && (rune == 0x2028 || rune == 0x2029)) {
      out.append(s.data() + runStart, i - runStart);
      out += rune == 0x2028 ? "\\u2028" : "\\u2029";
      runStart = i + width;
    }
    i += width;
  }
  out.append(s.data() + runStart, s.size() - runStart);
}

}  // namespace tavlo
