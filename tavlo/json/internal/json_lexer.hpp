// The tokens of JSON text (RFC 8259), read the same way by every reader of JSON text here:
// white space, numbers (their grammar, and what each one becomes:
// an Int, a Uint, a Float, or a text no number holds), and strings with their escapes. The
// readers differ in what they do with a token (check it, build a Value, write it out), never
// in how they read it.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "value/internal/double_chars.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavlo::detail {

// ---- White space ----

inline bool isJSONSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool isJSONDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// `token` without the white space after it (a token of the structural index runs up to the
// next one).
inline std::string_view trimJSONSpace(std::string_view token) noexcept {
  while (!token.empty() && isJSONSpace(token.back())) token.remove_suffix(1);
  return token;
}

// A UTF-8 byte order mark before a text is skipped once by every reader, with
// WithoutByteOrderMark (value/utf8.hpp), before the text reaches the lexer.

// ---- Numbers ----

// The shape of a JSON number text: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
struct NumberShape {
  const char* end = nullptr;   // past the text; nullptr when it is not a JSON number
  const char* stop = nullptr;  // when it is not: where a digit is missing
  bool negative = false;
  std::size_t intDigits = 0;
  bool fraction = false;
  bool exponent = false;
  std::size_t expDigits = 0;
  // Neither a fraction nor an exponent.
  bool integral() const noexcept { return !fraction && !exponent; }
  // `-0`, which the notation reads as the Int 0 but as a Float (from its text) as -0.0.
  bool negativeZero(const char* begin) const noexcept {
    return negative && integral() && intDigits == 1 && begin[1] == '0';
  }
};

// The longest JSON number at `p` (its grammar only: nothing is read yet).
[[gnu::always_inline]] inline NumberShape scanNumber(const char* p, const char* end) noexcept {
  NumberShape s;
  if (p < end && *p == '-') {
    s.negative = true;
    ++p;
  }
  const char* const digits = p;
  if (p < end && *p == '0') {
    ++p;
  } else if (p < end && *p >= '1' && *p <= '9') {
    while (p < end && isJSONDigit(*p)) ++p;
  } else {
    s.stop = p;
    return s;
  }
  s.intDigits = std::size_t(p - digits);
  if (p < end && *p == '.') {
    const char* const first = ++p;
    while (p < end && isJSONDigit(*p)) ++p;
    if (p == first) {
      s.stop = p;
      return s;
    }
    s.fraction = true;
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    const char* const first = p;
    while (p < end && isJSONDigit(*p)) ++p;
    if (p == first) {
      s.stop = p;
      return s;
    }
    s.exponent = true;
    s.expDigits = std::size_t(p - first);
  }
  s.end = p;
  return s;
}

// Whether all of `t` is one JSON number.
inline bool isJSONNumberText(std::string_view t, NumberShape& shape) noexcept {
  shape = scanNumber(t.data(), t.data() + t.size());
  return shape.end == t.data() + t.size() && shape.end != nullptr;
}

// An integer of at most this many digits fits an Int whatever its digits.
inline constexpr std::size_t kShortIntegerDigits = 18;

// A JSON integer of at most 18 digits other than `-0`: the Int it spells needs no checks.
inline bool isShortInteger(std::string_view t) noexcept {
  NumberShape s;
  return t.size() <= kShortIntegerDigits + 1 && isJSONNumberText(t, s) && s.integral() &&
         s.intDigits <= kShortIntegerDigits && !s.negativeZero(t.data());
}

// What a JSON number text holds, read exactly.
struct JSONNumber {
  enum class Kind : std::uint8_t {
    Int,          // an integer within the Int range
    Uint,         // a positive integer above it, within 64 bits
    Float,        // a fraction or an exponent: the double nearest to it
    WideInteger,  // an integer beyond 64 bits; `f` holds the nearest double
    OutOfRange,   // no double holds it
  };
  Kind kind = Kind::Int;
  // A Float too small for the double range, rounded towards zero. The fast paths leave such
  // texts to the tree, which reads them the same way.
  bool underflow = false;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double f = 0;
};

// The double nearest to a decimal number text, correctly rounded at any length; an
// underflow rounds towards zero (and sets `underflow`). False beyond the double range.
inline bool readJSONDouble(std::string_view t, double& d, bool* underflow = nullptr) {
  const char* const first = t.data();
  const char* const last = first + t.size();
  const auto res = ReadDouble(first, last, d);
  if (res.ec == std::errc() && res.ptr == last) return true;
  if (res.ec != std::errc::result_out_of_range) return false;
  // Tell an overflow (no double holds it) from an underflow (rounds towards zero).
  const std::string text(t);
  d = std::strtod(text.c_str(), nullptr);
  if (std::isinf(d)) return false;
  if (underflow) *underflow = true;
  return true;
}

// Reads a number text whose shape scanNumber found (`t` is exactly the number).
inline JSONNumber readJSONNumber(std::string_view t, const NumberShape& shape) {
  JSONNumber n;
  const char* const b = t.data();
  const char* const e = b + t.size();
  using Kind = JSONNumber::Kind;
  if (shape.integral()) {
    if (shape.intDigits <= kShortIntegerDigits) {
      std::int64_t v = 0;
      for (const char* p = b + (shape.negative ? 1 : 0); p < e; ++p) v = v * 10 + (*p - '0');
      n.i = shape.negative ? -v : v;
      return n;
    }
    if (std::from_chars(b, e, n.i).ec == std::errc()) return n;
    if (!shape.negative && std::from_chars(b, e, n.u).ec == std::errc()) {
      n.kind = Kind::Uint;
      return n;
    }
    n.kind = readJSONDouble(t, n.f) ? Kind::WideInteger : Kind::OutOfRange;
    return n;
  }
  n.kind = readJSONDouble(t, n.f, &n.underflow) ? Kind::Float : Kind::OutOfRange;
  return n;
}

// The double a number read as an Int, Uint or Float gives under ForceFloat64Numbers: an
// integer's nearest double, which is what reading its text as a decimal gives too.
inline double asDouble(const JSONNumber& n) noexcept {
  switch (n.kind) {
    case JSONNumber::Kind::Int:
      return static_cast<double>(n.i);
    case JSONNumber::Kind::Uint:
      return static_cast<double>(n.u);
    default:
      return n.f;
  }
}

// What a number text becomes in a tree built from JSON text, by the rule of its reader.
enum class NumberRule : std::uint8_t {
  // The strict JSON reader: every number a double holds. Integers beyond 64 bits and texts
  // that round to zero become the nearest double; under ForceFloat64Numbers every number
  // is read from its text, so that `-0` keeps its sign.
  Strict,
  // The fast builders, which leave to the notation's tree what they cannot be sure to read
  // as it does: integers beyond 64 bits, texts that round to zero, and `-0` under
  // ForceFloat64Numbers.
  Fast,
};

struct TreeNumber {
  enum class Kind : std::uint8_t { None, Int, Uint, Float };
  Kind kind = Kind::None;  // None: the rule does not take the text
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double f = 0;
};

// The tree's number for a text whose shape scanNumber found (`t` is exactly the number).
[[gnu::always_inline]] inline TreeNumber treeNumber(std::string_view t, const NumberShape& shape,
                                                    bool forceFloat, NumberRule rule) {
  using Kind = TreeNumber::Kind;
  TreeNumber out;
  const bool strict = rule == NumberRule::Strict;
  if (forceFloat && strict) {
    if (readJSONDouble(t, out.f)) out.kind = Kind::Float;
    return out;
  }
  if (forceFloat && shape.negativeZero(t.data())) return out;
  const JSONNumber n = readJSONNumber(t, shape);
  switch (n.kind) {
    case JSONNumber::Kind::Int:
      if (forceFloat) {
        out.kind = Kind::Float;
        out.f = static_cast<double>(n.i);
      } else {
        out.kind = Kind::Int;
        out.i = n.i;
      }
      break;
    case JSONNumber::Kind::Uint:
      if (forceFloat) {
        out.kind = Kind::Float;
        out.f = static_cast<double>(n.u);
      } else {
        out.kind = Kind::Uint;
        out.u = n.u;
      }
      break;
    case JSONNumber::Kind::Float:
      if (strict || !n.underflow) out.kind = Kind::Float;
      out.f = n.f;
      break;
    case JSONNumber::Kind::WideInteger:
      if (strict) out.kind = Kind::Float;
      out.f = n.f;
      break;
    case JSONNumber::Kind::OutOfRange:
      break;
  }
  return out;
}

// ---- Strings ----

inline int hexDigitValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
  return -1;
}

// The four hexadecimal digits at `p` (before `end`) as a number.
inline bool readHex4(const char* p, const char* end, std::uint32_t& value) noexcept {
  if (end - p < 4) return false;
  value = 0;
  for (int i = 0; i < 4; ++i) {
    const int d = hexDigitValue(p[i]);
    if (d < 0) return false;
    value = value << 4 | std::uint32_t(d);
  }
  return true;
}

// One escape of a string, read from just after its backslash.
struct JSONEscape {
  enum class Fault : std::uint8_t {
    None,
    Truncated,          // the text ends after the backslash
    UnknownLetter,      // not one of " \ / b f n r t u
    ShortHex,           // \u without four hexadecimal digits
    UnpairedSurrogate,  // a surrogate escape that is not a high one followed by a low one
  };
  Fault fault = Fault::None;
  const char* end = nullptr;  // past the escape (and the low half of a pair)
  std::int32_t rune = 0;      // the code point it stands for
};

[[gnu::always_inline]] inline JSONEscape readJSONEscape(const char* p, const char* end) noexcept {
  using Fault = JSONEscape::Fault;
  JSONEscape e;
  if (p == end) {
    e.fault = Fault::Truncated;
    return e;
  }
  e.end = p + 1;
  switch (*p) {
    case '"':
    case '\\':
    case '/':
      e.rune = *p;
      return e;
    case 'b':
      e.rune = '\b';
      return e;
    case 'f':
      e.rune = '\f';
      return e;
    case 'n':
      e.rune = '\n';
      return e;
    case 'r':
      e.rune = '\r';
      return e;
    case 't':
      e.rune = '\t';
      return e;
    case 'u':
      break;
    default:
      e.fault = Fault::UnknownLetter;
      return e;
  }
  std::uint32_t r;
  if (!readHex4(p + 1, end, r)) {
    e.fault = Fault::ShortHex;
    return e;
  }
  e.end = p + 5;
  if (r >= 0xDC00 && r <= 0xDFFF) {
    e.fault = Fault::UnpairedSurrogate;
    return e;
  }
  if (r >= 0xD800 && r <= 0xDBFF) {
    const char* q = e.end;
    std::uint32_t low;
    if (end - q < 6 || q[0] != '\\' || q[1] != 'u' || !readHex4(q + 2, end, low) || low < 0xDC00 ||
        low > 0xDFFF) {
      e.fault = Fault::UnpairedSurrogate;
      return e;
    }
    e.end = q + 6;
    r = 0x10000 + ((r - 0xD800) << 10) + (low - 0xDC00);
  }
  e.rune = std::int32_t(r);
  return e;
}

// Writes the UTF-8 form of code point `r` (no surrogate, at most U+10FFFF) at `w`; returns
// the byte after it.
inline char* writeUTF8(char* w, std::int32_t r) noexcept {
  const auto u = static_cast<std::uint32_t>(r);
  if (u < 0x80) {
    *w++ = char(u);
  } else if (u < 0x800) {
    *w++ = char(0xC0 | (u >> 6));
    *w++ = char(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    *w++ = char(0xE0 | (u >> 12));
    *w++ = char(0x80 | ((u >> 6) & 0x3F));
    *w++ = char(0x80 | (u & 0x3F));
  } else {
    *w++ = char(0xF0 | (u >> 18));
    *w++ = char(0x80 | ((u >> 12) & 0x3F));
    *w++ = char(0x80 | ((u >> 6) & 0x3F));
    *w++ = char(0x80 | (u & 0x3F));
  }
  return w;
}

// The first byte at or after `p` that ends a run of plain string text: a quote, a
// backslash or a control character (`end` when there is none).
inline const char* stringStop(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, lastControl), lastControl);
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), control);
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
  return p;
}

// Whether every escape of a string's contents (between its quotes) is good, from the first
// backslash at or after `from`: what decodeJSONString checks, without writing the text, for
// a reader that only has to take the string.
inline bool checkJSONEscapes(const char* from, const char* end) noexcept {
  for (const char* p = from;;) {
    const void* backslash = std::memchr(p, '\\', std::size_t(end - p));
    if (backslash == nullptr) return true;
    const JSONEscape e = readJSONEscape(static_cast<const char*>(backslash) + 1, end);
    if (e.fault != JSONEscape::Fault::None) return false;
    p = e.end;
  }
}

// The contents of a string (between its quotes; raw bytes are not checked here) with its
// escapes decoded, appended to `out`. False at the first bad escape (`out` then holds part
// of the text). Decoding never lengthens a text (an escape takes more bytes than the UTF-8
// it stands for), so the text is written into room made once.
inline bool decodeJSONString(std::string_view raw, std::string& out) {
  const std::size_t start = out.size();
  bool ok = true;
  out.resize_and_overwrite(start + raw.size(), [&](char* buffer, std::size_t) noexcept {
    char* w = buffer + start;
    const char* p = raw.data();
    const char* const end = p + raw.size();
    while (p < end) {
      const void* backslash = std::memchr(p, '\\', std::size_t(end - p));
      const char* stop = backslash ? static_cast<const char*>(backslash) : end;
      std::memcpy(w, p, std::size_t(stop - p));
      w += stop - p;
      if (stop == end) break;
      const JSONEscape e = readJSONEscape(stop + 1, end);
      if (e.fault != JSONEscape::Fault::None) {
        ok = false;
        break;
      }
      w = writeUTF8(w, e.rune);
      p = e.end;
    }
    return std::size_t(w - buffer);
  });
  return ok;
}

}  // namespace tavlo::detail
