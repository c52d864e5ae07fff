#include "tavlo/render.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tavlo/document.hpp"
#include "tavlo/testing/test_builders.hpp"
#include "value/limits.hpp"

namespace tavlo {
namespace {

using testing::A;
using testing::B;
using testing::L;
using testing::M;

Value noonUTC() {
  Time t;
  t.seconds = 1577880000;  // 2020-01-01T12:00:00Z
  t.zone = "UTC";
  return Value::FromTime(t);
}

struct CLICase {
  Value input;
  std::string want;
};

TEST(MarshalCLI, RendersOneLineNotation) {
  const CLICase cases[] = {
      {true, "true"},
      {Value(), "null"},
      {M({}), "{}"},
      {L({}), "[]"},
      {M({{"foo", "bar"}}), "foo: bar"},
      {M({{"bool", false}, {"empty", Value()}, {"foo", "bar"}, {"hello", "world"}, {"num", 1}}),
       "bool: false, empty: null, foo: bar, hello: world, num: 1"},
      {M({{"foo", M({{"bar", 1}})}}), "foo.bar: 1"},
      {M({{"foo", M({{"bar", 1}, {"baz", 2}})}}), "foo{bar: 1, baz: 2}"},
      {M({{"foo", L({L({1, 2, 3})})}}), "foo: [[1, 2, 3]]"},
      {M({{"tags", L({M({{"id", "tag1"}, {"count", M({{"clicks", 15}, {"sales", 3}})}}),
                      M({{"id", "tag2"}, {"count", M({{"clicks", 7}, {"sales", 4}})}})})}}),
       "tags: [{count{clicks: 15, sales: 3}, id: tag1}, {count{clicks: 7, sales: 4}, id: tag2}]"},
      {M({{"null", "null"}, {"bool", "true"}, {"num", "1234"}, {"str", "hello"}}),
       R"(bool: "true", "null": "null", num: "1234", str: hello)"},
      {M({{"long", std::string(75, 'x')}, {"multi", "a\nb"}}), "long: @file, multi: @file"},
      {M({{"fifty", std::string(50, 'x')}}), "fifty: " + std::string(50, 'x')},
      {M({{"a.b", 1}}), R"("a.b": 1)"},
      {M({{"v", "a,b"}}), R"(v: "a,b")"},
      {A({{Value(1), "one"}, {Value("2"), "two"}}), R"(1: one, "2": two)"},
      {M({{" spaced ", "@file"}, {"pct", "%not-really-base64"}}),
       R"(" spaced ": "@file", pct: "%not-really-base64")"},
      // Values may hold `.`, `:` and `^` unquoted; keys may not.
      {M({{"url", "a.b:c^d"}, {"k^", 1}}), R"("k^": 1, url: a.b:c^d)"},
      {M({{"u", "undefined"}, {"c", "x // y"}, {"t", "2020-01-01T12:00:00Z"}}),
       R"(c: "x // y", t: "2020-01-01T12:00:00Z", u: "undefined")"},
      {M({{"html", "<a&b>"}}), R"(html: <a&b>)"},
      // A lone string with `:` or `^` would be read as a property; under a key it is not.
      {"a: b", R"("a: b")"},
      {"x^y", R"("x^y")"},
      {L({"a: b"}), "[a: b]"},
      {M({{"q", "say \"hi\"\t<b>"}}), R"(q: "say \"hi\"\t\u003cb\u003e")"},
      // Forms that would not read back as written: a single-entry map inside a list (it
      // would read as the string "a: 1"), an empty map after a key without a colon, and a
      // coercible or empty key after a dot (the quotes would be lost).
      {L({M({{"a", 1}}), M({{"a", 1}, {"b", 2}})}), "[{a: 1}, {a: 1, b: 2}]"},
      {M({{"x", L({M({{"a", M({{"b", 1}})}})})}}), "x: [{a.b: 1}]"},
      {M({{"empty", M({})}, {"n", 1}}), "empty: {}, n: 1"},
      {M({{"outer", M({{"inner", M({})}})}}), "outer.inner: {}"},
      {M({{"outer", M({{"1", "x"}})}}), R"(outer{"1": x})"},
      {M({{"outer", M({{"", "x"}})}}), R"(outer{"": x})"},
      {M({{"outer", A({{Value(1), "x"}})}}), "outer.1: x"},
      {M({{"outer", M({{"a.b", "x"}})}}), R"(outer."a.b": x)"},
      {M({{"1foo", M({{"bar", M({{"baz", 1}})}})}}), R"("1foo"{bar.baz: 1})"},
      {M({{"f", 1.0}, {"g", 1.5}, {"h", 1e6}, {"i", 1234567.0}, {"j", 1e21}, {"k", 0.00001}}),
       "f: 1, g: 1.5, h: 1e+06, i: 1.234567e+06, j: 1e+21, k: 1e-05"},
      {M({{"t", noonUTC()}, {"b", B("hello")}, {"e", B("")}}),
       "b: [104 101 108 108 111], e: [], t: 2020-01-01 12:00:00 +0000 UTC"},
      {M({{"u", Value(std::uint64_t{18446744073709551615u})}, {"n", -7}}),
       "n: -7, u: 18446744073709551615"},
  };
  for (const CLICase& c : cases) EXPECT_EQ(MarshalCLI(c.input), c.want) << c.want;
}

// What MarshalCLI prints, parsed back with object detection, is the same map: for awkward
// keys and values, alone and all together, at the top and nested.
TEST(MarshalCLI, ParsesBackIntoTheSameMap) {
  const std::pair<std::string_view, Value> awkward[] = {
      {"a.b", 1},
      {"a,b", "x]y"},
      {"prefix", "@file"},
      {"data", "%wg=="},
      {"comment", "// hello"},
      {"space", "  keep  "},
      {"undefined", "undefined"},
      {"midslash", "foo//bar"},
      {"", ""},
      {"null", "null"},
      {"1", "-2"},
      {"true", "false"},
      {"q\"uote", "back\\slash"},
      {"colon:key", "colon: value"},
      {"caret^", "^"},
      {"{brace}", "[bracket]"},
      {"tab\tkey", "line\rreturn\ttab"},
      {"date", "2020-01-01T12:00:00Z"},
      {"ünï", "çödé ✓"},
      {"html", "<a & b>"},
      {"dots", "a.b.c"},
      {"lead", " x"},
      {"pct", "%"},
      {"at", "@"},
      {"num", 42},
      {"2x", M({{"chained", M({{"deeper", 1}})}})},
      {"neg", -7},
      {"frac", 2.5},
      {"list", L({"a,b", "", "x", L({})})},
      {"map", M({{"x.y", "z"}, {"w", Value()}})},
      {"empty", M({})},
      {"flag", true},
      {"nothing", Value()},
      // Control characters, NUL first: no command-line argument can hold a NUL.
      {"nul", std::string_view("a\0b", 3)},
      {std::string_view("k\0ey", 4), "v"},
      {"ctl", "\x01\x1f\x7f"},
      {"\x01", 1},
      {"esc", "\x1b[0m"},
      {"bell\a", "\a"},
  };
  ParseOptions options;
  options.EnableObjectDetection = true;
  const auto roundTrip = [&](const Value& input) {
    const std::string text = MarshalCLI(input);
    for (const char c : text)
      EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "raw control character in " << text;
    auto [back, err] = Unmarshal(text, options);
    ASSERT_FALSE(err) << text << "\n" << err.Pretty();
    EXPECT_TRUE(SameValue(back, input)) << text << "\nread back as " << MarshalCLI(back);
  };
  Value all = Value::NewMap();
  for (const Value& alone : {Value("a: b"), Value("x ^ y"), Value("http://host"), Value("plain")})
    roundTrip(alone);
  for (const auto& [key, value] : awkward) {
    SCOPED_TRACE(key);
    roundTrip(M({{key, value}, {"other", 1}}));
    roundTrip(M({{"outer", M({{key, value}})}}));
    all.asMap().set(key, value);
  }
  roundTrip(all);
  roundTrip(M({{"nested", all}, {"in", L({all, all})}}));
}

// Keys of other kinds print in a form that reads back as the same kind and value, even when
// their printed text holds path syntax (`2.5`, the colons of a time).
TEST(MarshalCLI, KeysOfOtherKindsParseBack) {
  const Value keys[] = {2.5, -0.5, 1e-7, 1e21, 1.5e300, std::int64_t{-3}, true, Value(), noonUTC()};
  ParseOptions options;
  options.EnableObjectDetection = true;
  for (const Value& key : keys) {
    for (const Value& input : {A({{key, "x"}}), A({{key, "x"}, {"s", 1}}),
                               M({{"m", A({{key, L({1})}})}}), L({A({{key, 1}, {1.25, 2}})})}) {
      const std::string text = MarshalCLI(input);
      auto [back, err] = Unmarshal(text, options);
      ASSERT_FALSE(err) << text << "\n" << err.Pretty();
      EXPECT_TRUE(SameValue(back, input)) << text << "\nread back as " << MarshalCLI(back);
    }
  }
}

TEST(MarshalPretty, IndentsOneItemPerLine) {
  Value nested = A({{Value("b"), A({{Value("c"), true}, {Value("d"), false}})}});
  Value input = M({{"foo", 1}, {"bar", L({2, 3})}, {"baz", M({{"a", nested}})}});
  EXPECT_EQ(MarshalPretty(input),
            "{\n"
            "  bar: [\n"
            "    2\n"
            "    3\n"
            "  ]\n"
            "  baz.a.b{\n"
            "    c: true\n"
            "    d: false\n"
            "  }\n"
            "  foo: 1\n"
            "}");
  EXPECT_EQ(MarshalPretty(M({{"a", 1}})), "a: 1");
  EXPECT_EQ(MarshalPretty(M({})), "{\n  \n}");
  // No `@file` placeholder in the indented preset.
  EXPECT_EQ(MarshalPretty(L({"a\nb"})), "[\n  \"a\\nb\"\n]");
}

TEST(MarshalOptions, IndentAndSeparator) {
  const MarshalOptions pretty{"\t", " ", false};
  EXPECT_EQ(pretty.GetIndent(0), "");
  EXPECT_EQ(pretty.GetIndent(3), "\t\t\t");
  EXPECT_EQ(pretty.GetSeparator(2), "\n\t\t");
  const MarshalOptions oneLine{"", "  ", false};
  EXPECT_EQ(oneLine.GetSeparator(5), ",  ");
  EXPECT_EQ(Marshal(M({{"a", 1}, {"b", L({1, 2})}}), oneLine), "{a:  1,  b:  [1,  2]}");
}

TEST(Quoting, KeysAndValuesFollowTheirOwnRules) {
  struct Case {
    std::string_view text;
    bool key, value;
  };
  const Case cases[] = {
      {"", true, true},       {"plain", false, false},
      {"null", true, true},   {"true", true, true},
      {"false", true, true},  {"-x", true, true},
      {"+1", true, true},     {".5", true, true},
      {"9lives", true, true}, {"undefined", false, true},
      {" lead", true, true},  {"trail\u00a0", true, true},
      {"a//b", true, true},   {"a.b", true, false},
      {"a:b", true, false},   {"a^b", true, false},
      {"@x", false, true},    {"%x", false, true},
      {"a\nb", true, true},   {"a\tb", true, true},
      {"a\rb", true, true},   {std::string_view("a\0b", 3), true, true},
      {"\x1f", true, true},   {"a\x7f", false, false},
      {"x]", true, true},     {"a\\b", true, true},
      {"a/b", false, false},  {"naïve", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shouldQuoteKey(c.text), c.key) << c.text;
    EXPECT_EQ(shouldQuoteStringValue(c.text), c.value) << c.text;
  }
  // Keys print as the renderer writes them in maps, so they read back as their kinds.
  EXPECT_EQ(renderMapKey(Value(1)), "1");
  EXPECT_EQ(renderMapKey(Value("1")), "\"1\"");
  EXPECT_EQ(renderMapKey(Value(2.5)), "2\\.5");
  EXPECT_EQ(renderMapKey(Value()), "null");
  Value anyKeys = Value::NewAnyMap();
  anyKeys.asAnyMap().set(Value(2.5), Value(1));
  EXPECT_EQ(MarshalCLI(anyKeys), renderMapKey(Value(2.5)) + ": 1");
  EXPECT_EQ(renderStringKey("ok"), "ok");
}

// A replacement encoder that always fails, installed for one test.
class FailingEncoder : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = marshalString;
    marshalString = [](std::string_view) -> std::expected<std::string, std::string> {
      return std::unexpected("encoder unavailable");
    };
  }
  void TearDown() override { marshalString = saved_; }
  StringEncoder saved_ = nullptr;
};

TEST_F(FailingEncoder, FallsBackToBackslashEscapes) {
  EXPECT_EQ(quoteString("bad\xff"), "\"bad\uFFFD\"");
  // A run of invalid bytes collapses to one replacement character.
  EXPECT_EQ(quoteString("a\xff\xfe"
                        "b\x80"),
            "\"a\uFFFDb\uFFFD\"");
  EXPECT_EQ(quoteString("\"\\\a\b\f\n\r\t\v"), R"("\"\\\a\b\f\n\r\t\v")");
  EXPECT_EQ(quoteString(std::string_view("\x01\x7f", 2)), R"("\x01\x7f")");
  EXPECT_EQ(quoteString("<é>\u00a0\u200b\U000E0001"), "\"<é>\\u00a0\\u200b\\U000e0001\"");
  EXPECT_EQ(MarshalCLI(M({{"k", "a,b"}})), R"(k: "a,b")");
}

TEST(Marshal, StopsAtTheNestingLimit) {
  Value root = L({});
  Value inner = root;
  for (std::size_t i = 0; i < kMaxNestingDepth + 10; ++i) {
    Value next = L({});
    inner.asList().push_back(next);
    inner = next;
  }
  const std::string out = MarshalCLI(root);
  EXPECT_NE(out.find("..."), std::string::npos);
  EXPECT_EQ(out.substr(0, 3), "[[[");

  // As deep as the limit, everything is rendered; one level more is cut.
  Value atLimit = Value(1);
  for (std::size_t i = 0; i < kMaxNestingDepth; ++i) atLimit = L({atLimit});
  EXPECT_EQ(MarshalCLI(atLimit),
            std::string(kMaxNestingDepth, '[') + "1" + std::string(kMaxNestingDepth, ']'));
  EXPECT_EQ(MarshalCLI(L({atLimit})),
            std::string(kMaxNestingDepth, '[') + "..." + std::string(kMaxNestingDepth, ']'));

  // A list that holds itself renders without running away.
  Value self = L({1});
  self.asList().push_back(self);
  EXPECT_NE(MarshalCLI(self).find("..."), std::string::npos);
  self.asList().clear();  // break the cycle so the list is freed
}

}  // namespace
}  // namespace tavlo
