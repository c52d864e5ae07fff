/*
 * Pins down the value conversions declared in conversions.hpp, mostly with tables that pair an
 * input with its expected result. The small helpers at the top build inputs that JSON text cannot
 * express: bytes, timestamps, maps with arbitrary keys, and functions that fail. The recurring
 * theme is the lazy value, a function without parameters that stands for its result: each
 * conversion either calls it or treats it as an opaque function, depending on its declared result
 * type. Later tests cover equality, code point offsets, list access and the cutting of floats to
 * integers.
 */
#include "kesso/internal/conversions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kesso/testing/test_support.hpp"
#include "value/print.hpp"

namespace kesso {
namespace {

using tavlo::FuncType;
using tavlo::Value;
using testing::J;
using testing::Lazy;

Value bytes(std::string_view b) { return Value::FromBytes(b); }

// The parse result is dereferenced unchecked, so the argument must be well-formed RFC 3339 text.
Value timeValue(std::string_view rfc3339) { return Value::FromTime(*tavlo::ParseRFC3339(rfc3339)); }

// Keys are whole Values, so a map can hold the number 1 as a key, which a JSON object cannot.
Value anyMap(std::initializer_list<std::pair<Value, Value>> entries) {
  Value m = Value::NewAnyMap();
  for (const auto& [k, v] : entries) m.asAnyMap().set(k, v);
  return m;
}

// Declares one result of the given type but reports "boom" when called. A test can thus tell
// whether a conversion called the function: toNumber passes the failure on, while toString falls
// back to printing the signature.
Value failingLazy(FuncType type) {
  return tavlo::MakeFunction({{}, false, {type}}, [](std::span<const Value>) -> tavlo::CallResult {
    return std::unexpected(std::string("boom"));
  });
}

// Every call overwrites and returns the same static node. Use the result before calling again: two
// references obtained here would both show the latest span.
const Node& at(std::uint16_t offset, std::uint8_t length) {
  static Node n;
  n.Offset = offset;
  n.Length = length;
  return n;
}

TEST(Classes, NumbersTextsAndLists) {
  // This function returns a number but takes a parameter, so it is not lazy and must fall into
  // none of the three classes.
  const Value add = tavlo::MakeFunction(
      {{FuncType::Int64}, false, {FuncType::Int64}},
      [](std::span<const Value>) -> tavlo::CallResult { return std::vector<Value>{Value(1)}; });
  struct Case {
    Value v;
    bool number, text, list;
  };
  // Lazy values are classed by their declared result type, so a lazy Uint8 counts as a number and
  // a lazy String as text. A lazy Bool belongs to no class, just like a plain bool, null or a map.
  const Case cases[] = {
      {Value(1), true, false, false},
      {Value(std::uint64_t{1}), true, false, false},
      {Value(1.5), true, false, false},
      {Lazy(FuncType::Uint8, Value(3)), true, false, false},
      {Lazy(FuncType::Float32, Value(3.5)), true, false, false},
      {Value("a"), false, true, false},
      {bytes("a"), false, true, false},
      {Lazy(FuncType::String, Value("x")), false, true, false},
      {J("[1]"), false, false, true},
      {J("[]"), false, false, true},
      {J("{}"), false, false, false},
      {Value(true), false, false, false},
      {Value(), false, false, false},
      {Lazy(FuncType::Bool, Value(true)), false, false, false},
      {add, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isNumber(c.v), c.number) << tavlo::ToString(c.v);
    EXPECT_EQ(isString(c.v), c.text) << tavlo::ToString(c.v);
    EXPECT_EQ(isSlice(c.v), c.list) << tavlo::ToString(c.v);
  }
}

TEST(ToNumber, ConvertsNumbersOnly) {
  EXPECT_EQ(toNumber(at(0, 1), Value(-3)).value, -3.0);
  // 2^64-1 has no exact double. Both the conversion and the literal round to 2^64, so the
  // comparison holds; the check below fixes the printed form of that rounded value.
  EXPECT_EQ(toNumber(at(0, 1), Value(std::numeric_limits<std::uint64_t>::max())).value,
            18446744073709551615.0);
  EXPECT_EQ(tavlo::FormatFloat(
                toNumber(at(0, 1), Value(std::numeric_limits<std::uint64_t>::max())).value),
            "1.8446744073709552e+19");
  EXPECT_EQ(toNumber(at(0, 1), Lazy(FuncType::Int64, Value(4))).value, 4.0);

  struct Bad {
    Value v;
    std::string message;
  };
  // Text is never parsed, so even "5" is refused, and the message quotes the value in printed
  // form, with bytes as numbers. Lazy bools and lazy strings are not called, hence their
  // signatures in the messages. A lazy Int64 is called first, and then its result has to be a
  // number.
  const Bad bad[] = {
      {Value("5"), "unable to convert to number: 5"},
      {Value(), "unable to convert to number: <nil>"},
      {Value(true), "unable to convert to number: true"},
      {J("[1, 2]"), "unable to convert to number: [1 2]"},
      {J(R"({"a": 1})"), "unable to convert to number: map[a:1]"},
      {bytes("hi"), "unable to convert to number: [104 105]"},
      {timeValue("2020-01-01T00:00:00Z"),
       "unable to convert to number: 2020-01-01 00:00:00 +0000 UTC"},
      {anyMap({{Value(1), Value("x")}}), "unable to convert to number: map[1:x]"},
      {Lazy(FuncType::Bool, Value(true)), "unable to convert to number: func() bool"},
      {Lazy(FuncType::String, Value("5")), "unable to convert to number: func() string"},
      // A lazy number whose result is not a number after all.
      {Lazy(FuncType::Int64, Value("x")), "unable to convert to number: x"},
      {failingLazy(FuncType::Int64), "lazy value failed: boom"},
  };
  for (const Bad& b : bad) {
    // The error has to carry the span of the node passed in, here offset 3 and length 2, whichever
    // way the conversion failed.
    NumberResult r = toNumber(at(3, 2), b.v);
    ASSERT_TRUE(r.err) << tavlo::ToString(b.v);
    EXPECT_EQ(r.err.Message(), b.message);
    EXPECT_EQ(r.err.Offset(), 3);
    EXPECT_EQ(r.err.Length(), 2);
  }
}

TEST(ToString, TextItselfOrThePrintedForm) {
  // Bytes on their own are read as text ("hi"), but inside a list they print as numbers. Map
  // entries come out in key order whatever the insertion order, so b before a still prints a
  // first.
  const std::pair<Value, std::string> cases[] = {
      {Value(3.0), "3"},
      {Value(1e6), "1e+06"},
      {Value(0.00001), "1e-05"},
      {Value(0.1 + 0.2), "0.30000000000000004"},
      {Value(-7), "-7"},
      {bytes("hi"), "hi"},
      {J(R"([1, "a", null])"), "[1 a <nil>]"},
      {J(R"({"b": 2, "a": [true]})"), "map[a:[true] b:2]"},
      {Value(), "<nil>"},
      {Value(true), "true"},
      {Value(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
      {anyMap({{Value(2), Value("y")}, {Value(1), Value("x")}}), "map[1:x 2:y]"},
      {timeValue("2020-01-01T12:00:00Z"), "2020-01-01 12:00:00 +0000 UTC"},
      {Lazy(FuncType::String, Value("lazy")), "lazy"},
      {failingLazy(FuncType::String), "func() string"},
      // Bytes inside a list print as their byte values.
      {[] {
         Value l = Value::NewList();
         l.asList().push_back(bytes("hi"));
         return l;
       }(),
       "[[104 105]]"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(toString(v), text);
}

TEST(ToBool, Truth) {
  // A number is true only when above zero, so -1, -0.5 and NaN are all false. Texts, bytes, lists
  // and maps are true when not empty, whatever they contain: "false" and [0] are both true.
  // Timestamps and functions are false, even a lazy bool that would return true.
  const std::pair<Value, bool> cases[] = {
      {Value(true), true},
      {Value(false), false},
      {Value(-1), false},
      {Value(0), false},
      {Value(2), true},
      {Value(-0.5), false},
      {Value(0.5), true},
      {Value(std::nan("")), false},
      {Value(std::uint64_t{3}), true},
      {Value(std::uint64_t{0}), false},
      {Value(""), false},
      {Value("false"), true},
      {bytes(""), false},
      {bytes("x"), true},
      {J("[]"), false},
      {J("[0]"), true},
      {J("{}"), false},
      {J(R"({"a": 0})"), true},
      {anyMap({}), false},
      {anyMap({{Value(1), Value()}}), true},
      {Value(), false},
      {timeValue("2020-01-01T00:00:00Z"), false},
      {Lazy(FuncType::Bool, Value(true)), false},
  };
  for (const auto& [v, truth] : cases) EXPECT_EQ(toBool(v), truth) << tavlo::ToString(v);
}

TEST(ToTime, ThreeTextForms) {
  struct Case {
    Value v;
    std::string instant;  // RFC 3339 in UTC, or "" for the zero timestamp
  };
  // Text without a zone is read as UTC, and a written offset is applied: 10:00:00.5+02:00 is
  // 08:00:00.5 in UTC. An impossible date such as February 30 is refused, not rolled over into
  // March. The first instant of year 1 is itself the zero timestamp, so it cannot be told apart
  // from a failed conversion.
  const Case cases[] = {
      {Value("2024-03-01T10:00:00Z"), "2024-03-01T10:00:00Z"},
      {Value("2024-03-01T10:00:00.5+02:00"), "2024-03-01T08:00:00.5Z"},
      {Value("2024-03-01T10:00:00"), "2024-03-01T10:00:00Z"},
      {Value("2024-03-01T10:00:00.25"), "2024-03-01T10:00:00.25Z"},
      {Value("2024-03-01"), "2024-03-01T00:00:00Z"},
      {bytes("2024-03-01"), "2024-03-01T00:00:00Z"},
      {Lazy(FuncType::String, Value("2024-01-01")), "2024-01-01T00:00:00Z"},
      {Value("2024-03-01 10:00:00"), ""},
      {Value("01/03/2024"), ""},
      {Value(""), ""},
      {Value("2024-02-30"), ""},
      {Value("2024-03-01T"), ""},
      {Value("2024-03-01T10:00:00ZZ"), ""},
      {timeValue("2020-01-01T00:00:00Z"), "2020-01-01T00:00:00Z"},
      {timeValue("2020-01-01T02:00:00.5+02:00"), "2020-01-01T00:00:00.5Z"},
      {timeValue("0001-01-01T00:00:00Z"), ""},
      {Value("0001-01-01"), ""},
      {Value(20240301), ""},
  };
  for (const Case& c : cases) {
    const tavlo::Time t = toTime(c.v);
    if (c.instant.empty()) {
      EXPECT_TRUE(isZeroTime(t)) << tavlo::ToString(c.v);
      continue;
    }
    ASSERT_FALSE(isZeroTime(t)) << tavlo::ToString(c.v);
    tavlo::Time utc = t;
    // Clearing the offset changes only the zone the time is printed in, not the instant, so inputs
    // from different zones can be compared as UTC text.
    utc.offset = 0;
    EXPECT_EQ(tavlo::FormatRFC3339(utc), c.instant) << tavlo::ToString(c.v);
  }
}

TEST(Normalize, CanonicalForms) {
  EXPECT_TRUE(tavlo::SameValue(normalize(Value(2)), Value(2.0)));
  EXPECT_TRUE(tavlo::SameValue(normalize(Value(std::uint64_t{2})), Value(2.0)));
  EXPECT_TRUE(tavlo::SameValue(normalize(bytes("ab")), Value("ab")));
  EXPECT_TRUE(tavlo::SameValue(normalize(Value(2.5)), Value(2.5)));
  EXPECT_TRUE(tavlo::SameValue(normalize(Value("s")), Value("s")));
  EXPECT_TRUE(tavlo::SameValue(normalize(Value(true)), Value(true)));
  EXPECT_TRUE(normalize(Value()).isNull());
  EXPECT_TRUE(tavlo::SameValue(normalize(Lazy(FuncType::Int32, Value(3))), Value(3.0)));
  EXPECT_TRUE(tavlo::SameValue(normalize(Lazy(FuncType::String, Value("s"))), Value("s")));
  EXPECT_TRUE(tavlo::SameValue(normalize(Lazy(FuncType::Bool, Value(true))), Value(true)));
  // Checking for the same object shows that the list is handed back as it is, with its integer
  // item neither copied nor turned into a float.
  const Value list = J("[1]");
  EXPECT_TRUE(normalize(list).sameObject(list));  // lists are not entered
}

TEST(DeepEqual, Table) {
  const Value nan(std::nan(""));
  struct Case {
    Value a, b;
    bool equal;
  };
  // Numbers compare by value across integer and float, also inside lists and as map values. Map
  // keys are stricter: 1 and 1.0 are different keys, and a map with text keys never equals one
  // with arbitrary keys, even with the same entries. Because integers are compared as floats,
  // 9007199254740993 (2^53+1) rounds to 2^53 and equals its neighbour.
  const Case cases[] = {
      {Value(1), Value(1.0), true},
      {Value(std::uint64_t{1}), Value(1), true},
      {Value(0.0), Value(-0.0), true},
      {nan, nan, false},
      {bytes("a"), Value("a"), true},
      {Value("a"), bytes("a"), true},
      {Value("a"), Value("b"), false},
      {J("[1, 2]"), J("[1.0, 2.0]"), true},
      {J("[1, 2]"), J("[2, 1]"), false},
      {J("[1, 2]"), J("[1, 2, 3]"), false},
      {J(R"({"a": 1})"), anyMap({{Value("a"), Value(1)}}), false},
      {anyMap({{Value("a"), Value(1)}}), anyMap({{Value("a"), Value(1.0)}}), true},
      {anyMap({{Value(1), Value(1)}}), anyMap({{Value(1.0), Value(1)}}), false},
      {Value(), Value(), true},
      {Value(), Value(""), false},
      {Value(), Value(0), false},
      {Value(true), Value(true), true},
      {Value(true), Value(1), false},
      {J(R"({"a": 1})"), J(R"({"a": 1, "b": 2})"), false},
      {J(R"({"a": 1, "b": 2})"), J(R"({"a": 1})"), false},
      {J(R"({"a": [1, {"b": 2}]})"), J(R"({"a": [1.0, {"b": 2.0}]})"), true},
      {timeValue("2020-01-01T00:00:00Z"), timeValue("2020-01-01T00:00:00Z"), true},
      // The same instant written in another zone is another time.
      {timeValue("2020-01-01T01:00:00+01:00"), timeValue("2020-01-01T00:00:00Z"), false},
      {timeValue("2020-01-01T00:00:00Z"), Value("2020-01-01 00:00:00 +0000 UTC"), false},
      // Integers compare as their nearest floats.
      {Value(std::numeric_limits<std::uint64_t>::max()), Value(18446744073709551616.0), true},
      {Value(std::int64_t{9007199254740993}), Value(std::int64_t{9007199254740992}), true},
      {bytes("ab"), bytes("ab"), true},
      {J(R"({"a": 1})"), J(R"({"a": 2})"), false},
      {J(R"({"a": 1})"), J(R"({"b": 1})"), false},
      {J("[]"), J("{}"), false},
      {Value(1), Value("1"), false},
      {Lazy(FuncType::Int64, Value(3)), Value(3), true},
      {Value("x"), Lazy(FuncType::String, Value("x")), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(deepEqual(c.a, c.b), c.equal)
        << tavlo::ToString(c.a) << " vs " << tavlo::ToString(c.b);

  // A function that takes a parameter equals nothing, not even itself; lazy functions, by
  // contrast, are compared by their results in the table above.
  const Value f =
      tavlo::MakeFunction({{FuncType::Int64}, false, {FuncType::Int64}},
                          [](std::span<const Value>) -> tavlo::CallResult { return {}; });
  EXPECT_FALSE(deepEqual(f, f));
}

TEST(DeepEqual, SelfContainingListsEndInsteadOfOverflowing) {
  Value l = Value::NewList();
  l.asList().push_back(l);  // a cycle: the list holds itself
  // Comparing item by item would descend forever here, so the comparison has to give up, and
  // giving up counts as unequal even for the very same list.
  EXPECT_FALSE(deepEqual(l, l));
  l.asList().clear();  // break the cycle so the list can be freed
}

TEST(CodePoints, RangesIndexesAndSlices) {
  // The emoji takes four bytes, so the three code points start at bytes 0, 1 and 5 and the text
  // ends at byte 6.
  const std::string_view devil = "a😈b";
  ASSERT_EQ(devil.size(), 6u);
  EXPECT_EQ(stringLength(devil), 3u);
  // A byte that is not valid UTF-8 counts as one code point of its own, giving five here.
  EXPECT_EQ(stringLength("h\xffllo"), 5u);
  struct Case {
    std::int64_t start, end;
    std::size_t from, to;
  };
  // The end is exclusive: code points 1 to 2 cover bytes 1 to 5, the emoji alone. Positions
  // outside the text are clamped to its ends, and a reversed range becomes empty at its start, so
  // 2..1 gives 5..5.
  for (const Case& c : {Case{1, 2, 1, 5}, Case{5, 9, 6, 6}, Case{-3, 1, 0, 1}, Case{2, 1, 5, 5},
                        Case{0, 3, 0, 6}}) {
    const ByteRange r = runeRangeToByteOffsets(devil, c.start, c.end);
    EXPECT_EQ(r.start, c.from) << c.start << ".." << c.end;
    EXPECT_EQ(r.end, c.to) << c.start << ".." << c.end;
  }
  // Unlike runeRangeToByteOffsets, stringSlice includes its end position: 1 to 3 of "hello" is
  // three letters.
  EXPECT_EQ(stringSlice("hello", 1, 3), "ell");
  EXPECT_EQ(stringIndex(devil, 1), "😈");
  EXPECT_EQ(stringIndex(devil, 7), "");
  EXPECT_EQ(stringSlice("héllo", 1, 2), "él");
}

TEST(ListViews, OnlyForLists) {
  const Value one = J("[1]");
  auto joined = concatSlices(one, J(R"(["a"])"));
  ASSERT_TRUE(joined);
  EXPECT_TRUE(tavlo::SameValue(*joined, J(R"([1, "a"])")));
  EXPECT_EQ(one.asList().size(), 1u);  // operands unchanged
  EXPECT_FALSE(concatSlices(one, Value("a")));
  EXPECT_FALSE(concatSlices(Value("a"), one));

  // Both ends are included, so 0 to 1 yields two items. A reversed range is an empty list, which
  // is distinct from the empty optional returned for something that is not a list.
  auto part = sliceRange(J("[0, 1, 2]"), 0, 1);
  ASSERT_TRUE(part);
  EXPECT_TRUE(tavlo::SameValue(*part, J("[0, 1]")));
  auto empty = sliceRange(J("[0, 1, 2]"), 1, 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->asList().size(), 0u);

  EXPECT_FALSE(sliceLen(bytes("ab")));
  EXPECT_EQ(*sliceLen(J("[1, 2]")), 2u);
  EXPECT_TRUE(tavlo::SameValue(*sliceItem(J("[1, 2]"), 1), Value(2)));
  EXPECT_FALSE(sliceItem(Value("ab"), 0));

  // Source and target are the same list, so it grows while it is being read. Only the two items
  // present at the start may be appended; following the growing size would never end.
  Value self = J("[1, 2]");
  EXPECT_TRUE(appendSliceItems(self.asList(), self));
  EXPECT_TRUE(tavlo::SameValue(self, J("[1, 2, 1, 2]")));
  EXPECT_FALSE(appendSliceItems(self.asList(), Value(1)));

  // Returning false from the callback stops the walk after the current item: 1 and 2 are seen, 3
  // is not. Stopping early still counts as success; the function's own false means the value was
  // no list.
  std::vector<std::int64_t> seen;
  EXPECT_TRUE(iterateSlice(J("[1, 2, 3]"), [&](const Value& v) {
    seen.push_back(v.asInt());
    return v.asInt() < 2;
  }));
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2}));
  EXPECT_FALSE(iterateSlice(Value("abc"), [](const Value&) { return true; }));
}

TEST(Truncation, SaturatesInsteadOfUndefinedBehaviour) {
  // Fractions are cut towards zero, so -1.9 becomes -1 and not -2. In C++ a cast from NaN or from
  // a float outside the target's range is undefined, so those inputs need results of their own: 0
  // for NaN and the nearest limit for the rest.
  EXPECT_EQ(truncToInt64(1.9), 1);
  EXPECT_EQ(truncToInt64(-1.9), -1);
  EXPECT_EQ(truncToInt64(std::nan("")), 0);
  EXPECT_EQ(truncToInt64(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(truncToInt64(-1e300), std::numeric_limits<std::int64_t>::min());
  // -2^63 is exactly representable as a double and is still in range, so this is the boundary
  // itself and not a clamped value.
  EXPECT_EQ(truncToInt64(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(truncToInt64(std::numeric_limits<double>::infinity()),
            std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(truncToUint64(1e300), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(truncToUint64(-5), 0u);
  EXPECT_EQ(truncToUint64(std::nan("")), 0u);
  EXPECT_EQ(truncToUint64(3.7), 3u);
}

}  // namespace
}  // namespace kesso
