// The scanner primitives of a Document: code points, white space, comments, escapes and
// quoted strings over `expression`.
#include <algorithm>

#include "tavlo/document.hpp"
#include "tavlo/internal/coerce.hpp"

namespace tavlo {

// Advances pos past one code point and records its byte length in lastWidth for back(). At the end
// of the text the width is 0, so a following back() moves nothing.
std::int32_t Document::next() noexcept {
  if (pos >= expression.size()) {
    lastWidth = 0;
    return kEOF;
  }
  const auto c = static_cast<unsigned char>(expression[pos]);
  if (c < 0x80) {
    lastWidth = 1;
    ++pos;
    return c;
  }
  std::size_t w;
  std::int32_t r = DecodeRune(expression, pos, w);
  lastWidth = w;
  pos += w;
  return r;
}

std::int32_t Document::peek() const noexcept {
  if (pos >= expression.size()) return kEOF;
  const auto c = static_cast<unsigned char>(expression[pos]);
  if (c < 0x80) return c;
  std::size_t w;
  return DecodeRune(expression, pos, w);
}

// Undoes the latest next() only: lastWidth is not cleared, so a second call would step back by the
// same width again. Code that moves pos directly, such as skipWhitespace(), leaves lastWidth
// stale.
void Document::back() noexcept { pos -= std::min(lastWidth, pos); }

// Leading white space stays consumed even when the next code point is not `r`.
bool Document::expect(std::int32_t r) noexcept {
  skipWhitespace();
  if (peek() != r) return false;
  next();
  return true;
}

void Document::skipWhitespace() noexcept {
  while (pos < expression.size()) {
    const auto c = static_cast<unsigned char>(expression[pos]);
    if (c < 0x80) {
      if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
        ++pos;
        continue;
      }
      return;
    }
    std::size_t w;
    if (!IsSpace(DecodeRune(expression, pos, w))) return;
    pos += w;
  }
}

// `r` is a code point the caller has already consumed, so only the second slash is peeked at. On
// false, pos has not moved.
bool Document::skipComments(std::int32_t r) noexcept {
  if (r != '/' || peek() != '/') return false;
  consumeLineComment();
  skipWhitespace();
  return true;
}

void Document::consumeLineComment() noexcept {
  next();  // the second slash
  while (pos < expression.size()) {
    // The closing brace that object detection added must survive a comment on the last line.
    if (autoWrappedObject && pos + 1 == expression.size()) return;
    if (next() == '\n') return;
  }
}

std::string Document::runeStr(std::int32_t r) {
  if (r == kEOF) return "EOF";
  if (r == '\n') return "\\n";
  std::string out;
  AppendRune(out, r);
  return out;
}

namespace {

bool isPathReserved(std::int32_t r) noexcept {
  switch (r) {
    case ',':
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

// The character a JSON escape letter stands for, or -1.
std::int32_t jsonReplacement(std::int32_t r) noexcept {
  switch (r) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '/':
      return '/';
    case 'b':
      return 0x08;
    case 'f':
      return 0x0C;
    case 'n':
      return 0x0A;
    case 'r':
      return 0x0D;
    case 't':
      return 0x09;
    default:
      return -1;
  }
}

}  // namespace

// Expects the backslash to be consumed already. On false neither pos nor buf has changed, so the
// caller can treat the backslash as ordinary text. With includeEscape, an escaped path character
// or quote keeps its backslash in buf.
bool Document::parseEscape(bool quoted, bool includeEscape) {
  const std::int32_t p = peek();
  if (!quoted && isPathReserved(p)) {
    next();
    if (includeEscape) buf.push_back('\\');
    buf.push_back(char(p));
    return true;
  }
  if (quoted && p == '"') {
    next();
    if (includeEscape) buf.push_back('\\');
    buf.push_back('"');
    return true;
  }
  if (std::int32_t rep = jsonReplacement(p); rep >= 0) {
    next();
    buf.push_back(char(rep));
    return true;
  }
  if (p != 'u') return false;
  // The backslash is at pos - 1 and `u` at pos.
  if (expression.size() - pos < 5) return false;
  const std::int32_t r = getu4(expression.substr(pos - 1));
  if (r < 0) return false;
  pos += 5;
  if (r < 0xD800 || r > 0xDFFF) {
    AppendRune(buf, r);
    return true;
  }
  if (r < 0xDC00) {
    const std::int32_t low = getu4(expression.substr(pos));
    if (low >= 0xDC00 && low <= 0xDFFF) {
      pos += 6;
      AppendRune(buf, 0x10000 + (((r - 0xD800) << 10) | (low - 0xDC00)));
      return true;
    }
  }
  // A surrogate that did not pair; a following escape is read on its own.
  AppendRune(buf, kReplacementChar);
  return true;
}

// Starts after the opening quote, appends the decoded text to whatever buf already holds, and
// consumes the closing quote without storing it.
Error Document::parseQuoted(bool escapeProp) {
  trace("Parsing quoted string");
  const std::size_t start = pos;
  for (;;) {
    const std::int32_t r = next();
    // An unrecognised escape falls through and keeps its backslash: `\q` is stored as those two
    // characters.
    if (r == '\\' && parseEscape(true, escapeProp)) continue;
    // With escapeProp, path characters inside the quotes gain a backslash, so `a.b` is stored as
    // `a\.b` and its dot stays distinct from a path separator. A comma is stored bare.
    if (escapeProp && r != '\\' && isPathReserved(r) && r != ',') buf.push_back('\\');
    if (r == kEOF) return NewError(expression, start, pos - start, "Expected quote but found EOF");
    if (r == '"') return {};
    if (r < 0x80) {
      buf.push_back(char(r));
    } else {
      AppendRune(buf, r);
    }
  }
}

}  // namespace tavlo
