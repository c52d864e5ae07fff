#include "tavlo/notation/internal/coerce.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "value/internal/double_chars.hpp"
#include "value/time.hpp"

namespace tavlo {

namespace {
// The code point that ends s[from, end), and where it starts.
std::int32_t lastRune(std::string_view s, std::size_t from, std::size_t end, std::size_t& start) {
  // Needs at least one byte between `from` and `end`. From the last byte it steps back over at
  // most three UTF-8 continuation bytes to where a sequence could start.
  std::size_t b = end - 1;
  while (b > from && end - b < 4 && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) --b;
  std::size_t w;
  std::int32_t r = DecodeRune(s, b, w);
  // The decoder sees the text beyond `end` too, so its width has to land exactly on `end`. For `a`
  // followed by a lone 0x80 the walk stops at `a` with width 1, and the last byte is then taken by
  // itself.
  if (b + w != end) {  // no well-formed sequence ends here: the last byte stands alone
    b = end - 1;
    r = DecodeRune(s, b, w);
  }
  start = b;
  return r;
}
}  // namespace

// The result is a view into the given text and lives no longer than it. The second loop stops at
// `start`, so text made up of whitespace gives an empty view.
std::string_view TrimSpace(std::string_view s) noexcept {
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t w;
    if (!IsSpace(DecodeRune(s, start, w))) break;
    start += w;
  }
  std::size_t end = s.size();
  while (end > start) {
    std::size_t b;
    if (!IsSpace(lastRune(s, start, end, b))) break;
    end = b;
  }
  return s.substr(start, end - start);
}

bool endsWithWhitespace(std::string_view text) noexcept {
  // lastRune reads the byte before the end, which an empty text does not have.
  if (text.empty()) return false;
  std::size_t b;
  return IsSpace(lastRune(text, 0, text.size(), b));
}

std::int32_t getu4(std::string_view b) noexcept {
  if (b.size() < 6 || b[0] != '\\' || b[1] != 'u') return -1;
  std::int32_t r = 0;
  for (std::size_t i = 2; i < 6; ++i) {
    const char c = b[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return -1;
    r = r * 16 + d;
  }
  return r;
}

namespace {

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) noexcept {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Looks at the shape alone, so `2020-99-99` passes as well. The length check comes first and keeps
// the fixed positions in range.
bool dateLike(std::string_view t) noexcept {
  return t.size() >= 10 && isDigit(t[0]) && isDigit(t[3]) && t[4] == '-' && t[7] == '-';
}

// Strips `_` that stand between two digits; any other `_` makes the literal invalid.
bool stripUnderscores(std::string_view in, std::string& out, bool hex) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '_') {
      out.push_back(in[i]);
      continue;
    }
    auto digit = [&](char c) { return hex ? isHexDigit(c) : isDigit(c); };
    // Neighbours are looked up in the input, not in the output, so `1_000` becomes 1000 while
    // `1__0` fails: one neighbour of each underscore is the other.
    if (i == 0 || i + 1 >= in.size() || !digit(in[i - 1]) || !digit(in[i + 1])) return false;
  }
  return true;
}

// Decimal: digits [. digits] [e|E [+|-] digits], at least one mantissa digit.
bool validDecimal(std::string_view s) noexcept {
  std::size_t i = 0, mant = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++mant;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++mant;
  }
  // Digits on either side of the dot count together, so `1.` and `.5` are valid while a single dot
  // is not.
  if (mant == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == s.size();
}

// Hexadecimal (after 0x): hexdigits [. hexdigits] p [+|-] digits.
bool validHex(std::string_view s) noexcept {
  std::size_t i = 0, mant = 0;
  while (i < s.size() && isHexDigit(s[i])) ++i, ++mant;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isHexDigit(s[i])) ++i, ++mant;
  }
  // The `p` is required here, unlike the decimal exponent: `0x1.8p1` is 1.5 * 2 = 3, but `0x1.8`
  // is rejected. The exponent itself is in decimal digits.
  if (mant == 0 || i >= s.size() || (s[i] != 'p' && s[i] != 'P')) return false;
  ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t exp = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++exp;
  return exp > 0 && i == s.size();
}

// Only `a` is folded, so `b` has to be given in lower case.
bool equalsFold(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

std::optional<double> parseFloat(std::string_view text) {
  bool neg = false;
  std::string_view s = text;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
    // Infinity needs its sign: `+Inf` is accepted, while a bare `inf` falls through to the digit
    // checks and fails.
    if (equalsFold(s, "inf") || equalsFold(s, "infinity")) return neg ? -HUGE_VAL : HUGE_VAL;
  }
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  std::string digits;
  if (hex) {
    // An underscore may also follow the base prefix.
    std::string_view body = s.substr(2);
    if (!body.empty() && body[0] == '_') body.remove_prefix(1);
    if (!stripUnderscores(body, digits, true) || !validHex(digits)) return std::nullopt;
  } else {
    if (!stripUnderscores(s, digits, false) || !validDecimal(digits)) return std::nullopt;
  }
  double v = 0;
  const char* first = digits.data();
  const char* last = first + digits.size();
  // The digits are passed without `0x`, as the hex format of from_chars expects; strtod below
  // needs the prefix back to recognise hexadecimal.
  auto res = ReadDouble(first, last, v, hex ? std::chars_format::hex : std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Tell overflow (not representable: rejected) from underflow (rounds to zero).
    std::string c = hex ? "0x" + digits : digits;
    errno = 0;
    double r = std::strtod(c.c_str(), nullptr);
    if (std::isinf(r)) return std::nullopt;
    v = r;
  } else if (res.ec != std::errc() || res.ptr != last) {
    return std::nullopt;
  }
  // The sign is applied last, which keeps the negative zero of `-0.0`.
  return neg ? -v : v;
}

// Digits with one optional sign.
bool isDecimalInteger(std::string_view s) {
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return isDigit(c); });
}

// A decimal number (digits, one optional sign, fraction and exponent, no underscores) whose
// value is too large for a Float: it would read as an infinity.
bool overflowsFloat(std::string_view s) {
  // The text must not be empty, since its first character is read at once; coerce has ruled that
  // out before it calls.
  std::string digits(s[0] == '+' ? s.substr(1) : s);
  if (digits.empty() || digits.find_first_not_of("0123456789.eE+-") != std::string::npos)
    return false;
  double d = 0;
  const auto res = ReadDouble(digits.data(), digits.data() + digits.size(), d);
  return res.ec == std::errc::result_out_of_range && res.ptr == digits.data() + digits.size() &&
         std::isinf(std::strtod(digits.c_str(), nullptr));
}

// A signed 64-bit integer, or an unsigned one above that range when `unsigned` is allowed.
std::optional<Value> parseInt(std::string_view s, bool allowUnsigned) {
  if (s.empty()) return std::nullopt;
  // One optional sign; from_chars takes a `-` but not a `+`.
  std::size_t start = s[0] == '-' || s[0] == '+' ? 1 : 0;
  if (start == s.size()) return std::nullopt;
  for (std::size_t i = start; i < s.size(); ++i)
    if (!isDigit(s[i])) return std::nullopt;
  if (s[0] == '+') s.remove_prefix(1);
  std::int64_t v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  // The unsigned attempt comes after a range error, so values that fit stay signed:
  // 9223372036854775807 is signed and 9223372036854775808 unsigned. A negative number out of range
  // has no second chance.
  if (res.ec == std::errc::result_out_of_range && allowUnsigned && s[0] != '-') {
    std::uint64_t u = 0;
    res = std::from_chars(s.data(), s.data() + s.size(), u);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
    return Value(u);
  }
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
  return Value(v);
}

Coerced coerce(std::string_view text, bool forceFloat, bool allowUnsigned, bool wideAsFloat) {
  if (text == "null") return {Value(), true};
  if (text == "true") return {Value(true), true};
  if (text == "false") return {Value(false), true};
  // The date shape is final: text that has it but is no valid time is not tried as a number and
  // comes back unset.
  if (dateLike(text)) {
    if (auto t = ParseRFC3339(text)) return {Value::FromTime(*t), true};
    return {};
  }
  if (text.empty()) return {};
  const char c = text[0];
  if (!isDigit(c) && c != '+' && c != '-' && c != '.') return {};
  // Without forceFloat a `.`, `e` or `E` decides for a float. `0x1p4` and `+inf` contain none of
  // them, so they are read as numbers under forceFloat only.
  if (forceFloat || text.find_first_of(".eE") != std::string_view::npos) {
    if (auto f = parseFloat(text)) return {Value(*f), true};
    return {Value(), false, wideAsFloat && overflowsFloat(text)};
  }
  if (auto i = parseInt(text, allowUnsigned)) return {std::move(*i), true};
  // parseInt has failed on plain digits, so the number was too wide, not malformed.
  // 18446744073709551616 then becomes a float; if even that overflows, the third field says so.
  if (wideAsFloat && isDecimalInteger(text)) {
    if (auto f = parseFloat(text)) return {Value(*f), true};
    return {Value(), false, true};
  }
  return {};
}

}  // namespace

// True is no promise, as a lone `+` passes here and still fails in coerce. False is reliable:
// coerce accepts nothing that this turns down.
bool canCoerce(std::string_view text) noexcept {
  if (text.empty()) return false;
  if (text == "null" || text == "true" || text == "false") return true;
  if (dateLike(text)) return true;
  const char c = text[0];
  return isDigit(c) || c == '+' || c == '-' || c == '.';
}

Coerced coerceValue(std::string_view text, bool forceFloat, bool wideAsFloat) {
  return coerce(text, forceFloat, true, wideAsFloat);
}

// Keys take no unsigned integers and no widening to float, so 9223372036854775808 stays a text key
// although the same text as a value becomes a number.
Coerced coerceKey(std::string_view text, bool forceFloat) {
  return coerce(text, forceFloat, false, false);
}

bool PathKeyReadsAsText(std::string_view key, bool forceFloat) {
  return !coerceKey(key, forceFloat).ok;
}

namespace {
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Digit(char c) noexcept {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

Base64Result DecodeBase64(std::string_view text) {
  auto illegalAt = [](std::size_t byte) {
    return std::unexpected("illegal base64 data at input byte " + std::to_string(byte));
  };
  // An incomplete last group is reported at its start if it has one character, otherwise at the
  // end of the text: 5 characters give byte 4, 6 give byte 6.
  if (text.size() % 4 != 0)
    return illegalAt(text.size() / 4 * 4 + (text.size() % 4 == 1 ? 0 : text.size() % 4));
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int d[4];
    std::size_t pad = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      // A `=` anywhere else falls through to base64Digit, which returns -1 for it, and is reported
      // as illegal there.
      if (c == '=' && i + 4 == text.size() && j >= 2) {
        // Padding only at the end, and only as "x=" or "==" closing the last quantum.
        if (j == 2 && text[i + 3] != '=') return illegalAt(i + j);
        d[j] = 0;
        ++pad;
        continue;
      }
      d[j] = base64Digit(c);
      if (d[j] < 0 || pad > 0) return illegalAt(i + j);
    }
    // Four digits of six bits make three bytes: `TWFu` has the digits 19, 22, 5 and 46, together
    // 0x4D616E, which is "Man". Each `=` takes one byte off the end.
    const unsigned n =
        unsigned(d[0]) << 18 | unsigned(d[1]) << 12 | unsigned(d[2]) << 6 | unsigned(d[3]);
    bytes.push_back(char(n >> 16));
    if (pad < 2) bytes.push_back(char(n >> 8 & 0xFF));
    if (pad < 1) bytes.push_back(char(n & 0xFF));
  }
  return bytes;
}

void AppendBase64(std::string& out, std::string_view bytes) {
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts keep bytes from 0x80 up from being sign-extended, which would set bits above the
    // 24 used here and index past the alphabet.
    const unsigned n = unsigned(static_cast<unsigned char>(bytes[i])) << 16 |
                       unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                       unsigned(static_cast<unsigned char>(bytes[i + 2]));
    out.push_back(kBase64Alphabet[n >> 18]);
    out.push_back(kBase64Alphabet[n >> 12 & 63]);
    out.push_back(kBase64Alphabet[n >> 6 & 63]);
    out.push_back(kBase64Alphabet[n & 63]);
  }
  // One byte left over gives two digits and `==`, two bytes give three digits and `=`. For "M", 77
  // << 16 yields the digits 19 and 16, so `TQ==`.
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return;
  unsigned n = unsigned(static_cast<unsigned char>(bytes[i])) << 16;
  if (rest == 2) n |= unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8;
  out.push_back(kBase64Alphabet[n >> 18]);
  out.push_back(kBase64Alphabet[n >> 12 & 63]);
  out.push_back(rest == 2 ? kBase64Alphabet[n >> 6 & 63] : '=');
  out.push_back('=');
}

bool canEndValueBeforeComment(std::string_view text, bool forceFloat) {
  if (text.empty()) return false;
  if (text == "undefined") return true;
  if (text[0] == '@' && text.size() >= 2) return true;
  // `/` is a base64 digit itself, so two slashes may belong to the data. Whether the part before
  // them decodes settles it: `%ab` does not and `%abcd` does.
  if (text[0] == '%') return DecodeBase64(text.substr(1)).has_value();
  return coerceValue(text, forceFloat).ok;
}

}  // namespace tavlo
