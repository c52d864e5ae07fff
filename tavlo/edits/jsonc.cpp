/*
 * Turns JSON with comments and trailing commas into plain JSON of the same length, writing spaces
 * over the extras so that offsets hold in each copy. A read-only scan comes first, and if it finds
 * nothing no text is copied. Otherwise one pass blanks comments, and a second, on a copy of that
 * result, blanks trailing commas. The scans jump over strings, so `//` or a comma inside one is
 * left alone.
 */
#include <cstring>

#include "tavlo/json_edit.hpp"

namespace tavlo {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of the string that starts at the quote at `at` (one past its closing quote).
std::size_t stringEnd(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size();) {
    const void* found = std::memchr(text.data() + i, '"', text.size() - i);
    if (found == nullptr) break;
    const auto quote = std::size_t(static_cast<const char*>(found) - text.data());
    // A quote ends the string unless an odd run of backslashes escapes it.
    std::size_t run = quote;
    while (run > at + 1 && text[run - 1] == '\\') --run;
    // An even run, as in `\\"`, is escaped backslashes and the quote closes the string; in `\"`
    // the run is 1 and the search goes on.
    if ((quote - run) % 2 == 0) return quote + 1;
    i = quote + 1;
  }
  return text.size();
}

// Whether `text` holds a comment or a trailing comma, looked at without a copy.
bool hasExtras(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"') {
      i = stringEnd(text, i);
      continue;
    }
    if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) return true;
    if (c == ',') {
      std::size_t next = i + 1;
      while (next < text.size() && isSpace(text[next])) ++next;
      if (next < text.size() && (text[next] == '}' || text[next] == ']')) return true;
    }
    ++i;
  }
  return false;
}

}  // namespace

BlankedJSONC BlankJSONC(std::string_view text) {
  BlankedJSONC out;
  if (!hasExtras(text)) return out;
  std::string& plain = out.withoutComments;
  plain.assign(text);
  for (std::size_t i = 0; i < plain.size();) {
    const char c = plain[i];
    if (c == '"') {
      i = stringEnd(plain, i);
    } else if (c == '/' && i + 1 < plain.size() && plain[i + 1] == '/') {
      for (; i < plain.size() && plain[i] != '\n' && plain[i] != '\r'; ++i) plain[i] = ' ';
      out.changed = true;
    } else if (c == '/' && i + 1 < plain.size() && plain[i + 1] == '*') {
      const std::size_t close = plain.find("*/", i + 2);
      // An unclosed comment is left as it stands, and the comma pass still runs.
      if (close == std::string::npos) break;
      for (; i < close + 2; ++i)
        if (plain[i] != '\n' && plain[i] != '\r') plain[i] = ' ';
      out.changed = true;
    } else {
      ++i;
    }
  }
  // Commas are looked for only after comments are blanked: in `1, // x` followed by `]`, only
  // spaces and the line end then separate the comma from the bracket.
  out.strict = plain;
  std::string& strict = out.strict;
  for (std::size_t i = 0; i < strict.size();) {
    const char c = strict[i];
    if (c == '"') {
      i = stringEnd(strict, i);
      continue;
    }
    if (c == ',') {
      std::size_t next = i + 1;
      while (next < strict.size() && isSpace(strict[next])) ++next;
      if (next < strict.size() && (strict[next] == '}' || strict[next] == ']')) {
        strict[i] = ' ';
        out.changed = true;
      }
    }
    ++i;
  }
  return out;
}

}  // namespace tavlo
