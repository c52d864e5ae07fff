// YAML output read back by an independent reader: yaml-cpp parses, the YAML 1.2 core schema
// resolves plain scalars, and the value must come back the same. Plain scalars that stay
// text must not be something else to a YAML 1.1 reader either, and floats must be floats
// to both.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tavlo/testing/describe_for_test.hpp"
#include "tavlo/testing/test_builders.hpp"
#include "tavlo/yaml_writer.hpp"
#include "value/internal/utf8.hpp"
#include "value/time.hpp"

namespace tavlo {
namespace {

using testing::A;
using testing::B;
using testing::L;
using testing::M;

// ---- the reader ----

// Patterns are compiled once each: compiling is what costs.
bool matches(const std::string& s, const char* pattern) {
  // Keyed by the pointer, not by the characters, so a pattern must be a string literal that
  // outlives the map. A reused buffer would find the regex of its earlier text. Nothing locks the
  // map, so calls belong on one thread.
  static std::map<const char*, std::regex> compiled;
  auto it = compiled.find(pattern);
  if (it == compiled.end()) it = compiled.emplace(pattern, std::regex(pattern)).first;
  // regex_match needs the whole text to match, so the patterns carry no anchors.
  return std::regex_match(s, it->second);
}

// What a YAML 1.1 reader resolves a plain scalar to when it is not text.
bool isOtherIn11(const std::string& s) {
  // The groups are words, integers, floats and dates. Integers include binary, leading-zero octal,
  // underscores and base 60, so `0b101`, `017`, `1_000` and `190:20:30` all count. The date
  // pattern is broad: whatever follows `2020-01-01` on the line still matches.
  return matches(s,
                 "y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|"
                 "off|Off|OFF|~|null|Null|NULL|<<|=") ||
         s.empty() ||
         matches(s,
                 "[-+]?0b[0-1_]+|[-+]?0[0-7_]+|[-+]?(0|[1-9][0-9_]*)|"
                 "[-+]?0x[0-9a-fA-F_]+|[-+]?[1-9][0-9_]*(:[0-5]?[0-9])+") ||
         matches(s,
                 "[-+]?([0-9][0-9_]*)?\\.[0-9.]*([eE][-+][0-9]+)?|"
                 "[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\\.[0-9_]*|[-+]?\\.(inf|Inf|INF)|"
                 "\\.(nan|NaN|NAN)") ||
         matches(s, "[0-9][0-9][0-9][0-9]-[0-9][0-9]?-[0-9][0-9]?.*");
}

// Needs a dot, and a sign on an exponent: `1.0e+5` passes, while `1e+5` and `1.0e5` do not.
bool isFloatIn11(const std::string& s) {
  return matches(s,
                 "[-+]?([0-9][0-9_]*)?\\.[0-9.]*([eE][-+][0-9]+)?|[-+]?\\.(inf|Inf|INF)|"
                 "\\.(nan|NaN|NAN)");
}

// The tag decides before the text does. yaml-cpp reports `?` for an untagged plain scalar and `!`
// for a quoted one, so only plain scalars reach the patterns below.
Value readScalar(const YAML::Node& node) {
  const std::string& text = node.Scalar();
  if (node.Tag() == "tag:yaml.org,2002:binary") {
    const YAML::Binary bytes = node.as<YAML::Binary>();
    if (bytes.size() == 0) return Value::FromBytes("");  // data() of an empty one is not valid
    // Built from pointer and length, so zero bytes inside the data survive.
    return Value::FromBytes(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  if (node.Tag() != "?") return Value(text);  // quoted
  // The core schema's plain scalars.
  if (matches(text, "null|Null|NULL|~|")) return Value();
  if (matches(text, "true|True|TRUE")) return Value(true);
  if (matches(text, "false|False|FALSE")) return Value(false);
  if (matches(text, "[-+]?[0-9]+")) {
    // Both versions must agree on the number. `017` is 17 to the core schema but octal 15 to YAML
    // 1.1, so a leading zero like this one fails the test.
    EXPECT_FALSE(isOtherIn11(text) && !matches(text, "[-+]?(0|[1-9][0-9]*)"))
        << text << " is another integer to YAML 1.1";
    // Text without a minus is read unsigned to reach 18446744073709551615, then made an Int when
    // it fits. Negative text goes through stoll, which reaches down to -9223372036854775808.
    if (text[0] != '-') {
      const std::uint64_t u = std::stoull(text);
      return u <= std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? Value(std::int64_t(u))
                                                                          : Value(u);
    }
    return Value(std::int64_t(std::stoll(text)));
  }
  if (matches(text, "[-+]?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)([eE][-+]?[0-9]+)?")) {
    // Digits alone were handled above, so this text has a dot or an exponent. `1e+21` would fail
    // here for want of a dot, where `1.0e+21` passes.
    EXPECT_TRUE(isFloatIn11(text)) << text << " is no float to YAML 1.1";
    return Value(std::strtod(text.c_str(), nullptr));
  }
  if (matches(text, "[-+]?\\.(inf|Inf|INF)")) return Value(text[0] == '-' ? -HUGE_VAL : HUGE_VAL);
  if (matches(text, "\\.(nan|NaN|NAN)")) return Value(std::nan(""));
  // A timestamp, as YAML 1.1 resolves it (the core schema leaves it text): Time output.
  if (const auto t = ParseRFC3339(text)) return Value::FromTime(*t);
  // Has to follow the timestamp read, since a written Time also matches the date pattern. Plain
  // text that still looks like a date fails here.
  EXPECT_FALSE(isOtherIn11(text)) << text << " is not text to YAML 1.1";
  return Value(text);
}

// Rebuilds a Value from the parsed tree, recursing through lists and maps. It returns a value, so
// it uses EXPECT checks, which record a failure and go on; ASSERT needs a void function.
Value read(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Sequence: {
      Value list = Value::NewList();
      for (const YAML::Node& item : node) list.asList().push_back(read(item));
      return list;
    }
    case YAML::NodeType::Map: {
      // Whether the result is a Map or an AnyMap is known only after the last key, so entries are
      // gathered in an AnyMap first. An empty map leaves allText true and becomes a Map, as it
      // does in expected().
      Value map = Value::NewAnyMap();
      bool allText = true;
      for (const auto& entry : node) {
        const Value key = read(entry.first);
        allText = allText && key.isString();
        // Two distinct keys that were written alike would show up here.
        EXPECT_FALSE(map.asAnyMap().contains(key)) << "duplicate key";
        map.asAnyMap().set(key, read(entry.second));
      }
      if (!allText) return map;
      Value textKeys = Value::NewMap();
      for (const auto& [k, v] : map.asAnyMap().entries()) textKeys.asMap().set(k.asString(), v);
      return textKeys;
    }
    case YAML::NodeType::Null:
      // A node that is null at the parse level may still be a quoted empty scalar.
      return node.Tag() == "!" ? Value("") : Value();
    default:
      return readScalar(node);
  }
}

// What the round trip should give: Time as its RFC 3339 text reads (the zone name follows
// the offset), maps with only text keys are Maps, Uint that fit are Int,
// invalid UTF-8 is repaired.
Value expected(const Value& v) {
  // Mirrors what read() can recover from text. A change to how either one picks a kind needs the
  // same change in the other, or equal values stop comparing equal.
  switch (v.kind()) {
    case Kind::Time:
      // The parse result is used without a check, so a test may only use times whose formatted
      // text ParseRFC3339 accepts.
      return Value::FromTime(*ParseRFC3339(FormatRFC3339(v.asTime())));
    case Kind::Uint:
      // Uint 5 and Int 5 are both written `5`, so the kind has to follow the same limit as in
      // readScalar.
      return v.asUint() <= std::uint64_t(std::numeric_limits<std::int64_t>::max())
                 ? Value(std::int64_t(v.asUint()))
                 : v;
    case Kind::String: {
      std::string repaired;
      // Advances by the width read, not by the length written: a malformed byte and the rune that
      // replaces it can differ in length.
      for (std::size_t i = 0; i < v.asString().size();) {
        std::size_t width;
        AppendRune(repaired, DecodeRune(v.asString(), i, width));
        i += width;
      }
      return Value(repaired);
    }
    case Kind::List: {
      Value out = Value::NewList();
      for (const Value& item : v.asList()) out.asList().push_back(expected(item));
      return out;
    }
    case Kind::Map: {
      Value out = Value::NewMap();
      // Each key is wrapped in a Value to pass through the String case, so bad UTF-8 in keys is
      // repaired as well.
      for (const auto& [k, item] : v.asMap().entries())
        out.asMap().set(expected(Value(k)).asString(), expected(item));
      return out;
    }
    case Kind::AnyMap: {
      Value out = Value::NewAnyMap();
      bool allText = true;
      for (const auto& [k, item] : v.asAnyMap().entries()) {
        // Judged after conversion, because the reader sees only the converted key.
        const Value key = expected(k);
        allText = allText && key.isString();
        out.asAnyMap().set(key, expected(item));
      }
      if (!allText) return out;
      Value textKeys = Value::NewMap();
      for (const auto& [k, item] : out.asAnyMap().entries())
        textKeys.asMap().set(k.asString(), item);
      return textKeys;
    }
    default:
      return v;
  }
}

// Writes the value, loads the text with yaml-cpp, rebuilds a Value with read() and compares that
// with expected(v). The fatal checks leave only this function, so a calling loop carries on unless
// it tests for failure itself.
void expectRoundTrip(const Value& v) {
  const auto yaml = ToYAML(v);
  // Stops here on a writer error, before the result is dereferenced.
  ASSERT_TRUE(yaml);
  YAML::Node node;
  try {
    // Load throws on malformed YAML. Catching it here lets the failure message show the text that
    // was written.
    node = YAML::Load(*yaml);
  } catch (const YAML::Exception& e) {
    FAIL() << "unreadable: " << e.what() << "\n" << *yaml;
  }
  const Value back = read(node);
  EXPECT_TRUE(SameValueInOrder(back, expected(v)))
      << "wrote:\n"
      << *yaml << "\nread back: " << testing::Describe(back)
      << "\nwanted:    " << testing::Describe(expected(v));
}

Value timeAt(std::int64_t seconds, std::int32_t nanos, std::int32_t offset, std::string zone) {
  Time t;
  t.seconds = seconds;
  t.nanos = nanos;
  t.offset = offset;
  t.zone = std::move(zone);
  return Value::FromTime(t);
}

TEST(YAMLRoundTrip, AwkwardValues) {
  // Some literals are split, as in "a\xc2\x85" "b", because a hex escape takes in every hex digit
  // that follows and would swallow the `b`. These are C strings, so none can hold a zero byte; the
  // bytes value further down covers that with an explicit length.
  const char* texts[] = {
      "a\rb",
      "\r",
      "a\nb",
      "\n",
      "line\n",
      "a\r\nb",
      "a\xc2\x85"
      "b",
      "a\xe2\x80\xa8"
      "b",
      "a\xe2\x80\xa9"
      "b",
      "a\xef\xbf\xbe",
      "\xef\xbf\xbf",
      "\xef\xb7\x90",
      "\xf4\x8f\xbf\xbf",
      "\xf0\x9f\x98\x80",
      "\xf3\xbf\xbf\xbe",
      "<<",
      "=",
      "~",
      "y",
      "n",
      "Y",
      "N",
      "No",
      "yes",
      "On",
      "OFF",
      "null",
      "Null",
      "NULL",
      "true",
      "False",
      "",
      " ",
      " lead",
      "trail ",
      "\t",
      "a\tb",
      "0777",
      "0o17",
      "0x1F",
      "0b101",
      "1_000",
      "12:30",
      "190:20:30",
      "1e3",
      "1.5",
      ".5",
      "-.5",
      "+1",
      ".inf",
      "-.inf",
      ".nan",
      ".NaN",
      "2020-01-01",
      "2001-12-14t21:59:43.10-05:00",
      "a: b",
      "a:b",
      "a:",
      ":",
      "a #c",
      "a#c",
      "#c",
      "- x",
      "-",
      "--",
      "---",
      "...",
      "?",
      "? x",
      "!tag",
      "!!str",
      "&anchor",
      "*alias",
      "|",
      ">",
      "%YAML",
      "@x",
      "`x",
      "'q'",
      "\"q\"",
      "\\",
      "\\n",
      "{x}",
      "[x]",
      "a,b",
      "a, b",
      "\x7f",
      "\x01",
      "\x1b[31m",
      "\xc2\x80",
      "\xc2\xa0",
      "\xc2\xa0lead",
      "\xef\xbb\xbf"
      "bom",
      "caf\xc3\xa9",
      "日本語",
      "\xff\xfe bad",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // Each text is tried as the whole document, as key and value of a map, and as an item of a
    // list and of a nested list, since what a plain scalar may hold depends on where it stands.
    expectRoundTrip(Value(text));
    expectRoundTrip(M({{text, Value(text)}}));
    expectRoundTrip(L({Value(text), L({Value(text)})}));
  }
  const double floats[] = {1.0,
                           -0.0,
                           0.0,
                           1e21,
                           1e-7,
                           5e-324,
                           0.1,
                           -2.5e300,
                           123456789012345680.0,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (double f : floats) {
    SCOPED_TRACE(f);
    expectRoundTrip(Value(f));
    // A Float key is not text, so this map must come back as an AnyMap.
    expectRoundTrip(A({{Value(f), Value(f)}}));
  }
  // The smallest Int is spelled as a subtraction because 9223372036854775808 does not fit a signed
  // 64-bit literal. The map with keys 3 and "3" needs the text key to be quoted, or the two would
  // read back as duplicates.
  const Value others[] = {
      Value(),
      Value(true),
      Value(std::int64_t{-9223372036854775807 - 1}),
      Value(std::uint64_t{18446744073709551615u}),
      B("hello"),
      B(""),
      B(std::string("\0\xff", 2)),
      timeAt(1577880000, 0, 0, "UTC"),
      timeAt(1577880000, 500000000, 3600, ""),
      L({}),
      M({}),
      L({L({}), M({}), L({L({1, 2}), M({{"a", L({})}})})}),
      M({{"a", M({{"b", M({{"c", L({M({{"d", 1}, {"e", 2}})})}})}})}}),
      A({{Value(), 1}, {Value(true), 2}, {Value(3), 3}, {Value("3"), 4}, {Value(2.5), 5}}),
      M({{std::string(1500, 'k'), 1}, {"short", 2}}),  // longer than an implicit key may be
      A({{timeAt(0, 0, 0, "UTC"), 1}, {B("k"), 2}}),
  };
  for (const Value& v : others) {
    SCOPED_TRACE(testing::Describe(v));
    expectRoundTrip(v);
  }
}

// Generated values: text from code points of every class (breaks, controls, indicators,
// quotes, non-characters, astral planes) and fragments readers resolve, numbers at their
// edges, every kind, nested.
class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  // At depth 0 only cases 0 to 8 can be drawn, all of them scalars, which ends the recursion.
  // Above that, 9 gives a list, 10 a Map and 11 an AnyMap, so value(3) nests at most three
  // containers. Text has two cases and so comes up twice as often as another scalar kind.
  Value value(int depth) {
    switch (pick(depth > 0 ? 12 : 9)) {
      case 0:
        return Value();
      case 1:
        return Value(pick(2) == 1);
      case 2:
        // Both draws are widened before the subtraction, so the result runs from -999 to
        // 4294967295 without wrapping.
        return Value(std::int64_t(rng_()) - std::int64_t(rng_() % 1000));
      case 3:
        // The top bit is set about half the time. Those values exceed the Int range and stay Uint;
        // the others fit in 32 bits and are expected back as Int.
        return Value(std::uint64_t(rng_()) | (std::uint64_t(pick(2)) << 63));
      case 4:
        return Value(floatValue());
      case 5:
      case 6:
        return Value(text());
      case 7:
        return B(text());
      case 8:
        // The bound falls a few days before the year 10000, so the year keeps four digits even at
        // the largest offset. Offsets are half-hour steps: a draw of 0 gives -24 * 1800 = -43200
        // seconds and 48 gives 43200, twelve hours either way.
        return timeAt(std::int64_t(rng_() % 253402000000u), std::int32_t(rng_() % 1000000000),
                      std::int32_t(pick(49) - 24) * 1800, pick(2) ? "" : "UTC");
      case 9: {
        Value list = Value::NewList();
        // The length is drawn once, when the loop starts, and is 0 to 4.
        for (std::size_t n = pick(5); n > 0; --n) list.asList().push_back(value(depth - 1));
        return list;
      }
      case 10: {
        Value map = Value::NewMap();
        for (std::size_t n = pick(5); n > 0; --n) map.asMap().set(text(), value(depth - 1));
        return map;
      }
      default: {
        Value map = Value::NewAnyMap();
        for (std::size_t n = pick(5); n > 0; --n) {
          // Depth 0 keeps keys scalar.
          Value key = value(0);
          if (key.isFloat() && std::isnan(key.asFloat())) continue;  // matches nothing
          map.asAnyMap().set(key, value(depth - 1));
        }
        return map;
      }
    }
  }

 private:
  // `n` must not be zero. Each draw advances the shared rng_, so adding or removing one changes
  // the values generated after it.
  std::size_t pick(std::size_t n) { return rng_() % n; }

  double floatValue() {
    const double specials[] = {0.0, -0.0,   1.0,      -1.0,      1e21,        1e-7,
                               0.1, 5e-324, HUGE_VAL, -HUGE_VAL, std::nan("")};
    // About a third of the results are special values, a third are raw bit patterns and a third
    // are whole numbers from -50000 to 49999.
    if (pick(3) == 0) return specials[pick(std::size(specials))];
    std::uint64_t bits = (std::uint64_t(rng_()) << 32) | rng_();
    double f;
    // Copies the bits unchanged, so subnormals, infinities and NaNs can come up too.
    std::memcpy(&f, &bits, sizeof f);
    return pick(2) ? f : double(std::int64_t(rng_() % 100000) - 50000);
  }

  std::string text() {
    static const char* fragments[] = {
        "<<",  "=",   "~",   "y",   "n",  "no",   "Off", "null", "0",   "0o7",        "017",
        "0x1", "1_0", "1:2", "1e5", ".5", ".inf", "-",   "---",  "...", ": ",         " #",
        "#",   "? ",  "!",   "&",   "*",  "|",    ">",   "%",    "@",   "`",          "'",
        "\"",  "\\",  ",",   "[",   "]",  "{",    "}",   " ",    "\t",  "2020-01-01", "true"};
    static const std::int32_t points[] = {'\r',   '\n',    0,       1,       0x1B,    0x7F,
                                          0x80,   0x85,    0x9F,    0xA0,    0xE9,    0x2028,
                                          0x2029, 0x3000,  0xFEFF,  0xFDD0,  0xFFFD,  0xFFFE,
                                          0xFFFF, 0x10000, 0x1F600, 0x1FFFE, 0x10FFFF};
    std::string out;
    // Joins up to five pieces with nothing between them, so indicators land at the start, middle
    // or end of a text and neighbours can form new ones, such as `-` followed by a space.
    for (std::size_t n = pick(6); n > 0; --n) {
      switch (pick(4)) {
        case 0:
          out += fragments[pick(std::size(fragments))];
          break;
        case 1:
          AppendRune(out, points[pick(std::size(points))]);
          break;
        case 2:
          out.push_back(char('a' + pick(26)));
          break;
        default:
          // One time in twenty this adds a single byte from 0x80 to 0xFF, which is not a complete
          // sequence by itself. Otherwise it adds a code point from 0x20 to 0x7F, DEL included.
          if (pick(20) == 0)
            out.push_back(char(0x80 + pick(0x80)));  // invalid UTF-8
          else
            AppendRune(out, std::int32_t(0x20 + pick(0x60)));
      }
    }
    return out;
  }

  std::mt19937 rng_;
};

TEST(YAMLRoundTrip, GeneratedValues) {
  // The fixed seed makes a run repeatable, so the index in the trace leads back to the same value
  // as long as the generator's draws are unchanged.
  Generator gen(20261221);
  for (int i = 0; i < 3000; ++i) {
    const Value v = gen.value(3);
    SCOPED_TRACE(i);
    expectRoundTrip(v);
    // Needed because a failed check inside expectRoundTrip does not end this loop.
    if (::testing::Test::HasFailure()) break;  // one picture of the first failure is enough
  }
}

}  // namespace
}  // namespace tavlo
