/*
 * Turns the text of one YAML scalar, with its style and tag, into a Value. ResolveYAMLScalar
 * weighs the tag first and the style second. Text still open to interpretation goes to
 * resolvePlain, which tries null, booleans, infinities, based integers, decimals, floats and
 * timestamps in that order and otherwise keeps the text. Errors come back as a message, and an
 * empty string means success. Map keys take their own path through YAMLKeyFromScalar, which keeps
 * the spelling instead of the value.
 */
#include "tavlo/formats/internal/yaml_resolve.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "tavlo/notation/internal/coerce.hpp"

namespace tavlo::detail {

namespace {

// A date and time (`2020-01-01T12:00:00.`) whose fraction has more than nine digits.
bool finerThanNanoseconds(std::string_view s) {
  constexpr std::size_t kFraction = 20;  // after `YYYY-MM-DDTHH:MM:SS.`
  constexpr std::size_t kTimeDigits = 9;
  // The size test comes first so that index 19, where the dot would sit, can be read. A time
  // without a fraction has its zone there and returns false.
  if (s.size() <= kFraction || s[kFraction - 1] != '.') return false;
  std::size_t digits = 0;
  while (kFraction + digits < s.size() && s[kFraction + digits] >= '0' &&
         s[kFraction + digits] <= '9')
    ++digits;
  return digits > kTimeDigits;
}

constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";

bool isDigits(std::string_view s, int base) noexcept {
  // A lone `+` or `-` reaches this as empty text once its sign is cut, and must not count as a
  // number.
  if (s.empty()) return false;
  for (char c : s) {
    const bool ok =
        base == 8    ? (c >= '0' && c <= '7')
        : base == 10 ? (c >= '0' && c <= '9')
                     : ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    if (!ok) return false;
  }
  return true;
}

// [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool isCoreFloat(std::string_view s) noexcept {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  const std::size_t intStart = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  const bool intDigits = i > intStart;
  bool fracDigits = false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t fracStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    fracDigits = i > fracStart;
  }
  // Refuses `.`, `+` and `e5`, while `1.` and `.5` go on.
  if (!intDigits && !fracDigits) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    const std::size_t expStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    // An exponent needs a digit, so `1e` and `1e+` are no floats.
    if (i == expStart) return false;
  }
  return i == s.size();
}

bool isNull(std::string_view s) noexcept {
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

// The core schema's reading of a plain scalar; false with `problem` set when it names a
// number no value holds.
bool resolvePlain(std::string_view s, bool forceFloat, Value& out, std::string& problem) {
  // Must stay first: it takes the empty text, so the later reads of s[0] are in bounds.
  if (isNull(s)) {
    out = Value();
    return true;
  }
  if (s == "true" || s == "True" || s == "TRUE") {
    out = Value(true);
    return true;
  }
  if (s == "false" || s == "False" || s == "FALSE") {
    out = Value(false);
    return true;
  }
  if (s == ".inf" || s == ".Inf" || s == ".INF" || s == "+.inf" || s == "+.Inf" || s == "+.INF") {
    out = Value(std::numeric_limits<double>::infinity());
    return true;
  }
  if (s == "-.inf" || s == "-.Inf" || s == "-.INF") {
    out = Value(-std::numeric_limits<double>::infinity());
    return true;
  }
  if (s == ".nan" || s == ".NaN" || s == ".NAN") {
    out = Value(std::numeric_limits<double>::quiet_NaN());
    return true;
  }
  // No sign may precede the prefix, and a bare `0x` is too short. `0o18` enters here but fails
  // isDigits and falls through to the decimal tests.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'o' || s[1] == 'x')) {
    const int base = s[1] == 'o' ? 8 : 16;
    const std::string_view digits = s.substr(2);
    if (isDigits(digits, base)) {
      std::uint64_t u = 0;
      const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), u, base);
      // The digits are already checked, so only overflow fails. Unlike decimals, these have no
      // Float fallback.
      if (res.ec != std::errc()) {
        problem = "integer out of range: " + std::string(s);
        return false;
      }
      // Without forceFloat, 0x7FFFFFFFFFFFFFFF becomes an Int and 0x8000000000000000 a Uint.
      out = forceFloat ? Value(static_cast<double>(u))
            : u <= std::uint64_t(std::numeric_limits<std::int64_t>::max())
                ? Value(static_cast<std::int64_t>(u))
                : Value(u);
      return true;
    }
  }
  const bool integer = (s[0] == '-' || s[0] == '+') ? isDigits(s.substr(1), 10) : isDigits(s, 10);
  if (integer) {
    Coerced c = coerceValue(s, forceFloat);
    if (c.ok) {
      out = std::move(c.value);
      return true;
    }
    // Beyond 64 bits: the nearest Float, as JSON readers give.
    c = coerceValue(s, true);
    if (c.ok) {
      out = std::move(c.value);
      return true;
    }
  }
  // isCoreFloat accepts bare digits too, so an integer that failed both reads above ends in this
  // error.
  if (isCoreFloat(s)) {
    Coerced c = coerceValue(s, true);
    if (!c.ok) {
      problem = "number out of range: " + std::string(s);
      return false;
    }
    out = std::move(c.value);
    return true;
  }
  // A timestamp only as the notation reads one, and only when a Time holds it as written:
  // digits past nanoseconds would be cut, so such a text stays the text it is.
  if (canCoerce(s) && !finerThanNanoseconds(s)) {
    Coerced c = coerceValue(s, forceFloat);
    if (c.ok && c.value.isTime()) {
      out = std::move(c.value);
      return true;
    }
  }
  out = Value(s);
  return true;
}

// Returns the error text, or an empty string once `out` is set. White space is dropped first
// because base64 may be folded over several lines.
std::string binary(std::string_view text, Value& out) {
  std::string compact;
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') compact.push_back(c);
  Base64Result bytes = DecodeBase64(compact);
  if (!bytes) return "bad !!binary: " + bytes.error();
  out = Value::FromBytes(*bytes);
  return {};
}

}  // namespace

std::string ResolveYAMLScalar(std::string_view text, YAMLStyle style, std::string_view tag,
                              bool forceFloat, Value& out) {
  std::string problem;
  // A tag without this prefix, or with a name not handled below, falls through and the style
  // decides.
  if (tag.starts_with(kTagPrefix)) {
    const std::string_view name = tag.substr(kTagPrefix.size());
    if (name == "str") {
      out = Value(text);
      return {};
    }
    if (name == "binary") return binary(text, out);
    // The style is not asked here, so a quoted "12" tagged !!int is still an Int.
    if (name == "null" || name == "bool" || name == "int" || name == "float") {
      if (!resolvePlain(text, forceFloat, out, problem)) return problem;
      // Without forceFloat, an integer beyond 64 bits has become a Float by now, so !!int refuses
      // it. `out` is already overwritten when that error returns.
      const bool fits = name == "null"   ? out.isNull()
                        : name == "bool" ? out.isBool()
                        : name == "int"
                            ? (out.isInt() || out.isUint() || (forceFloat && out.isFloat()))
                            : (out.isInt() || out.isUint() || out.isFloat());
      if (!fits) return "\"" + std::string(text) + "\" is not a !!" + std::string(name);
      // `!!float 3` resolves to an Int first and is read again as a Float.
      if (name == "float" && !out.isFloat()) {
        Coerced c = coerceValue(text, true);
        if (c.ok) out = std::move(c.value);
      }
      return {};
    }
  }
  // A quoted or block scalar, or the non-specific tag `!`, is text.
  if (style != YAMLStyle::Plain || tag == "!") {
    out = Value(text);
    return {};
  }
  if (!resolvePlain(text, forceFloat, out, problem)) return problem;
  return {};
}

// A key `0x10` stays "0x10", but `~`, `Null` and an empty plain key all become "null". A quoted or
// tagged empty key stays empty.
std::string YAMLKeyFromScalar(std::string_view text, YAMLStyle style, std::string_view tag) {
  if (style == YAMLStyle::Plain && tag.empty() && isNull(text)) return "null";
  return std::string(text);
}

}  // namespace tavlo::detail
