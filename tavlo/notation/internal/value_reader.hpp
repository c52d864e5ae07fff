// Reading one value of notation text: a quoted string, an object, a list, or unquoted text up
// to the comma, brace, bracket or line break that ends it, with its escapes decoded and a
// line comment after it skipped. The parser, which records operations, and the notation
// builder, which stores values at once, read values the same way; a sink, resolved when the
// reader is compiled, does with what is read what each of them does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tavlo/notation/internal/coerce.hpp"
#include "tavlo/notation/internal/scanner.hpp"
#include "value/internal/utf8.hpp"

namespace tavlo::detail {

// Bytes at which an unquoted value needs a closer look; every other byte is plain text.
inline constexpr std::array<bool, 256> kValueStops = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("\\/\n}],")) t[c] = true;
  return t;
}();

// White space as the scanner skips it, ASCII read here and the rest by the scanner.
inline void SkipSpace(Scanner& scan) noexcept {
  const std::string_view src = scan.text();
  std::size_t i = scan.position();
  while (i < src.size()) {
    const auto c = static_cast<unsigned char>(src[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
      ++i;
      continue;
    }
    scan.seek(i);
    if (c >= 0x80) scan.skipWhitespace();
    return;
  }
  scan.seek(i);
}

// TrimSpace, at once when the text starts and ends with ASCII that is not white space.
inline std::string_view TrimValue(std::string_view text) noexcept {
  const auto spaceOrWide = [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == ' ' || (b >= 0x09 && b <= 0x0D) || b >= 0x80;
  };
  if (!text.empty() && !spaceOrWide(text.front()) && !spaceOrWide(text.back())) return text;
  return TrimSpace(text);
}

// Code points of `text` into `out`, invalid bytes as U+FFFD, the way the scanner reads them.
inline void AppendDecoded(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(char(c));
      ++i;
      continue;
    }
    std::size_t w;
    AppendRune(out, DecodeRune(text, i, w));
    i += w;
  }
}

// Reads the value at the scanner's position; `terminateComma` when a comma ends it (inside
// an object or list). `buf` is scratch for text with escapes. The sink gives:
//   validUTF8()        true when the text is known to be valid UTF-8
//   forceFloat()       whether every number is a Float (a comment may end a number early)
//   subObject()        reads the object after its `{`
//   list()             reads the list after its `[`
//   quoted()           reads the string after its opening quote
//   text(trimmed)      takes the trimmed text of an unquoted value
// and the reader returns what they return. Whatever the sink reads next finds the scanner
// as Scanner::next() left it, so that back() steps over the `{`, `[` or `"` just read.
// Inlined into each caller, so that the sink costs no call of its own per value.
template <class Sink>
[[gnu::always_inline]] inline auto ReadValue(Scanner& scan, std::string& buf, bool terminateComma,
                                             Sink& sink)
    -> decltype(sink.text(std::string_view())) {
  SkipSpace(scan);
  const std::string_view source = scan.text();
  std::size_t start = scan.position();
  // Most values inside objects and lists are plain text up to the comma, brace, bracket or
  // line break that ends them: read at once. An escape or a slash (maybe a comment) takes
  // the full reading below from the start again.
  if (start < source.size()) {
    const auto c0 = static_cast<unsigned char>(source[start]);
    // What the first character alone decides.
    if (c0 == '"' || c0 == '{' || c0 == '[') {
      scan.stepOverASCII();
      if (c0 == '"') return sink.quoted();
      return c0 == '{' ? sink.subObject() : sink.list();
    }
    if (terminateComma && !kValueStops[c0]) {
      std::size_t end = start + 1;
      while (end < source.size() && !kValueStops[static_cast<unsigned char>(source[end])]) ++end;
      const int stop = end < source.size() ? static_cast<unsigned char>(source[end]) : kEOF;
      if (stop != '\\' && stop != '/') {
        scan.seek(end);
        if (stop == '\n') {
          scan.stepOverASCII();
          SkipSpace(scan);
        }
        return sink.text(TrimValue(source.substr(start, end - start)));
      }
    }
  }
  buf.clear();
  bool first = true;
  // While no escape has been seen the value is a slice of the text and `buf` stays unused;
  // the first escape copies the text so far into `buf`.
  bool canSlice = true;
  for (;;) {
    if (canSlice && !first) {
      std::size_t plain = scan.position();
      while (plain < source.size() && !kValueStops[static_cast<unsigned char>(source[plain])])
        ++plain;
      scan.seek(plain);
    }
    const std::size_t at = scan.position();
    std::int32_t r;
    if (at < source.size() && static_cast<unsigned char>(source[at]) < 0x80) {
      r = static_cast<unsigned char>(source[at]);
      scan.stepOverASCII();
    } else {
      r = scan.next();
    }
    if (r == '\\') {
      const std::size_t mark = buf.size();
      if (scan.parseEscape(buf, false, false)) {
        if (canSlice) {
          std::string escaped = buf.substr(mark);
          buf.clear();
          // Valid UTF-8 decodes to itself.
          if constexpr (Sink::validUTF8())
            buf.assign(source.substr(start, at - start));
          else
            AppendDecoded(buf, source.substr(start, at - start));
          buf.append(escaped);
        }
        first = false;
        canSlice = false;
        continue;
      }
    }
    if (first) {
      if (r == '{') return sink.subObject();
      if (r == '[') return sink.list();
      if (r == '"') return sink.quoted();
    }
    if (r == '/' && scan.peek() == '/') {
      const std::string_view raw =
          canSlice ? source.substr(start, at - start) : std::string_view(buf);
      const std::string_view text = TrimSpace(raw);
      if (text.empty()) {
        // A comment before the value: the value starts afresh after it.
        scan.skipComments(r);
        buf.clear();
        start = scan.position();
        first = true;
        canSlice = true;
        continue;
      }
      if (endsWithWhitespace(raw) || canEndValueBeforeComment(text, sink.forceFloat())) {
        scan.skipComments(r);
        return sink.text(text);
      }
    }
    if (r == '\n') {
      SkipSpace(scan);
      break;
    }
    if (r == '}' || r == ']' || r == kEOF || (r == ',' && terminateComma)) {
      scan.back();
      break;
    }
    if (!canSlice) AppendRune(buf, r);
    first = false;
  }
  // After a line feed the slice also holds it and the white space after it; trimming
  // removes them.
  if (canSlice) return sink.text(TrimValue(source.substr(start, scan.position() - start)));
  return sink.text(TrimValue(buf));
}

}  // namespace tavlo::detail
