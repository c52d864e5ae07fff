#include "value/format.hpp"

#include <gtest/gtest.h>

#include <string>

#include "value/containers.hpp"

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

// A long value shows a preview: its first bytes, cut at a code point, then its kind and size.
TEST(Format, LongValuesAsPreviews) {
  Value list = Value::NewList();
  for (int i = 0; i < 2000; ++i) list.asList().push_back(Value(i));
  const std::string shown = Format("bad: %v!", list);
  EXPECT_EQ(shown.rfind("bad: [0 1 2 3", 0), 0u) << shown;
  EXPECT_TRUE(shown.ends_with("\u2026 (list of 2000 items)!")) << shown;
  EXPECT_LE(shown.size(), 5 + kMessagePreviewBytes + 40);
  Value map = Value::NewMap();
  for (int i = 0; i < 100; ++i) map.asMap().set("key" + std::to_string(i), Value(i));
  EXPECT_TRUE(Format("%v", map).ends_with(" (map of 100 entries)"));
  // Texts have more room; a cut never splits a code point.
  const std::string text(kMessagePreviewTextBytes, 'a');
  EXPECT_EQ(Format("%v", std::string_view(text)), text);
  std::string accents;
  for (int i = 0; i < 400; ++i) accents += "\u00e9";
  const std::string cut = Format("%v", std::string_view(accents));
  EXPECT_TRUE(cut.ends_with("\u2026 (string of 800 bytes)")) << cut;
  EXPECT_EQ(cut.substr(0, kMessagePreviewTextBytes), accents.substr(0, kMessagePreviewTextBytes));
  // Short values print whole, as before.
  EXPECT_EQ(Format("%v", Value::NewList()), "[]");
  // %s prints its text whole.
  EXPECT_EQ(Format("%s", std::string_view(accents)), accents);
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
