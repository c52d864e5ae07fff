/*
 * Writes a random JSON document and, in the same pass, builds the data it stands for, so that a
 * parser's result can be checked against a known answer. `value` picks a kind and calls the writer
 * for it, and the list and object writers call `value` again one level deeper. Each writer appends
 * to the shared text and returns the matching Value, while `literal` collects a parallel tree with
 * numbers as written. Every choice comes from the one ByteReader, so the order of the reads
 * decides the document, and exhausted input leads to the shortest choices.
 */
#include "fuzz/testing/json_generator.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tavlo::fuzzing {

namespace {

// Containers are picked only at depths 0 to 5, so at most six are nested and depth 6 holds
// scalars.
constexpr std::size_t kMaxDepth = 6;
// An exclusive bound: below(6) gives 0 to 5 items or members.
constexpr std::size_t kMaxItems = 6;

class Generator {
 public:
  explicit Generator(ByteReader& in) : in_(in) {}

  // Appends a JSON value to `out` and returns its data; `literal` gets the same data with each
  // number as the text it was written with.
  Value value(std::string& out, std::size_t depth, Value& literal, bool scalar = false) {
    space(out);
    Value v;
    literal = Value();
    // Picks 0 to 6 are scalars and 7 to 9 containers, so the smaller range of 7 rules containers
    // out. With no bytes left the pick is 0, null, which ends the document quickly.
    const std::size_t pick = in_.below(depth < kMaxDepth && !scalar ? 10 : 7);
    switch (pick) {
      case 0:
        out += "null";
        break;
      case 1:
        out += in_.flag() ? "true" : "false";
        // Reads the choice back from the text just written, so that the flag is drawn once.
        v = Value(out.ends_with("true"));
        break;
      case 2:
      case 3:
      case 4:
        v = number(out, literal);
        break;
      case 5:
      case 6:
        v = Value(string(out));
        break;
      case 7:
      case 8:
        v = object(out, depth, literal);
        break;
      default:
        v = list(out, depth, literal);
        break;
    }
    // Floats, lists and maps had `literal` filled by their own writer; for the other kinds it is
    // the value itself.
    if (!v.isFloat() && !v.isList() && !v.isMap()) literal = v;
    space(out);
    return v;
  }

 private:
  void space(std::string& out) {
    // The first entry is empty, so exhausted input adds no whitespace.
    static constexpr std::string_view kinds[] = {"", "", "", " ", "\n", "\t", "\r\n  "};
    out += kinds[in_.below(std::size(kinds))];
  }

  void digits(std::string& out, std::size_t count, bool leadingNonZero) {
    for (std::size_t i = 0; i < count; ++i) {
      // JSON allows no leading zero in a longer integer, so a first digit of 0 becomes 1 when
      // `leadingNonZero` is set; fraction digits may start with 0.
      const unsigned d = in_.below(10);
      out.push_back(char('0' + (i == 0 && leadingNonZero && d == 0 ? 1 : d)));
    }
  }

  // Every number comes back as a Float, read from exactly the text that was written, and `literal`
  // keeps that text as a String. The exponent stays below 220: 40 integer digits with e219 remain
  // under 1e259, and the smallest nonzero result, a 1 in the 40th decimal place with e-219, is
  // 1e-259, so neither end leaves the range of normal doubles.
  Value number(std::string& out, Value& literal) {
    std::string text;
    if (in_.flag()) text.push_back('-');
    static constexpr std::size_t lengths[] = {1, 1, 2, 5, 16, 17, 19, 20, 21, 25, 40};
    // Drawn even when the integer part turns out to be a lone 0, so the number of bytes read here
    // does not depend on the next choice.
    const std::size_t intDigits = lengths[in_.below(std::size(lengths))];
    if (in_.below(4) == 0)
      text.push_back('0');
    else
      digits(text, intDigits, true);
    if (in_.flag()) {
      text.push_back('.');
      digits(text, lengths[in_.below(std::size(lengths))], false);
    }
    if (in_.below(3) == 0) {
      text.push_back("eE"[in_.below(2)]);
      static constexpr std::string_view signs[] = {"", "+", "-"};
      text += signs[in_.below(3)];
      // Stays inside the double range whatever the digits: the text has at most 81 digits.
      text += std::to_string(in_.below(220));
    }
    out += text;
    literal = Value(text);
    return Value(std::strtod(text.c_str(), nullptr));
  }

  // Appends a JSON string literal and returns the text it stands for.
  std::string string(std::string& out) {
    std::string text;
    out.push_back('"');
    const std::size_t pieces = in_.below(6);
    // The special names stand alone as the whole string, never mixed with other pieces.
    if (pieces == 0 && in_.flag()) {
      // Names that a path reader could take for something else.
      static constexpr std::string_view special[] = {
          ".5", "0.5", "1",   "-1",  "1e3", "true", "null", " sp ",
          "*",  "a,b", "a|b", "a.b", "[0]", "",     "x y",  "\xef\xbb\xbf"};
      const std::string_view s = special[in_.below(std::size(special))];
      out += s;
      text += s;
    }
    for (std::size_t i = 0; i < pieces; ++i) {
      switch (in_.below(8)) {
        case 0: {
          static constexpr std::string_view escapes[] = {"\\n", "\\\"", "\\\\", "\\/",
                                                         "\\t", "\\b",  "\\f",  "\\r"};
          static constexpr std::string_view meant[] = {"\n", "\"", "\\", "/",
                                                       "\t", "\b", "\f", "\r"};
          // One index serves both tables, so their entries must stay in the same order.
          const std::size_t k = in_.below(std::size(escapes));
          out += escapes[k];
          text += meant[k];
          break;
        }
        case 1: {  // \uXXXX outside the surrogates
          unsigned code = in_.byte() | unsigned(in_.byte()) << 8;
          // Moves the surrogate range down by 800 hex, so d800 becomes d000 and dfff becomes d7ff;
          // a lone surrogate stands for no character and has no UTF-8 form.
          if (code >= 0xd800 && code < 0xe000) code -= 0x800;
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\u%04x", code);
          out += hex;
          appendUTF8(text, code);
          break;
        }
        case 2: {  // a surrogate pair
          const unsigned code =
              0x10000 + (in_.byte() | unsigned(in_.byte()) << 8 | unsigned(in_.below(16)) << 16);
          char hex[16];
          std::snprintf(hex, sizeof hex, "\\u%04X\\u%04X", 0xd800 + ((code - 0x10000) >> 10),
                        0xdc00 + ((code - 0x10000) & 0x3ff));
          out += hex;
          appendUTF8(text, code);
          break;
        }
        case 3: {  // raw UTF-8
          static constexpr std::string_view raw[] = {"é",      "€",      "😀",
                                                     "\u2028", "\u00a0", "\xef\xbb\xbf"};
          const std::string_view s = raw[in_.below(std::size(raw))];
          out += s;
          text += s;
          break;
        }
        default: {
          static constexpr std::string_view words[] = {"a",
                                                       "b",
                                                       "x y",
                                                       "1",
                                                       ".",
                                                       ":",
                                                       ",",
                                                       "@f",
                                                       "%aGk=",
                                                       "//",
                                                       "#",
                                                       "-",
                                                       "2020-01-01T00:00:00Z"};
          // These words hold no quote, backslash or control character, so the same bytes serve as
          // the literal and as its meaning.
          const std::string_view s = words[in_.below(std::size(words))];
          out += s;
          text += s;
        }
      }
    }
    out.push_back('"');
    return text;
  }

  // Encodes in one to four bytes by size: e9 becomes c3 a9. The callers pass no surrogates and
  // nothing above 10ffff, so there is no check here.
  static void appendUTF8(std::string& out, unsigned c) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xc0 | c >> 6));
      out.push_back(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
      out.push_back(char(0xe0 | c >> 12));
      out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
      out.push_back(char(0x80 | (c & 0x3f)));
    } else {
      out.push_back(char(0xf0 | c >> 18));
      out.push_back(char(0x80 | ((c >> 12) & 0x3f)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
      out.push_back(char(0x80 | (c & 0x3f)));
    }
  }

  Value list(std::string& out, std::size_t depth, Value& literal) {
    Value v = Value::NewList();
    literal = Value::NewList();
    out.push_back('[');
    const std::size_t n = in_.below(kMaxItems);
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out.push_back(',');
      Value itemLiteral;
      v.asList().push_back(value(out, depth + 1, itemLiteral));
      // Must follow the call above, which fills `itemLiteral`; the two lists stay the same length,
      // item for item.
      literal.asList().push_back(std::move(itemLiteral));
    }
    // Whitespace around items comes from `value`; empty brackets need their own.
    if (n == 0) space(out);
    out.push_back(']');
    return v;
  }

  Value object(std::string& out, std::size_t depth, Value& literal) {
    Value v = Value::NewMap();
    literal = Value::NewMap();
    out.push_back('{');
    const std::size_t n = in_.below(kMaxItems);
    std::string previous;
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out.push_back(',');
      space(out);
      std::string key;
      if (i > 0 && in_.below(6) == 0) {  // the name of the previous member again
        key = previous;
        out += '"' + escapeKey(previous) + '"';
      } else {
        key = string(out);
      }
      space(out);
      out.push_back(':');
      // A repeated name with a scalar replaces what it had; a container would be merged into
      // it as a patch (the notation's reading of a repeated name), which JSON data does not say.
      Value itemLiteral;
      // `contains` looks at all earlier members, so a name that `string` happens to produce twice
      // is also limited to a scalar, not just one repeated on purpose. The map can therefore hold
      // fewer entries than the text has members.
      v.asMap().set(key, value(out, depth + 1, itemLiteral, v.asMap().contains(key)));
      literal.asMap().set(key, std::move(itemLiteral));
      previous = key;
    }
    if (n == 0) space(out);
    out.push_back('}');
    return v;
  }

  static std::string escapeKey(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
      if (c == '"' || c == '\\') {
        out.push_back('\\');
        out.push_back(char(c));
      } else if (c < 0x20) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\u%04x", c);
        out += hex;
      } else {
        out.push_back(char(c));
      }
    }
    return out;
  }

  // Refers to the caller's reader, which must outlive the generator and is left just after the
  // last byte used.
  ByteReader& in_;
};

}  // namespace

GeneratedJSON GenerateJSON(ByteReader& choices) {
  GeneratedJSON out;
  out.value = Generator(choices).value(out.text, 0, out.literal);
  return out;
}

}  // namespace tavlo::fuzzing
