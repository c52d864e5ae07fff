/*
 * Checks the interpreter through expressions that are parsed and run against small pieces of data.
 * Most checks are table rows: ok, fails and typeFails build a RunCase, and expectRun parses it,
 * runs it and compares either the value or the complete error. Each parameterized suite covers one
 * family of operators and shares that path. The plain tests at the end handle what a row cannot
 * express: object identity, absent trees, mixed options, threads and the nesting limit.
 */
#include "kesso/interpreter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "kesso/internal/conversions.hpp"
#include "kesso/parser.hpp"
#include "kesso/testing/test_support.hpp"
#include "value/limits.hpp"
#include "value/print.hpp"

namespace kesso {
namespace {

using tavlo::FuncType;
using tavlo::Value;
using testing::J;
using testing::Lazy;
using testing::With;

// With neither mode on, a missing name reads as null; strict turns it into an error and unquoted
// into its own text. Rows that leave out the options use kNone.
const InterpreterOptions kNone;
const InterpreterOptions kStrict{StrictMode};
const InterpreterOptions kUnquoted{UnquotedStrings};

// One table row. An empty error text marks a row that must succeed, so expected counts there,
// while offset, length and kind count only when an error text is given.
struct RunCase {
  std::string expression;
  Value data;
  InterpreterOptions options;
  Value expected;     // the result, when no error is expected
  std::string error;  // the expected message, or empty
  int offset = 0;
  int length = 0;
  ErrorKind kind = ErrorKind::Other;
};

RunCase ok(std::string expression, Value data, Value expected, InterpreterOptions options = kNone) {
  return {
      std::move(expression), std::move(data), std::move(options), std::move(expected), "", 0, 0};
}

// The expected value stays null, and kind keeps its default of ErrorKind::Other. Rows for wrong
// types go through typeFails instead, since expectRun compares the kind as well.
RunCase fails(std::string expression, Value data, std::string error, int offset, int length,
              InterpreterOptions options = kNone) {
  return {std::move(expression),
          std::move(data),
          std::move(options),
          Value(),
          std::move(error),
          offset,
          length};
}

// Fails because a value has the wrong type for what is done with it.
RunCase typeFails(std::string expression, Value data, std::string error, int offset, int length,
                  InterpreterOptions options = kNone) {
  RunCase c = fails(std::move(expression), std::move(data), std::move(error), offset, length,
                    std::move(options));
  c.kind = ErrorKind::Type;
  return c;
}

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of RunCase. It makes a failing row show its expression.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.expression; }

// Runs one row. The ASSERT macros leave this function alone, not the calling test, so code placed
// after a call to it would still run.
void expectRun(const RunCase& c) {
  auto [ast, parseErr] = Parse(c.expression);
  ASSERT_FALSE(parseErr) << c.expression << ": " << parseErr.Message();
  const Interpreter interp = NewInterpreter(ast, c.options);
  auto [value, err] = interp.Run(c.data);
  if (c.error.empty()) {
    ASSERT_FALSE(err) << c.expression << ": " << err.Message();
    // The failure message names the kinds beside the texts, because values of different kinds,
    // such as an integer and an equal float, can print alike.
    EXPECT_TRUE(tavlo::SameValue(value, c.expected))
        << c.expression << ": got " << tavlo::KindName(value.kind()) << " "
        << tavlo::ToString(value) << ", want " << tavlo::KindName(c.expected.kind()) << " "
        << tavlo::ToString(c.expected);
    // Leaves before the error checks, which would fail for a successful run.
    return;
  }
  ASSERT_TRUE(err) << c.expression << " gave " << tavlo::ToString(value);
  // Run promises a null value beside an error, so this holds for every failing row.
  EXPECT_TRUE(value.isNull());
  EXPECT_EQ(err.Message(), c.error) << c.expression;
  EXPECT_EQ(err.Offset(), c.offset) << c.expression;
  EXPECT_EQ(err.Length(), c.length) << c.expression;
  // Compares the kind separately from the message: a negative number for an unsigned parameter
  // reads like a type error but is ErrorKind::Other.
  EXPECT_EQ(err.Kind(), c.kind) << c.expression;
}

class Names : public ::testing::TestWithParam<RunCase> {};
TEST_P(Names, Run) { expectRun(GetParam()); }

// In `x == true` the word true is itself a name. It is missing from the data, so it reads as null,
// or as the text "true" in unquoted mode, and neither equals the Bool. The length rows show the
// built-in name applying to text and lists, while a map gives its own entry of that name, and a
// byte value gives null. `items.name` gives null because a select does not reach into the items of
// a list.
INSTANTIATE_TEST_SUITE_P(
    Interpreter, Names,
    ::testing::Values(
        ok("foo", J("{}"), Value()),
        fails("foo", J("{}"), "cannot get foo from map[]", 0, 3, kStrict),
        // Not a type error, whatever the data's text says.
        fails("foo", J(R"({"a": "f is not a function"})"),
              "cannot get foo from map[a:f is not a function]", 0, 3, kStrict),
        ok("foo", J("{}"), Value("foo"), kUnquoted),
        ok("a.b", J(R"({"a": {}})"), Value(), kUnquoted),
        ok("a.b", J(R"({"a": {"b": 2}})"), Value(2)),
        ok("a.b.c", J(R"({"a": {"b": {"c": "x"}}})"), Value("x")),
        fails("a.b", J(R"({"a": {}})"), "cannot get b from map[]", 2, 1, kStrict),
        ok("n", J(R"({"n": null})"), Value(), kStrict),  // present with null
        ok("x == true", J(R"({"x": true})"), Value(false)),
        ok("x == true", J(R"({"x": true})"), Value(false), kUnquoted),
        ok("length", Value("héllo"), Value(5)),
        ok("items.length", J(R"({"items": [1, 2, 3]})"), Value(3)),
        ok("length", J(R"({"length": 7})"), Value(7)), ok("length", J("[]"), Value(0)),
        ok("b.length", With(J("{}"), "b", Value::FromBytes("hi")), Value()),
        ok("name.upper", J(R"({"name": "Ab"})"), Value("AB")),
        ok("name.lower", J(R"({"name": "ÀÉÎ Straße"})"), Value("àéî straße")),
        ok("name.upper", J(R"({"name": "àéî ß ǆ"})"), Value("ÀÉÎ ß Ǆ")),  // simple mapping only
        ok("upper", J(R"({"upper": 1})"), Value(1)), ok("@", J("[1]"), J("[1]")),
        ok("@", Value(5), Value(5)), ok("m.@", J(R"({"m": {"@": 1}})"), J(R"({"@": 1})")),
        ok(
            "k",
            [] {
              // Holds a string key beside an integer key, so the lookup of k has to find the entry
              // by its string form among mixed keys.
              Value m = Value::NewAnyMap();
              m.asAnyMap().set(Value("k"), Value(1));
              m.asAnyMap().set(Value(1), Value(2));
              return m;
            }(),
            Value(1)),
        ok("items.name", J(R"({"items": [{"name": "a"}]})"), Value()),
        fails("items.name", J(R"({"items": [{"name": "a"}]})"),
              "cannot get name from [map[name:a]]", 6, 4, kStrict),
        // Missing names after a dot never read as text.
        ok("a.zz", J(R"({"a": {}})"), Value(), kUnquoted), ok("zz.a", J("{}"), Value(), kUnquoted),
        ok("@ startsWith a", Value("a"), Value(true), kUnquoted)));

class Arithmetic : public ::testing::TestWithParam<RunCase> {};
TEST_P(Arithmetic, Run) { expectRun(GetParam()); }

// The messages locate type and division errors at the operator: in `x + 1` that is offset 2,
// length 1. For the remainder, -7 % 0.5 fails because 0.5 is cut to 0, and 7.9 % -2 is 7 % -2 = 1.
// The value 1e300 saturates at 2^63 - 1, which 7 divides evenly. Joining with text shows the
// difference between the kinds: the Float 1000000.0 prints as 1e+06 and the Int in full. With
// unquoted names, `x + 1` becomes a text join giving "x1".
INSTANTIATE_TEST_SUITE_P(
    Interpreter, Arithmetic,
    ::testing::Values(ok("a + b", J(R"({"a": 1, "b": 2})"), Value(3)),
                      ok("a - b * 2", J(R"({"a": 1, "b": 2})"), Value(-3)),
                      ok("a / b", J(R"({"a": 1, "b": 2})"), Value(0.5)),
                      ok("a ^ b", J(R"({"a": 3, "b": 2})"), Value(9)),
                      ok("\"s\" + a", J(R"({"a": 1})"), Value("s1")),
                      ok("a + \"s\"", J(R"({"a": 1})"), Value("1s")),
                      ok("\"s\" + a", J(R"({"a": 1000000.0})"), Value("s1e+06")),
                      ok("\"s\" + a", J(R"({"a": 1000000})"), Value("s1000000")),
                      ok("\"s\" + a", J(R"({"a": [1, "x"]})"), Value("s[1 x]")),
                      ok("b + \"!\"", With(J("{}"), "b", Value::FromBytes("hi")), Value("hi!")),
                      typeFails("x + 1", J("{}"),
                                "cannot operate on incompatible types <nil> and 1", 2, 1),
                      ok("x + 1", J("{}"), Value("x1"), kUnquoted),
                      ok("a % b", J(R"({"a": -7, "b": 3})"), Value(-1)),
                      ok("a % b", J(R"({"a": 7.9, "b": -2})"), Value(1.0)),
                      fails("a % b", J(R"({"a": -7, "b": 0.5})"), "cannot divide by zero", 2, 1),
                      fails("a / 0", J(R"({"a": 1})"), "cannot divide by zero", 2, 1),
                      fails("a / b", J(R"({"a": 1, "b": -0.0})"), "cannot divide by zero", 2, 1),
                      // The one overflowing remainder is defined: INT64_MIN % -1 is 0.
                      ok("a % b", J(R"({"a": -9223372036854775808, "b": -1})"), Value(0)),
                      ok("a % b", J(R"({"a": 1e300, "b": 7})"), Value(0.0)),  // (2^63 - 1) % 7
                      ok("l + m", J(R"({"l": [1], "m": ["a"]})"), J(R"([1, "a"])")),
                      typeFails("l + 1", J(R"({"l": [1]})"),
                                "cannot operate on incompatible types [1] and 1", 2, 1),
                      typeFails("l - l", J(R"({"l": [1]})"),
                                "cannot operate on incompatible types [1] and [1]", 2, 1),
                      typeFails("t + 1", J(R"({"t": true})"),
                                "cannot operate on incompatible types true and 1", 2, 1),
                      ok("-a", J(R"({"a": 2})"), Value(-2)), ok("+a", J(R"({"a": 2})"), Value(2)),
                      ok("-(a)", J(R"({"a": -2})"), Value(2)),
                      fails("-s", J(R"({"s": "x"})"), "unable to convert to number: x", 0, 1),
                      // An absent operand evaluates to null.
                      fails("- *", J("{}"), "unable to convert to number: <nil>", 0, 1),
                      ok("not s", J(R"({"s": ""})"), Value(true)),
                      ok("not n", J(R"({"n": -1})"), Value(true)),
                      ok("not *", J("{}"), Value(true)), ok("1 + 2 * 3", J("{}"), Value(7))));

// Integers stay exact where the result fits an Int; beyond it, and with any Float or a
// division, the result is the Float.
class IntegerArithmetic : public ::testing::TestWithParam<RunCase> {};
TEST_P(IntegerArithmetic, Run) { expectRun(GetParam()); }

// The first row uses 2^62 + 1, which a double cannot hold, so a detour through doubles would show.
// Results beyond an Int become Floats: 2^32 squared is 2^64, and negating the lowest Int gives
// 2^63. The other way round, negating 2^63, which fits no Int itself, gives the lowest Int
// exactly. Subtracting two large unsigned values still gives the Int 1. Division gives a Float
// even when it comes out even, as 4 / 2 does.
INSTANTIATE_TEST_SUITE_P(
    Interpreter, IntegerArithmetic,
    ::testing::Values(
        ok("a + 1", J(R"({"a": 4611686018427387904})"), Value(std::int64_t{4611686018427387905})),
        ok("price * qty", J(R"({"price": 3, "qty": 2})"), Value(6)),
        ok("a - b", J(R"({"a": 18446744073709551615, "b": 18446744073709551614})"), Value(1)),
        ok("a + 1", J(R"({"a": 9223372036854775807})"), Value(9223372036854775808.0)),
        ok("a - 1", J(R"({"a": -9223372036854775808})"), Value(-9223372036854775809.0)),
        ok("a * a", J(R"({"a": 4294967296})"), Value(18446744073709551616.0)),
        ok("a * a", J(R"({"a": 18446744073709551615})"), Value(3.402823669209385e38)),
        ok("a * b", J(R"({"a": 18446744073709551615, "b": -1})"), Value(-18446744073709551615.0)),
        ok("-a", J(R"({"a": -9223372036854775808})"), Value(9223372036854775808.0)),
        ok("-a", J(R"({"a": 9223372036854775808})"),
           Value(std::numeric_limits<std::int64_t>::min())),
        ok("a + 1.5", J(R"({"a": 1})"), Value(2.5)), ok("a + 1.0", J(R"({"a": 1})"), Value(2.0)),
        ok("a / 2", J(R"({"a": 4})"), Value(2.0)), ok("a % 3", J(R"({"a": -7})"), Value(-1)),
        ok("a % 3.0", J(R"({"a": 7})"), Value(1.0)),
        ok("2 ^ 62", J("{}"), Value(std::int64_t{1} << 62)),
        ok("2 ^ 63", J("{}"), Value(9223372036854775808.0)), ok("2 ^ -1", J("{}"), Value(0.5)),
        ok("a ^ 200", J(R"({"a": -1})"), Value(1)), ok("0 ^ 0", J("{}"), Value(1)),
        fails("a % 0", J(R"({"a": 1})"), "cannot divide by zero", 2, 1),
        // Orders compare integers exactly, where doubles cannot tell them apart.
        ok("a > b", J(R"({"a": 9007199254740993, "b": 9007199254740992})"), Value(true)),
        ok("a < b", J(R"({"a": 9223372036854775807, "b": 9223372036854775808})"), Value(true)),
        ok("a >= 1.5", J(R"({"a": 2})"), Value(true))));

class Comparisons : public ::testing::TestWithParam<RunCase> {};
TEST_P(Comparisons, Run) { expectRun(GetParam()); }

// A missing name equals an explicit null, since both read as null. Conversion errors point at the
// operand and not at the operator, so in `1 < s` the offset is 4. In the short-circuit rows f
// holds the number 5, and calling it would fail; a plain Bool result therefore proves that the
// right side was not run. The row `1 and f(1)` confirms that the call does fail once it is
// reached. Empty text and an empty map both count as false.
INSTANTIATE_TEST_SUITE_P(
    Interpreter, Comparisons,
    ::testing::Values(
        ok("a == 1", J(R"({"a": 1})"), Value(true)), ok("a != 1", J(R"({"a": 1})"), Value(false)),
        ok("a == b", J(R"({"a": [1, 2], "b": [1.0, 2.0]})"), Value(true)),
        ok("a == \"x\"", J(R"({"a": "x"})"), Value(true)),
        ok("a == missing", J(R"({"a": null})"), Value(true)),
        ok("a < 2", J(R"({"a": 1})"), Value(true)), ok("a <= 1", J(R"({"a": 1})"), Value(true)),
        ok("a > 1", J(R"({"a": 1})"), Value(false)), ok("a >= 1.5", J(R"({"a": 1})"), Value(false)),
        fails("s < \"b\"", J(R"({"s": "a"})"), "unable to convert to number: a", 0, 1),
        fails("1 < s", J(R"({"s": "a"})"), "unable to convert to number: a", 4, 1),
        fails("t > 0", J(R"({"t": "2024-01-01"})"), "unable to convert to number: 2024-01-01", 0,
              1),
        ok("a and b", J(R"({"a": 1, "b": "x"})"), Value(true)),
        ok("a and b", J(R"({"a": 1, "b": ""})"), Value(false)),
        ok("a or b", J(R"({"a": 0, "b": [1]})"), Value(true)),
        ok("a or b", J(R"({"a": 0, "b": {}})"), Value(false)),
        // Short circuits: the right side is never evaluated.
        ok("missing and f(1)", J(R"({"f": 5})"), Value(false)),
        ok("1 or f(1)", J(R"({"f": 5})"), Value(true)),
        typeFails("1 and f(1)", J(R"({"f": 5})"), "f is not a function", 7, 4),
        ok("a ! b", J(R"({"a": 1, "b": 2})"), Value())));

class Indexing : public ::testing::TestWithParam<RunCase> {};
TEST_P(Indexing, Run) { expectRun(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Interpreter, Indexing,
    ::testing::Values(
        ok("@[1]", Value("héllo"), Value("é")), ok("@[-1]", Value("héllo"), Value("o")),
        ok("@[1:2]", Value("héllo"), Value("él")), ok("@[:]", Value("héllo"), Value("héllo")),
        ok("@[-2:]", Value("héllo"), Value("lo")),
        fails("@[3:1]", Value("héllo"), "string slice start cannot be greater than end", 1, 5),
        fails("@[0:9]", Value("héllo"), "invalid index 9 for string of length 5", 1, 5),
        fails("@[7:9]", Value("héllo"), "invalid index 7 for string of length 5", 1, 5),
        fails("@[5]", Value("héllo"), "invalid index 5 for string of length 5", 1, 3),
        fails("@[:]", Value(""), "invalid index 0 for string of length 0", 1, 3),
        ok("items[0:1]", J(R"({"items": [10, 20, 30]})"), J("[10, 20]")),
        ok("items[-1]", J(R"({"items": [10, 20, 30]})"), Value(30)),
        ok("items[1.7]", J(R"({"items": [10, 20, 30]})"), Value(20)),
        ok("items[-1.5]", J(R"({"items": [10, 20, 30]})"), Value(20)),
        ok("items[:]", J(R"({"items": [10, 20, 30]})"), J("[10, 20, 30]")),
        ok("items[1:1]", J(R"({"items": [10, 20, 30]})"), J("[20]")),
        fails("items[3]", J(R"({"items": [10, 20, 30]})"), "invalid index 3 for slice of length 3",
              5, 3),
        fails("items[-4]", J(R"({"items": [10, 20, 30]})"),
              "invalid index -1 for slice of length 3", 5, 4),
        fails("items[2:1]", J(R"({"items": [10, 20, 30]})"),
              "slice start cannot be greater than end", 5, 5),
        fails("items[0:5]", J(R"({"items": [10, 20, 30]})"),
              "invalid index 5 for slice of length 3", 5, 5),
        typeFails("items[\"a\"]", J(R"({"items": [10, 20, 30]})"),
                  "array index must be number or slice a", 5, 5),
        typeFails("items[q]", J(R"({"items": [1], "q": [1, 2, 3]})"),
                  "array index must be number or slice [1 2 3]", 5, 3),
        fails("items[x:1]", J(R"({"items": [1], "x": "a"})"), "unable to convert to number: a", 6,
              1),
        fails("items[p]", J(R"({"items": [1], "p": ["a", 0]})"), "unable to convert to number: a",
              5, 3),
        ok("items[p]", J(R"({"items": [10, 20, 30], "p": [0, 1]})"), J("[10, 20]")),
        fails("items[n]", J(R"({"items": [10], "n": 1e300})"),
              "invalid index 9223372036854775807 for slice of length 1", 5, 3),
        typeFails("n[0]", J(R"({"n": 5})"), "can only index strings or arrays but got 5", 1, 3),
        typeFails("m[0]", J(R"({"m": {"a": 1}})"),
                  "can only index strings or arrays but got map[a:1]", 1, 3),
        fails("e[:]", J(R"({"e": []})"), "invalid index 0 for slice of length 0", 1, 3),
        ok("b[1]", With(J("{}"), "b", Value::FromBytes("hi")), Value("i")),
        ok("b[0:1]", With(J("{}"), "b", Value::FromBytes("hi")), Value("hi")),
        // A slice outside brackets is a two-item list.
        typeFails("f(1:2)",
                  With(J("{}"), "f",
                       tavlo::MakeFunction({{FuncType::String}, false, {FuncType::String}},
                                           [](std::span<const Value> a) -> tavlo::CallResult {
                                             // Not reached in this row: the slice argument
                                             // evaluates to a list, which the String parameter
                                             // refuses before the function is invoked.
                                             return std::vector<Value>{a[0]};
                                           })),
                  "function f parameter 1 expects string", 1, 6),
        ok("1:x", J(R"({"x": "a"})"), J(R"([1, "a"])"))));

// Mixes an integer key with a string key, so the rows can tell a comparison by value and kind from
// one by text.
Value anyMapWithIntKey() {
  Value m = Value::NewAnyMap();
  m.asAnyMap().set(Value(1), Value(0));
  m.asAnyMap().set(Value("k"), Value(0));
  return m;
}

class Membership : public ::testing::TestWithParam<RunCase> {};
TEST_P(Membership, Run) { expectRun(GetParam()); }

// The two kinds of map differ on purpose. In a text-keyed map the needle becomes text, so 1 finds
// the key "1"; in the any-map the Int 1 is found and the Float 1.0 is not. Lists compare by
// deepEqual, where 2 does match 2.0, also within nested lists. Numbers are searched as text, so 1
// is in 215 and 123 starts with 12. In the last two rows, a is the text "a" in unquoted mode and
// null otherwise, which turns the answer from true to false.
INSTANTIATE_TEST_SUITE_P(
    Interpreter, Membership,
    ::testing::Values(ok("2 in l", J(R"({"l": [1, 2]})"), Value(true)),
                      ok("3 in l", J(R"({"l": [1, 2]})"), Value(false)),
                      ok("n in l", J(R"({"l": [1.0, 2.0], "n": 2})"), Value(true)),
                      ok("l in ll", J(R"({"l": [1], "ll": [[1.0], 2]})"), Value(true)),
                      ok("\"a\" in m", J(R"({"m": {"a": null}})"), Value(true)),
                      ok("\"b\" in m", J(R"({"m": {"a": "b"}})"), Value(false)),  // keys only
                      ok("1 in m", J(R"({"m": {"1": 0}})"), Value(true)),
                      ok("1 in m", With(J("{}"), "m", anyMapWithIntKey()), Value(true)),
                      ok("1.0 in m", With(J("{}"), "m", anyMapWithIntKey()), Value(false)),
                      ok("i in m", With(J(R"({"i": 1})"), "m", anyMapWithIntKey()), Value(true)),
                      ok("\"k\" in m", With(J("{}"), "m", anyMapWithIntKey()), Value(true)),
                      ok("l in m", With(J(R"({"l": [1]})"), "m", anyMapWithIntKey()), Value(false)),
                      ok("\"b\" in \"abc\"", J("{}"), Value(true)),
                      ok("\"\" in \"abc\"", J("{}"), Value(true)),
                      ok("\"d\" in \"abc\"", J("{}"), Value(false)),
                      ok("1 in n", J(R"({"n": 215})"), Value(true)),
                      ok("l contains 2", J(R"({"l": [1, 2]})"), Value(true)),
                      ok("m contains \"a\"", J(R"({"m": {"a": 1}})"), Value(true)),
                      ok("m contains 1", With(J("{}"), "m", anyMapWithIntKey()), Value(true)),
                      ok("m contains 1.5", With(J("{}"), "m", anyMapWithIntKey()), Value(false)),
                      ok("s contains \"bc\"", J(R"({"s": "abc"})"), Value(true)),
                      ok("s contains \"cb\"", J(R"({"s": "abc"})"), Value(false)),
                      ok("n startsWith 12", J(R"({"n": 123})"), Value(true)),
                      ok("n endsWith 23", J(R"({"n": 123})"), Value(true)),
                      ok("s startsWith \"\"", J(R"({"s": "abc"})"), Value(true)),
                      ok("s endsWith \"ab\"", J(R"({"s": "abc"})"), Value(false)),
                      ok("l startsWith \"[1\"", J(R"({"l": [1, 2]})"), Value(true)),
                      ok("@ startsWith a", Value("abc"), Value(true), kUnquoted),
                      ok("@ startsWith a", Value("abc"), Value(false))));

class Times : public ::testing::TestWithParam<RunCase> {};
TEST_P(Times, Run) { expectRun(GetParam()); }

// Times are compared as instants, not as written: midnight at +01:00 is 23:00 UTC on the day
// before, so it lies before midnight UTC. Two spellings of one instant are neither before nor
// after each other. The row with .5 has equal seconds and is decided by the nanoseconds. In the
// last row f is a number, so calling it would give a different error; the message about the left
// side shows that the call was not run.
INSTANTIATE_TEST_SUITE_P(
    Interpreter, Times,
    ::testing::Values(
        ok("\"2024-01-01\" before \"2024-01-02\"", J("{}"), Value(true)),
        ok("\"2024-01-01\" after \"2024-01-02\"", J("{}"), Value(false)),
        ok("\"2024-01-01T00:00:00+01:00\" before \"2024-01-01T00:00:00Z\"", J("{}"), Value(true)),
        ok("\"2024-01-01T00:00:00Z\" after \"2024-01-01T01:00:00+01:00\"", J("{}"), Value(false)),
        ok("\"2024-01-01T00:00:00Z\" before \"2024-01-01T01:00:00+01:00\"", J("{}"), Value(false)),
        ok("\"2024-01-01T00:00:00.5\" after \"2024-01-01T00:00:00\"", J("{}"), Value(true)),
        fails("\"yesterday\" before \"2024-01-01\"", J("{}"),
              "unable to convert yesterday to date or time", 12, 20),
        fails("\"2024-01-01\" after x", J("{}"), "unable to convert <nil> to date or time", 13, 8),
        fails("t before \"2030-01-01\"",
              With(J("{}"), "t", Value::FromTime(*tavlo::ParseRFC3339("2020-01-01T00:00:00Z"))),
              "unable to convert 2020-01-01 00:00:00 +0000 UTC to date or time", 2, 20),
        // The right side is not evaluated once the left fails.
        fails("x before f(1)", J(R"({"f": 1})"), "unable to convert <nil> to date or time", 2,
              12)));

// The third item lacks p, so conditions on p fail for it and separate strict from non-strict runs.
// The map o lists its keys out of alphabetical order, which lets a row tell entry order from
// sorted order.
const Value kItems = J(R"({"items": [{"p": 5}, {"p": 15}, {"q": 1}], "m": {"a": 1, "b": 2}, "n": 5,
          "o": {"b": 2, "a": 1, "c": 3}})");

class Where : public ::testing::TestWithParam<RunCase> {};
TEST_P(Where, Run) { expectRun(GetParam()); }

// In `p + 1 > 10` the items give 6, 16 and an error, as a null cannot be added; the error drops
// its item unless the run is strict. In `p / (p - 5) > 0` the first item divides by zero, so a
// strict run stops there, before reaching the item without p. A missing source gives null, but in
// unquoted mode it reads as text, which is no collection, and gives an empty list. `x == x` keeps
// everything there, because both sides read as the text "x", whereas a bare x as the whole
// condition stays null.
INSTANTIATE_TEST_SUITE_P(
    Interpreter, Where,
    ::testing::Values(
        ok("items where p > 10", kItems, J(R"([{"p": 15}])")),
        fails("items where p > 10", kItems, "cannot get p from map[q:1]", 12, 1, kStrict),
        ok("items where q", kItems, J(R"([{"q": 1}])")), ok("m where @ > 1", kItems, J("[2]")),
        ok("m where @ > 0", kItems, J("[1, 2]")), ok("missing where x", kItems, Value()),
        ok("o where @ > 0", kItems, J("[2, 1, 3]")),  // a map's values in entry order
        ok("missing where x", kItems, J("[]"), kUnquoted), ok("n where x", kItems, J("[]")),
        ok("items where x", kItems, J("[]"), kUnquoted),  // a whole condition is never text
        ok("items where x == x", kItems, J(R"([{"p": 5}, {"p": 15}, {"q": 1}])"), kUnquoted),
        // A failing condition drops the item, unless strict.
        ok("items where p + 1 > 10", kItems, J(R"([{"p": 15}])")),
        fails("items where p + 1 > 10", kItems, "cannot get p from map[q:1]", 12, 1, kStrict),
        ok("items where p / (p - 5) > 0", kItems, J(R"([{"p": 15}])")),
        fails("items where p / (p - 5) > 0", kItems, "cannot divide by zero", 14, 1, kStrict),
        ok("(items where p > 1).length", kItems, Value(2)),
        ok("items where p > 1 where p > 10", kItems, J(R"([{"p": 15}])")),
        ok("@ where @ startsWith a", J(R"(["ab", "b", "ac"])"), J(R"(["ab", "ac"])"), kUnquoted)));

Value add() {
  return tavlo::MakeFunction({{FuncType::Int64, FuncType::Int64}, false, {FuncType::Int64}},
                             [](std::span<const Value> a) -> tavlo::CallResult {
                               // Reading with asInt relies on that conversion, which yields Int
                               // values for both parameters.
                               return std::vector<Value>{Value(a[0].asInt() + a[1].asInt())};
                             });
}

// A function that returns its one argument as it received it.
Value echo(FuncType param) {
  // The argument comes back unchanged, so the result of the expression is exactly what
  // convertFunctionArg produced. A row can then check the width and value that a parameter type
  // gives.
  return tavlo::MakeFunction(
      {{param}, false, {FuncType::Other}},
      [](std::span<const Value> a) -> tavlo::CallResult { return std::vector<Value>{a[0]}; });
}

// Builds the data for the call rows: plain values, lazy values, one echo per parameter type, and
// functions the interpreter has to refuse or whose failure it has to report. Each call returns a
// fresh map, so a row can add entries with With, and tests can extend their own copy.
Value functions() {
  Value m = J(R"({"x": 5, "a": {"k": 2}, "items": [1, 2]})");
  auto& map = m.asMap();
  map.set("add", add());
  // These three take no parameters and are read by name without parentheses, as in `n + 1`, where
  // n gives 3.
  map.set("now", Lazy(FuncType::String, Value("2024-01-01")));
  map.set("n", Lazy(FuncType::Int64, Value(3)));
  map.set("yes", Lazy(FuncType::Bool, Value(true)));
  map.set("i8", echo(FuncType::Int8));
  map.set("i16", echo(FuncType::Int16));
  map.set("i32", echo(FuncType::Int32));
  map.set("u16", echo(FuncType::Uint16));
  map.set("u32", echo(FuncType::Uint32));
  map.set("i64", echo(FuncType::Int64));
  map.set("u8", echo(FuncType::Uint8));
  map.set("u64", echo(FuncType::Uint64));
  map.set("f32", echo(FuncType::Float32));
  map.set("f64", echo(FuncType::Float64));
  map.set("b", echo(FuncType::Bool));
  map.set("s", echo(FuncType::String));
  // The parameter type Other has no conversion, so calling this entry ends in the default branch
  // of convertFunctionArg.
  map.set("other", echo(FuncType::Other));
  map.set("bytes", Value::FromBytes("hi"));
  // Refused for its signature before it is invoked, so the empty result of its body does not
  // matter. The same holds for `two`, which declares two results.
  map.set("variadic",
          tavlo::MakeFunction({{FuncType::Int64}, true, {FuncType::Int64}},
                              [](std::span<const Value>) -> tavlo::CallResult { return {}; }));
  map.set("two",
          tavlo::MakeFunction({{}, false, {FuncType::Int64, FuncType::Int64}},
                              [](std::span<const Value>) -> tavlo::CallResult { return {}; }));
  // Fails when called with an argument, and is reported as a failed function. The entry lazyBroken
  // has no parameters, so reading its name alone triggers the failure, with a different message.
  map.set("broken", tavlo::MakeFunction({{FuncType::Int64}, false, {FuncType::Int64}},
                                        [](std::span<const Value>) -> tavlo::CallResult {
                                          return std::unexpected(std::string("disk on fire"));
                                        }));
  map.set("lazyBroken", tavlo::MakeFunction({{}, false, {FuncType::Int64}},
                                            [](std::span<const Value>) -> tavlo::CallResult {
                                              return std::unexpected(std::string("no clock"));
                                            }));
  // Present but null: a call to it is treated like a call to a missing function.
  map.set("nul", Value());
  // `a.inner(x)` takes the function, and x, from the value of `a`.
  Value a = J(R"({"x": 40})");
  // Both this map and the outer one have an x, 40 here and 5 outside. `obj.inner(x, 2)` must give
  // 42, which shows that the argument is read from obj; the outer x would give 7.
  a.asMap().set("inner", add());
  map.set("obj", a);
  return m;
}

class Calls : public ::testing::TestWithParam<RunCase> {};
TEST_P(Calls, Run) { expectRun(GetParam()); }

// Integer parameters keep the low-order bits: 300 - 256 = 44 for Int8, 70000 - 65536 = 4464 for
// Int16, and -32769 wraps to 32767. Unsigned parameters refuse negative values before cutting, so
// -0.5 fails while -0 passes. That refusal is no type error, unlike text or a Bool given for a
// number. Beyond 64 bits the value saturates first, so 1e300 gives the largest Int64 or Uint64,
// and NaN gives 0. `obj.add(1, 2)` is null because add exists in the outer map and not in obj.
INSTANTIATE_TEST_SUITE_P(
    Interpreter, Calls,
    ::testing::Values(
        ok("add(1, 2)", functions(), Value(3)), ok("add(1.9, 2)", functions(), Value(3)),
        ok("add(x, n)", functions(), Value(8)), ok("obj.add(1, 2)", functions(), Value()),
        ok("obj.inner(x, 2)", functions(), Value(42)),
        typeFails("add(1)", functions(), "function add expects 2 parameter(s), got 1", 3, 4),
        typeFails("add(\"a\", 1)", functions(), "function add parameter 1 expects number", 3, 9),
        typeFails("add(1, missing)", functions(), "function add parameter 2 expects number", 3, 13),
        ok("nope(1)", functions(), Value()), ok("nul(1)", functions(), Value()),
        fails("nul(1)", functions(), "function nul not found", 3, 4, kStrict),
        typeFails("x(1)", functions(), "x is not a function", 1, 4),
        typeFails("variadic(1)", functions(), "unsupported function type for variadic", 8, 4),
        typeFails("two()", functions(), "unsupported function type for two", 3, 3),
        typeFails("other(1)", functions(), "unsupported function type for other", 5, 4),
        fails("broken(1)", functions(), "function broken failed: disk on fire", 6, 4),
        // Argument conversion by parameter type, integers keeping their low-order bits.
        ok("i8(300)", functions(), Value(std::int8_t(44))),
        ok("i8(-1.9)", functions(), Value(std::int8_t(-1))), ok("i64(n)", functions(), Value(3)),
        ok("i64(a.k)", functions(), Value(2)), ok("u8(257)", functions(), Value(std::uint8_t(1))),
        ok("i16(70000)", functions(), Value(std::int16_t(4464))),
        ok("i16(-32769)", functions(), Value(std::int16_t(32767))),
        ok("i32(4294967301)", functions(), Value(std::int32_t(5))),
        ok("i32(-2.9)", functions(), Value(std::int32_t(-2))),
        ok("u16(65537)", functions(), Value(std::uint16_t(1))),
        ok("u32(4294967297.9)", functions(), Value(std::uint32_t(1))),
        ok("u32(-0)", functions(), Value(std::uint32_t(0))),
        fails("u32(-0.5)", functions(), "function u32 parameter 1 expects number", 3, 7),
        typeFails("i16(yes)", functions(), "function i16 parameter 1 expects number", 3, 6),
        ok("u16(n)", functions(), Value(std::uint16_t(3))),
        ok("u8(0)", functions(), Value(std::uint8_t(0))),
        fails("u8(-1)", functions(), "function u8 parameter 1 expects number", 2, 5),
        typeFails("u8(\"1\")", functions(), "function u8 parameter 1 expects number", 2, 6),
        ok("u64(big)", With(functions(), "big", Value(1e300)),
           Value(std::numeric_limits<std::uint64_t>::max())),
        ok("i64(big)", With(functions(), "big", Value(1e300)),
           Value(std::numeric_limits<std::int64_t>::max())),
        ok("i64(nan)", With(functions(), "nan", Value(std::nan(""))), Value(0)),
        ok("u8(nan)", With(functions(), "nan", Value(std::nan(""))), Value(std::uint8_t(0))),
        ok("f32(0.1)", functions(), Value(double(0.1f))),
        ok("f32(big)", With(functions(), "big", Value(1e300)),
           Value(double(std::numeric_limits<float>::infinity()))),
        ok("f64(0.1)", functions(), Value(0.1)),
        ok("b(yes)", With(functions(), "t", Value(true)), Value(true)),
        ok("b(t)", With(functions(), "t", Value(true)), Value(true)),
        typeFails("b(1)", functions(), "function b parameter 1 expects bool", 1, 4),
        ok("s(bytes)", functions(), Value("hi")), ok("s(now)", functions(), Value("2024-01-01")),
        typeFails("s(1)", functions(), "function s parameter 1 expects string", 1, 4),
        // Lazy values read as what they return.
        ok("now", functions(), Value("2024-01-01")), ok("now.length", functions(), Value(10)),
        ok("now before \"2025-01-01\"", functions(), Value(true)),
        ok("n + 1", functions(), Value(4)), ok("n == 3", functions(), Value(true)),
        ok("yes and 1", functions(), Value(true)),
        ok("@", Lazy(FuncType::Int64, Value(7)), Value(7)),
        fails("lazyBroken + 1", functions(), "lazy value failed: no clock", 0, 10),
        fails("@",
              tavlo::MakeFunction({{}, false, {FuncType::Int64}},
                                  [](std::span<const Value>) -> tavlo::CallResult {
                                    // Here the input itself is the failing lazy value, so `@` has
                                    // to call it and report the failure at its own position.
                                    return std::unexpected(std::string("gone"));
                                  }),
              "lazy value failed: gone", 0, 1)));

TEST(Interpreter, StrictMissingFunction) {
  expectRun(fails("nope(1)", functions(), "function nope not found", 4, 4, kStrict));
  // Without strict mode no argument of a missing function is evaluated.
  expectRun(ok("nope(1 / x)", functions(), Value()));
}

// Identity tells a stored callable from its result. The checks use sameObject to show that the
// same function object came through, and SameValue where the result is expected instead.
TEST(Interpreter, LazyValuesStayCallablesWhereNothingReadsThem) {
  // Kept in a variable because the checks below need the very object that is placed into the data.
  const Value three = Lazy(FuncType::Int64, Value(3));
  Value data = functions();
  Value lazies = Value::NewList();
  lazies.asList().push_back(three);
  lazies.asList().push_back(Lazy(FuncType::Int64, Value(1)));
  data.asMap().set("lazies", lazies);
  data.asMap().set("three", three);

  // `where` reads each item through `@` but keeps the item itself.
  auto [kept, err] = NewInterpreter(Parse("lazies where @ > 2").ast).Run(data);
  ASSERT_FALSE(err) << err.Message();
  ASSERT_TRUE(kept.isList());
  // The callables return 3 and 1, so only the first passes the condition `@ > 2`.
  ASSERT_EQ(kept.asList().size(), 1u);
  EXPECT_TRUE(kept.asList()[0].sameObject(three));
  // An index hands out the item as stored; a name resolves it.
  auto [item, err2] = NewInterpreter(Parse("lazies[0]").ast).Run(data);
  ASSERT_FALSE(err2);
  EXPECT_TRUE(item.sameObject(three));
  auto [named, err3] = NewInterpreter(Parse("three").ast).Run(data);
  ASSERT_FALSE(err3);
  EXPECT_TRUE(tavlo::SameValue(named, Value(3)));
  // Truth never calls a lazy value: a callable is false.
  auto [truth, err4] = NewInterpreter(Parse("not lazies[0]").ast).Run(data);
  ASSERT_FALSE(err4);
  // The item would return 3, which is true as a number. That `not` gives true shows the callable
  // was judged without being called.
  EXPECT_TRUE(tavlo::SameValue(truth, Value(true)));
}

// Covers an interpreter given no tree, and a text that parses without error but holds nothing to
// evaluate. Both must give null rather than an error.
TEST(Interpreter, AbsentTreeIsNull) {
  const Interpreter interp = NewInterpreter(nullptr);
  auto [value, err] = interp.Run(Value(1));
  EXPECT_FALSE(err);
  EXPECT_TRUE(value.isNull());
  auto [ast, parseErr] = Parse("(*)");
  ASSERT_FALSE(parseErr);
  EXPECT_TRUE(NewInterpreter(ast).Run(Value(1)).value.isNull());
}

// An option value with no meaning is ignored and does not hide the one next to it. With both modes
// on, a bare missing name reads as its text, since the unquoted rule is applied before the strict
// one.
TEST(Interpreter, OptionsAreReadAsAnySetOfValues) {
  auto [ast, err] = Parse("foo");
  ASSERT_FALSE(err);
  EXPECT_EQ(
      NewInterpreter(ast, {InterpreterOption(7), UnquotedStrings}).Run(J("{}")).value.asString(),
      "foo");
  EXPECT_TRUE(NewInterpreter(ast, {StrictMode, UnquotedStrings}).Run(J("{}")).value.isString());
}

// Both threads share the interpreter and its tree, while each parses its own data inside the job.
// Differing expected counts would reveal one run leaking into the other.
TEST(Interpreter, RunsManyTimesAndConcurrentlyOnOneTree) {
  auto [ast, err] = Parse("items where p > 1");
  ASSERT_FALSE(err);
  const Interpreter interp = NewInterpreter(ast);
  auto job = [&](const char* json, int* count) {
    const Value data = J(json);
    for (int i = 0; i < 200; ++i) {
      auto [v, e] = interp.Run(data);
      // Leaves without a GoogleTest check; the counts are compared on the main thread instead. If
      // the very first run fails, the count keeps its starting value of -1 and the comparison
      // fails.
      if (e || !v.isList()) return;
      *count = int(v.asList().size());
    }
  };
  int a = -1, b = -1;
  std::thread t1(job, R"({"items": [{"p": 2}, {"p": 3}, {"p": 4}]})", &a);
  std::thread t2(job, R"({"items": [{"p": 1}, {"p": 0}, {"p": 9}]})", &b);
  // Both joins must come before the checks, as a and b are written by the threads without a lock.
  t1.join();
  t2.join();
  // The condition `p > 1` keeps 2, 3 and 4 in the first data and 9 alone in the second.
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 1);
}

// Puts 5000 `not` nodes over one name, well past the limit, and expects an ordinary error in place
// of an exhausted stack.
TEST(Interpreter, HandBuiltTreesTooDeepAreRefused) {
  // The parser never builds these; a host that builds its own trees gets an error.
  NodePtr tree;
  {
    Node leaf;
    leaf.Type = NodeIdentifier;
    leaf.Value = Value("a");
    tree = std::make_shared<const Node>(leaf);
  }
  for (int i = 0; i < 5000; ++i) {
    Node n;
    n.Type = NodeNot;
    n.Offset = 7;
    n.Length = 3;
    // The new node takes its reference to the old tree before tree is overwritten, so the chain
    // below stays alive and is owned by the node above it.
    n.Right = tree;
    tree = std::make_shared<const Node>(std::move(n));
  }
  // The interpreter is a temporary and gives up its reference to the tree at the end of this
  // statement. That leaves the variable tree as the single owner, which the loop below requires.
  auto [value, err] = NewInterpreter(tree).Run(J("{}"));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "the expression nests deeper than 1000 levels");
  // Dismantle iteratively: the recursive destructor would go as deep as the tree.
  while (tree && tree.use_count() == 1) {
    // Taking the child first keeps it alive while the assignment releases its parent. One node is
    // freed per turn, and no destructor runs down the chain.
    NodePtr next = tree->Right;
    tree = std::move(next);
  }
}

// The counterpart to the refused tree: one that uses the full permitted depth must both parse and
// run, so the parser and the interpreter have to count levels alike.
TEST(Interpreter, DeepestParsedTreesEvaluate) {
  std::string nots;
  // One level is left for the name itself. With a limit of 1000 the loop writes 999 times `not`,
  // and the name a is level 1000.
  for (std::size_t i = 0; i + 1 < tavlo::kMaxNestingDepth; ++i) nots += "not ";
  nots += "a";
  auto [ast, err] = Parse(nots);
  ASSERT_FALSE(err) << err.Message();
  auto [value, runErr] = NewInterpreter(ast).Run(J(R"({"a": 1})"));
  ASSERT_FALSE(runErr) << runErr.Message();
  // The value 1 counts as true, and an even number of nots leaves it true. With 999 of them the
  // expected result is false; the formula follows the limit if it changes.
  EXPECT_EQ(value.asBool(), (tavlo::kMaxNestingDepth - 1) % 2 == 0);  // an even count of nots
}

}  // namespace
}  // namespace kesso
