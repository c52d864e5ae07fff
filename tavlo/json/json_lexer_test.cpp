// The JSON lexer against references of its own: the number grammar against a regular
// expression and the C library's readers, the string decoder against the JSON parser's DOM,
// on generated texts that sit on every edge (digit counts around the 64-bit limits, `-0`,
// exponents past the double range both ways, 21+ digit decimals, every escape whole and cut
// short, surrogates paired and alone).
#include "tavlo/json/internal/json_lexer.hpp"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tavlo/testing/decimal_generator.hpp"

namespace tavlo::detail {
namespace {

using Kind = JSONNumber::Kind;

// The reference reading of a number text: what the C library makes of it.
struct Reference {
  bool valid = false;
  Kind kind = Kind::Int;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double f = 0;
};

Reference referenceNumber(const std::string& t) {
  static const std::regex grammar(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?)");
  Reference r;
  if (!std::regex_match(t, grammar)) return r;
  r.valid = true;
  const bool integral = t.find_first_of(".eE") == std::string::npos;
  if (integral) {
    errno = 0;
    r.i = std::strtoll(t.c_str(), nullptr, 10);
    if (errno == 0) return r;
    errno = 0;
    r.u = t[0] == '-' ? 0 : std::strtoull(t.c_str(), nullptr, 10);
    if (t[0] != '-' && errno == 0) {
      r.kind = Kind::Uint;
      return r;
    }
  }
  r.f = std::strtod(t.c_str(), nullptr);
  r.kind = std::isinf(r.f) ? Kind::OutOfRange : integral ? Kind::WideInteger : Kind::Float;
  return r;
}

std::string digits(std::mt19937_64& rng, std::size_t n, bool leadingNonZero) {
  std::string s;
  for (std::size_t k = 0; k < n; ++k) {
    const char lo = k == 0 && leadingNonZero ? '1' : '0';
    s.push_back(char(lo + rng() % std::uint64_t('9' - lo + 1)));
  }
  return s;
}

// Number-like texts of every shape, valid or nearly so.
std::vector<std::string> numberTexts() {
  std::vector<std::string> out = {"0",
                                  "-0",
                                  "-0.0",
                                  "0e0",
                                  "-0e-0",
                                  "1",
                                  "-1",
                                  "01",
                                  "-",
                                  "",
                                  "1.",
                                  ".5",
                                  "1e",
                                  "1e+",
                                  "1E-",
                                  "+1",
                                  "0x10",
                                  "1.5e3x",
                                  "9223372036854775807",
                                  "9223372036854775808",
                                  "-9223372036854775808",
                                  "-9223372036854775809",
                                  "18446744073709551615",
                                  "18446744073709551616",
                                  "99999999999999999999999",
                                  "1e308",
                                  "1.8e308",
                                  "1e309",
                                  "-1e400",
                                  "1e-400",
                                  "-1e-400",
                                  "4.9e-324",
                                  "2.4e-324",
                                  "2.2250738585072014e-308",
                                  "1" + std::string(400, '0')};
  std::mt19937_64 rng(20);
  for (int n = 0; n < 4000; ++n) {
    std::string t = rng() % 4 == 0 ? "-" : "";
    const std::size_t intDigits = 1 + rng() % 24;
    t += rng() % 8 == 0 ? "0" : digits(rng, intDigits, true);
    if (rng() % 2) t += "." + digits(rng, 1 + rng() % 30, false);
    if (rng() % 2) {
      t += rng() % 2 ? "e" : "E";
      const int sign = int(rng() % 3);
      if (sign == 1) t += "+";
      if (sign == 2) t += "-";
      t += digits(rng, 1 + rng() % 4, false);
    }
    // Now and then a byte out of place.
    if (rng() % 16 == 0) t.insert(rng() % (t.size() + 1), 1, ".e+-0a"[rng() % 6]);
    out.push_back(t);
  }
  for (int seed = 0; seed < 4; ++seed) {
    testing::DecimalGenerator gen(std::uint64_t(seed), {.exponent = true, .sign = true});
    for (int n = 0; n < 500; ++n) out.push_back(gen.next().plain);
  }
  return out;
}

TEST(JSONLexer, NumbersReadAsTheCLibraryReadsThem) {
  for (const std::string& t : numberTexts()) {
    SCOPED_TRACE(t);
    const Reference want = referenceNumber(t);
    NumberShape shape;
    ASSERT_EQ(isJSONNumberText(t, shape), want.valid);
    if (!want.valid) {
      // A text that does not start a number says where the missing digit is.
      const NumberShape s = scanNumber(t.data(), t.data() + t.size());
      if (!s.end) {
        ASSERT_TRUE(s.stop >= t.data() && s.stop <= t.data() + t.size());
      }
      continue;
    }
    EXPECT_EQ(shape.integral(), t.find_first_of(".eE") == std::string::npos);
    EXPECT_EQ(shape.negativeZero(t.data()), t == "-0");
    const JSONNumber n = readJSONNumber(t, shape);
    ASSERT_EQ(int(n.kind), int(want.kind));
    switch (n.kind) {
      case Kind::Int:
        EXPECT_EQ(n.i, want.i);
        EXPECT_EQ(isShortInteger(t), shape.intDigits <= kShortIntegerDigits && t != "-0");
        break;
      case Kind::Uint:
        EXPECT_EQ(n.u, want.u);
        break;
      case Kind::Float:
      case Kind::WideInteger:
        // Bit for bit, the sign of zero included.
        EXPECT_EQ(std::memcmp(&n.f, &want.f, sizeof(double)), 0) << n.f << " " << want.f;
        if (n.underflow) {
          EXPECT_LT(std::fabs(n.f), 2.3e-308);
        }
        break;
      case Kind::OutOfRange:
        break;
    }
  }
}

// String contents made of pieces: plain text (runs around the decoder's 16-byte blocks), every
// escape, escapes cut short or with a wrong letter, and \u escapes around the surrogate ranges,
// paired and alone. A backslash that starts nothing can only come last (the parser would otherwise
// read it with the next piece as another escape).
std::vector<std::string> stringContents() {
  static const std::vector<std::string> pieces = {"a",
                                                  "text ",
                                                  "fifteen bytes..",
                                                  "a run of 16 byte",
                                                  "\xC3\xA9",
                                                  "\\\"",
                                                  "\\\\",
                                                  "\\/",
                                                  "\\b",
                                                  "\\f",
                                                  "\\n",
                                                  "\\r",
                                                  "\\t",
                                                  "\\u0041",
                                                  "\\u00e9",
                                                  "\\u20AC",
                                                  "\\uFFFF",
                                                  "\\u0000",
                                                  "\\u001f",
                                                  "\\ud83d",
                                                  "\\ude08",
                                                  "\\uD800",
                                                  "\\uDBFF",
                                                  "\\uDC00",
                                                  "\\uDFFF",
                                                  "\\ud83d\\ude08",
                                                  "\\uDBFF\\uDFFF",
                                                  "\\ud800\\u0041",
                                                  "\\x",
                                                  "\\a",
                                                  "\\U0041",
                                                  "\\u12",
                                                  "\\u12G4",
                                                  "\\u-123",
                                                  "\\ud83d\\u"};
  std::vector<std::string> out = {"", "\\", "\\u", "\\u1", "\\ud83d\\", "\\ud83d\\ude0"};
  std::mt19937_64 rng(8259);
  for (int n = 0; n < 6000; ++n) {
    std::string s;
    const std::size_t count = rng() % 6;
    for (std::size_t k = 0; k < count; ++k) s += pieces[rng() % pieces.size()];
    if (rng() % 10 == 0) s += "\\";
    out.push_back(s);
  }
  return out;
}

TEST(JSONLexer, StringsDecodeAsTheParserDecodesThem) {
  simdjson::dom::parser parser;
  for (const std::string& raw : stringContents()) {
    SCOPED_TRACE(raw);
    const simdjson::padded_string doc("\"" + raw + "\"");
    std::string_view want;
    const bool parsed = parser.parse(doc).get_string().get(want) == simdjson::SUCCESS;
    std::string got;
    ASSERT_EQ(decodeJSONString(raw, got), parsed);
    EXPECT_EQ(checkJSONEscapes(raw.data(), raw.data() + raw.size()), parsed);
    if (parsed) {
      EXPECT_EQ(got, want);
    }

    // Escape by escape, the reader ends where the decoder goes on and faults where it stops.
    const char* p = raw.data();
    const char* const end = p + raw.size();
    bool fault = false;
    while (!fault && (p = static_cast<const char*>(std::memchr(p, '\\', std::size_t(end - p))))) {
      const JSONEscape e = readJSONEscape(p + 1, end);
      fault = e.fault != JSONEscape::Fault::None;
      if (!fault) {
        ASSERT_TRUE(e.end > p + 1 && e.end <= end);
        p = e.end;
      }
    }
    EXPECT_EQ(fault, !parsed);
  }
}

TEST(JSONLexer, EscapeFaultsAreNamed) {
  using Fault = JSONEscape::Fault;
  const struct {
    std::string_view after;  // the text after the backslash
    Fault fault;
  } cases[] = {
      {"", Fault::Truncated},
      {"q", Fault::UnknownLetter},
      {"u12", Fault::ShortHex},
      {"u12x4", Fault::ShortHex},
      {"udc00", Fault::UnpairedSurrogate},
      {"ud800", Fault::UnpairedSurrogate},
      {"ud800\\n", Fault::UnpairedSurrogate},
      {"ud800\\u0041", Fault::UnpairedSurrogate},
      {"ud800\\udc00", Fault::None},
      {"n", Fault::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.after));
    EXPECT_EQ(int(readJSONEscape(c.after.data(), c.after.data() + c.after.size()).fault),
              int(c.fault));
  }
}

// Each reader's rule at the edges where the rules part: `-0`, integers around 64 bits,
// texts that round to zero or overflow. "-" marks a text the rule leaves to the tree.
TEST(JSONLexer, TreeNumbersByRule) {
  struct Case {
    std::string_view text;
    std::string_view strict, fast, strictFloats, fastFloats;
  };
  const Case cases[] = {
      {"0", "i0", "i0", "f0", "f0"},
      {"-0", "i0", "i0", "f-0", "-"},
      {"-0.0", "f-0", "f-0", "f-0", "f-0"},
      {"12", "i12", "i12", "f12", "f12"},
      {"-9223372036854775808", "i-9223372036854775808", "i-9223372036854775808", "f-9.22337e+18",
       "f-9.22337e+18"},
      {"9223372036854775808", "u9223372036854775808", "u9223372036854775808", "f9.22337e+18",
       "f9.22337e+18"},
      {"18446744073709551616", "f1.84467e+19", "-", "f1.84467e+19", "-"},
      {"-9223372036854775809", "f-9.22337e+18", "-", "f-9.22337e+18", "-"},
      {"1.5", "f1.5", "f1.5", "f1.5", "f1.5"},
      {"1e-400", "f0", "-", "f0", "-"},
      {"1e400", "-", "-", "-", "-"},
      {"1e308", "f1e+308", "f1e+308", "f1e+308", "f1e+308"},
  };
  const auto show = [](const TreeNumber& n) -> std::string {
    char buf[64];
    switch (n.kind) {
      case TreeNumber::Kind::None:
        return "-";
      case TreeNumber::Kind::Int:
        return "i" + std::to_string(n.i);
      case TreeNumber::Kind::Uint:
        return "u" + std::to_string(n.u);
      case TreeNumber::Kind::Float:
        std::snprintf(buf, sizeof buf, "f%g", n.f);
        return buf;
    }
    return "?";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    NumberShape shape;
    ASSERT_TRUE(isJSONNumberText(c.text, shape));
    EXPECT_EQ(show(treeNumber(c.text, shape, false, NumberRule::Strict)), c.strict);
    EXPECT_EQ(show(treeNumber(c.text, shape, false, NumberRule::Fast)), c.fast);
    EXPECT_EQ(show(treeNumber(c.text, shape, true, NumberRule::Strict)), c.strictFloats);
    EXPECT_EQ(show(treeNumber(c.text, shape, true, NumberRule::Fast)), c.fastFloats);
  }
}

TEST(JSONLexer, Space) {
  EXPECT_EQ(trimJSONSpace("12 \t\r\n"), "12");
  EXPECT_EQ(trimJSONSpace("12\f"), "12\f");  // a form feed is no JSON white space
}

}  // namespace
}  // namespace tavlo::detail
