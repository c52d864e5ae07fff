/*
 * Checks ConvertMapString on nested containers, on the text each kind of key turns into, on which
 * objects are kept, and on depth. The tests build values by hand and rely on copies of a container
 * Value sharing one container, so a change made through one handle shows through another.
 */
#include <gtest/gtest.h>

#include "tavlo/input.hpp"
#include "tavlo/testing/json_test_value.hpp"
#include "value/limits.hpp"
#include "value/print.hpp"

namespace tavlo {
namespace {

using testing::J;

// Nests an AnyMap in a list in an AnyMap in an AnyMap, so the conversion has to pass through a
// list to reach the innermost keys.
TEST(ConvertMapString, ConvertsNestedAnyMapKeysToText) {
  Value two = Value::NewAnyMap();
  two.asAnyMap().set(Value(std::int64_t{2}), Value("value"));
  Value list = Value::NewList();
  list.asList().push_back(two);
  Value inner = Value::NewAnyMap();
  inner.asAnyMap().set(Value(true), list);
  Value outer = Value::NewAnyMap();
  outer.asAnyMap().set(Value(std::int64_t{1}), inner);

  const Value converted = ConvertMapString(outer);
  ASSERT_TRUE(converted.isMap());
  EXPECT_TRUE(SameValue(converted, J(R"({"1": {"true": [{"2": "value"}]}})")))
      << ToString(converted);
  const Value& innerConverted = *converted.asMap().find("1");
  ASSERT_TRUE(innerConverted.isMap());
  EXPECT_TRUE(innerConverted.asMap().find("true")->asList()[0].isMap());
  // The AnyMap itself is left as it was.
  EXPECT_TRUE(outer.asAnyMap().find(Value(std::int64_t{1}))->isAnyMap());
}

TEST(ConvertMapString, KeyTexts) {
  Value any = Value::NewAnyMap();
  any.asAnyMap().set(Value("s"), Value(1));
  any.asAnyMap().set(Value(false), Value(2));
  any.asAnyMap().set(Value(std::int64_t{-3}), Value(3));
  // The largest 64-bit unsigned number, which does not fit a signed one and must still print in
  // full.
  any.asAnyMap().set(Value(std::uint64_t{18446744073709551615u}), Value(4));
  any.asAnyMap().set(Value(1.5), Value(5));
  // A whole floating-point number prints without a fraction, as "1", and 1e6 below prints as
  // "1e+06".
  any.asAnyMap().set(Value(1.0), Value(6));
  any.asAnyMap().set(Value(1e6), Value(7));
  any.asAnyMap().set(Value::FromTime(*ParseRFC3339("2020-01-01T12:00:00Z")), Value(8));
  const Value converted = ConvertMapString(any);
  std::vector<std::string_view> keys = converted.asMap().keys();
  // Sorted so that the comparison does not depend on the map's order; the expected list is written
  // in byte order.
  std::sort(keys.begin(), keys.end());
  const std::vector<std::string_view> expected = {
      "-3",    "1", "1.5", "18446744073709551615", "1e+06", "2020-01-01 12:00:00 +0000 UTC",
      "false", "s"};
  EXPECT_EQ(keys, expected);
}

TEST(ConvertMapString, ConvertsMapsAndListsInPlace) {
  Value any = Value::NewAnyMap();
  any.asAnyMap().set(Value(std::int64_t{7}), Value("x"));
  Value map = Value::NewMap();
  map.asMap().set("k", any);
  Value list = Value::NewList();
  list.asList().push_back(map);

  const Value converted = ConvertMapString(list);
  EXPECT_TRUE(converted.sameObject(list));
  EXPECT_TRUE(list.asList()[0].sameObject(map));
  // Seen through the original handle: the map itself was kept, and only its AnyMap entry was
  // replaced.
  ASSERT_TRUE(map.asMap().find("k")->isMap());
  EXPECT_TRUE(SameValue(*map.asMap().find("k"), J(R"({"7": "x"})")));
  EXPECT_TRUE(SameValue(ConvertMapString(Value("s")), Value("s")));
  EXPECT_TRUE(ConvertMapString(Value()).isNull());
}

TEST(ConvertMapString, StopsAtTheDepthLimit) {
  // A list that holds itself would otherwise recurse forever.
  Value cyclic = Value::NewList();
  cyclic.asList().push_back(cyclic);
  const Value converted = ConvertMapString(cyclic);
  EXPECT_TRUE(converted.sameObject(cyclic));
  // Breaks the cycle, so the list no longer holds itself when the handles go away.
  cyclic.asList().clear();

  Value deep = Value::NewAnyMap();
  Value current = deep;
  for (std::size_t i = 0; i < 2 * kMaxNestingDepth; ++i) {
    Value next = Value::NewAnyMap();
    current.asAnyMap().set(Value(std::int64_t{0}), next);
    // Moves on to the map just stored, so the next round nests one level deeper.
    current = next;
  }
  // The chain is twice as deep as the limit, so only its upper part is converted; the test needs
  // the call to return and the top to be a Map.
  const Value top = ConvertMapString(deep);
  EXPECT_TRUE(top.isMap());
}

}  // namespace
}  // namespace tavlo
