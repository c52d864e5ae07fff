/*
 * Exercises FormatMessage through the Format and Trace templates, comparing whole strings for
 * fitting, mismatched, missing and surplus arguments.
 */
#include "value/format.hpp"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

TEST(Format, Verbs) {
  EXPECT_EQ(Format("Index %d out of range", -3), "Index -3 out of range");
  EXPECT_EQ(Format("got %T", 42), "got int");
  EXPECT_EQ(Format("(%v, %t) & (%v, %t)", "a", true, Value(), false), "(a, true) & (<nil>, false)");
  EXPECT_EQ(Format("key %s", std::string_view("x")), "key x");
  EXPECT_EQ(Format("100%%"), "100%");
  EXPECT_EQ(Format("%d", "x"), "%!d(string=x)");
  EXPECT_EQ(Format("%v %v", 1), "1 %!v(MISSING)");
  EXPECT_EQ(Format("a", 1), "a%!(EXTRA int=1)");
}

TEST(Format, TraceCallsOnlyWhenSet) {
  // An empty std::function tests false, so Trace returns early; calling it would throw
  // std::bad_function_call.
  DebugLogger none;
  Trace(none, "x %d", 1);
  std::string got;
  DebugLogger log = [&](std::string_view f, std::span<const Value> a) {
    got = FormatMessage(f, a);
  };
  Trace(log, "Setting key %s", "a.b");
  EXPECT_EQ(got, "Setting key a.b");
}

}  // namespace
}  // namespace tavlo
