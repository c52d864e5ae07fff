/*
 * Reads notation text one code point at a time, with helpers for white space, line comments,
 * escapes and quoted strings. They share a byte position and the width of the last rune that
 * next() read, which back() uses to undo that one read. parseQuoted drives the rest: it pulls
 * runes with next(), hands each backslash to parseEscape, and appends decoded UTF-8 to the
 * caller's string until the closing quote.
 */
#include "tavlo/notation/internal/scanner.hpp"

#include <algorithm>

#include "tavlo/notation/internal/coerce.hpp"
#include "tavlo/notation/internal/path_syntax.hpp"
#include "value/limits.hpp"

namespace tavlo::detail {

std::int32_t Scanner::next() noexcept {
  if (pos_ >= text_.size()) {
    lastWidth_ = 0;
    return kEOF;
  }
  const auto c = static_cast<unsigned char>(text_[pos_]);
  if (c < 0x80) {
    lastWidth_ = 1;
    ++pos_;
    return c;
  }
  std::size_t w;
  std::int32_t r = DecodeRune(text_, pos_, w);
  lastWidth_ = w;
  pos_ += w;
  return r;
}

std::int32_t Scanner::peek() const noexcept {
  if (pos_ >= text_.size()) return kEOF;
  const auto c = static_cast<unsigned char>(text_[pos_]);
  if (c < 0x80) return c;
  std::size_t w;
  return DecodeRune(text_, pos_, w);
}

// Undoes one next() only: the width is not cleared, and skipWhitespace does not update it. After
// kEOF the width is 0, so this does nothing.
void Scanner::back() noexcept { pos_ -= std::min(lastWidth_, pos_); }

// White space is consumed even when the answer is false; the mismatching rune is not.
bool Scanner::expect(std::int32_t r) noexcept {
  skipWhitespace();
  if (peek() != r) return false;
  next();
  return true;
}

void Scanner::skipWhitespace() noexcept {
  while (pos_ < text_.size()) {
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c < 0x80) {
      if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
        ++pos_;
        continue;
      }
      return;
    }
    std::size_t w;
    if (!IsSpace(DecodeRune(text_, pos_, w))) return;
    pos_ += w;
  }
}

// `r` is the rune the caller has just taken. One comment is skipped per call, so a run of comments
// needs repeated calls.
bool Scanner::skipComments(std::int32_t r) noexcept {
  if (r != '/' || peek() != '/') return false;
  consumeLineComment();
  skipWhitespace();
  return true;
}

void Scanner::consumeLineComment() noexcept {
  next();  // the second slash
  while (pos_ < text_.size()) {
    // The closing brace that object detection added must survive a comment on the last line.
    if (closingBraceAdded_ && pos_ + 1 == text_.size()) return;
    if (next() == '\n') return;
  }
}

Error Scanner::nestingError(std::string_view what) const {
  return NewErrorMessage(text_, pos_, 1, NestingTooDeep(what));
}

std::string Scanner::runeStr(std::int32_t r) {
  if (r == kEOF) return "EOF";
  if (r == '\n') return "\\n";
  std::string out;
  AppendRune(out, r);
  return out;
}

namespace {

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

// Expects the backslash to be consumed already. On false neither `out` nor the position has
// changed, so the caller can treat the backslash as ordinary text.
bool Scanner::parseEscape(std::string& out, bool quoted, bool includeEscape) {
  const std::int32_t p = peek();
  if (!quoted && IsPathReserved(p)) {
    next();
    if (includeEscape) out.push_back('\\');
    out.push_back(char(p));
    return true;
  }
  if (quoted && p == '"') {
    next();
    if (includeEscape) out.push_back('\\');
    out.push_back('"');
    return true;
  }
  // These drop the backslash even with includeEscape; a quote gets here only when unquoted.
  if (std::int32_t rep = jsonReplacement(p); rep >= 0) {
    next();
    out.push_back(char(rep));
    return true;
  }
  if (p != 'u') return false;
  // The backslash is at pos_ - 1 and `u` at pos_.
  if (text_.size() - pos_ < 5) return false;
  const std::int32_t r = getu4(text_.substr(pos_ - 1));
  if (r < 0) return false;
  pos_ += 5;
  if (r < 0xD800 || r > 0xDFFF) {
    AppendRune(out, r);
    return true;
  }
  if (r < 0xDC00) {
    const std::int32_t low = getu4(text_.substr(pos_));
    if (low >= 0xDC00 && low <= 0xDFFF) {
      pos_ += 6;
      AppendRune(out, 0x10000 + (((r - 0xD800) << 10) | (low - 0xDC00)));
      return true;
    }
  }
  // A surrogate that did not pair; a following escape is read on its own.
  AppendRune(out, kReplacementChar);
  return true;
}

// Starts after the opening quote and consumes the closing one. On error `out` keeps what was read.
Error Scanner::parseQuoted(std::string& out, bool escapeProp) {
  trace("Parsing quoted string");
  const std::size_t start = pos_;
  for (;;) {
    const std::int32_t r = next();
    // An unrecognised escape falls through, so its backslash is kept as text.
    if (r == '\\' && parseEscape(out, true, escapeProp)) continue;
    if (escapeProp && IsPathSyntax(r)) out.push_back('\\');
    if (r == kEOF) return errorAt(start, pos_ - start, "Expected quote but found EOF");
    if (r == '"') return {};
    if (r < 0x80) {
      out.push_back(char(r));
    } else {
      AppendRune(out, r);
    }
  }
}

}  // namespace tavlo::detail
