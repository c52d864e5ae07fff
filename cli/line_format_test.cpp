/*
 * Checks the line-per-leaf form in both directions: values are written with WriteLeafLines, read
 * back with ReadLeafLines and compared in order with what went in. Expected texts pin the written
 * form for chosen cases, and values generated from a fixed seed cover combinations that no table
 * lists. Most input comes from `parsed`, so those tests also lean on the notation parser. KeysOf
 * is checked separately at the end.
 */
#include "cli/line_format.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tavlo/output_sink.hpp"
#include "value/containers.hpp"
#include "value/print.hpp"
#include "value/time.hpp"

namespace tavlo::cli {
namespace {

// The sink gets -1 instead of an open descriptor, and the text is taken from its buffer.
std::string leafLines(const Value& v, KeyOrder order = KeyOrder::Entered) {
  OutputSink sink(-1);
  WriteLeafLines(sink, v, order);
  return sink.buffer();
}

// EXPECT does not end the test, so after a read error the caller still goes on to compare whatever
// value came back; the lines are printed with the failure.
Value readBack(const std::string& lines) {
  StepResult read = ReadLeafLines(lines, ParseOptions{});
  EXPECT_EQ(read.error, "") << lines;
  return read.value;
}

Value parsed(std::string_view notation) {
  ParseOptions options;
  // The cases write maps without outer braces, as in `b: 1, a: 2`, and rely on detection to get a
  // map from them.
  options.EnableObjectDetection = true;
  UnmarshalResult r = Unmarshal(notation, options);
  EXPECT_FALSE(r.error) << r.error.Pretty();
  return r.value;
}

TEST(LeafLines, OneLinePerLeafWithItsPath) {
  struct Case {
    const char* notation;
    const char* lines;
  };
  const Case cases[] = {
      {"items: [{name: pen, tags: [a, b]}], n: 1",
       "items[0].name: pen\nitems[0].tags[0]: a\nitems[0].tags[1]: b\nn: 1\n"},
      {"a: {}, b: [], c: [[], {}]", "a: {}\nb: []\nc[0]: []\nc[1]: {}\n"},
      {"t: 2024-05-01T10:00:00+02:00, b: %aGk=", "t: 2024-05-01T10:00:00+02:00\nb: %aGk=\n"},
      {R"(s: "x, y", u: "undefined", f: "@x", n: "12", c: "// no")",
       "s: \"x, y\"\nu: \"undefined\"\nf: \"@x\"\nn: \"12\"\nc: \"// no\"\n"},
      {R"("a.b": 1, "c d": 2, "[e]": 3)", "a\\u002eb: 1\nc d: 2\n\\u005be\\u005d: 3\n"},
      // Keys a path cannot hold: the rest of the value on the line, as notation.
      {R"(x: {" y": [1, 2]}, "": 3)", "x{\" y\": [1, 2]}\n\"\": 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notation);
    const Value v = parsed(c.notation);
    EXPECT_EQ(leafLines(v), c.lines);
    // Matching text is not enough: the lines must also give back the same value with its members
    // in the same order.
    EXPECT_TRUE(SameValueInOrder(readBack(c.lines), v));
  }
  // A leaf alone has no path.
  EXPECT_EQ(leafLines(Value("x")), "x\n");
  EXPECT_EQ(leafLines(Value::NewList()), "[]\n");
  EXPECT_EQ(leafLines(parsed("b: 1, a: 2"), KeyOrder::Sorted), "a: 2\nb: 1\n");
}

// Any subset of the lines, in order, rebuilds the leaves it holds; an error names its line.
TEST(LeafLines, SubsetsAndErrors) {
  const std::string all = leafLines(parsed("a: {x: 1, y: [1, 2]}, b: q"));
  // The line for `a.y[0]` is left out, so index 0 is filled with nil and the 2 stays at index 1.
  // The carriage return, the empty line and the line of spaces add nothing.
  EXPECT_EQ(ToString(readBack("a.y[1]: 2\r\n\n  \nb: q\n")), "map[a:map[y:[<nil> 2]] b:q]");
  EXPECT_TRUE(SameValueInOrder(readBack(all), parsed("a: {x: 1, y: [1, 2]}, b: q")));
  const StepResult bad = ReadLeafLines("a: 1\nb: [\n", ParseOptions{});
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(bad.error.rfind("line 2: ", 0), 0u) << bad.error;
  // 1e400 is beyond the largest double, about 1.8e308, and must be an error, not infinity.
  const StepResult wide = ReadLeafLines("a: 1e400\n", ParseOptions{});
  EXPECT_NE(wide.error.find("Number out of range"), std::string::npos) << wide.error;
  // Keys stay text, files are never included.
  EXPECT_EQ(ToString(readBack("null.true[0]: @/etc/hostname\n")),
            "map[null:map[true:[@/etc/hostname]]]");
}

// Generated values with keys and texts over every ASCII character and more read back as they
// were written.
TEST(LeafLines, GeneratedValuesReadBack) {
  // The fixed seed makes a failing round come up again on the next run of the same build.
  std::mt19937 random(20270104);
  const std::vector<std::string> pieces = {
      "a",    "Z",   "0",  "12", "-1", "1e400", "é",         "✓",    " ",    "  ",
      "\n",   "\t",  "\"", "\\", "//", "#",     "@",         "%",    "{",    "}",
      "[",    "]",   ",",  ":",  ".",  "^",     "undefined", "null", "true", "2024-05-01T10:00:00Z",
      "\x7f", "\x01"};
  auto text = [&](std::size_t most) {
    std::string s;
    const std::size_t n = random() % (most + 1);
    for (std::size_t i = 0; i < n; ++i) s += pieces[random() % pieces.size()];
    return s;
  };
  auto printable = [&](std::size_t most) {
    std::string s = text(most);
    // Adds each character from space to `~` with a chance of 1 in 16, about six of the 95 on
    // average, after the random pieces.
    for (char c = ' '; c < 0x7f; ++c)
      if (random() % 16 == 0) s.push_back(c);
    return s;
  };
  // A std::function, because the lambda has to call itself by name. At depth 0 the choice is
  // limited to cases 0 to 7, the scalars, which ends the recursion; above that, 2 of 11 choices
  // give a map and 1 gives a list.
  std::function<Value(int)> make = [&](int depth) -> Value {
    switch (random() % (depth > 0 ? 11 : 8)) {
      case 0:
        return Value();
      case 1:
        return Value(random() % 2 == 0);
      case 2:
        // Ranges from -1073741824 to 3221225471, so both signs and numbers wider than 32 bits
        // occur.
        return Value(std::int64_t(random()) - (1 << 30));
      case 3:
        // The five largest unsigned 64-bit numbers, none of which fits a signed 64-bit integer.
        return Value(std::uint64_t(18446744073709551615u) - random() % 5);
      case 4:
        return Value(double(random()) / 7.0 + 0.5);
      case 5:
        return Value(std::string_view(printable(4)));
      case 6:
        return Value::FromTime(*ParseRFC3339("2024-05-01T10:00:00.25-03:30"));
      case 7:
        return Value::FromBytes(text(3));
      case 8:
      case 9: {
        Value m = Value::NewMap();
        const std::size_t n = random() % 4;
        for (std::size_t i = 0; i < n; ++i) m.asMap().set(printable(3), make(depth - 1));
        return m;
      }
      default: {
        Value l = Value::NewList();
        const std::size_t n = random() % 4;
        for (std::size_t i = 0; i < n; ++i) l.asList().push_back(make(depth - 1));
        return l;
      }
    }
  };
  for (int round = 0; round < 400; ++round) {
    Value v = Value::NewMap();
    // Starting at depth 4 allows up to four containers nested inside the outer map.
    for (int i = 0; i < 3; ++i) v.asMap().set(printable(3), make(4));
    const std::string lines = leafLines(v);
    const StepResult read = ReadLeafLines(lines, ParseOptions{});
    ASSERT_EQ(read.error, "") << lines;
    ASSERT_TRUE(SameValueInOrder(read.value, v)) << lines << "\nread back as\n"
                                                 << ToString(read.value);
  }
}

TEST(KeysOf, InOrderSortedAndIndexes) {
  const Value v = parsed("b: 1, a: 2");
  EXPECT_EQ(ToString(*KeysOf(v, false)), "[b a]");
  EXPECT_EQ(ToString(*KeysOf(v, true)), "[a b]");
  EXPECT_EQ(ToString(*KeysOf(parsed("[x, y]"), false)), "[0 1]");
  EXPECT_FALSE(KeysOf(Value(1), false));
}

}  // namespace
}  // namespace tavlo::cli
