// The value built while reading notation against the recorded route (Parse, then Apply), which
// is the reference: the same value, map order and kinds included, and the same error.
#include "tavlo/notation/internal/notation_builder.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tavlo/testing/decimal_generator.hpp"
#include "tavlo/testing/describe_for_test.hpp"
#include "tavlo/testing/notation_generator.hpp"
#include "tavlo/testing/notation_routes.hpp"

namespace tavlo {
namespace {

using testing::CompareWithRecordedRoute;
using testing::kDetect;
using testing::kFloats;
using testing::kNone;
using testing::kStrKeys;
using testing::optionsFor;

// The forms people type, which the builder must take (and get right) rather than leave to the
// recorded route.
TEST(NotationBuilder, BuildsTheCommonFormsLikeTheRecordedRoute) {
  struct Case {
    const char* text;
    unsigned flags;
  };
  const Case cases[] = {
      {"name: Alice, tags: [a, b]", kDetect},
      {"name: Alice\nage: 31\nactive: true\nmanager: null", kDetect},
      {"address.city: Berlin, address.zip: \"10115\", address.geo: {lat: 52.5, lon: 13.4}",
       kDetect},
      {"{a: {b: 1}, a: {c: 2}}", kNone},              // repeated names merge
      {"{a: [1, 2, 3], a: [9]}", kNone},              // a list over a list sets by position
      {"{a: 1, a.b: 2}", kNone},                      // a scalar in the way becomes a map
      {"{a: {b: 1}, a: 2, a.c: 3}", kNone},           // and a map is replaced by a scalar
      {"{a: {b: 1}, a: {}}", kNone},                  // an empty object replaces
      {"{a: {b: 1}, a: {,}}", kNone},                 // an object with nothing in it does not
      {"{a: [[1, 2], [3]], a: [[4]]}", kNone},        // nested lists patch by position
      {"{a: [{x: 1}, {y: 2}], a: [{z: 3}]}", kNone},  // and so do the maps in them
      {"[1, 2.5, -3, 1e3, 0x10, 1_000, 2020-01-01T12:00:00Z, true, null, hello world]", kNone},
      {"[1, 2.5, -3, 007]", kFloats},
      {"{\"1\": a, \"a.b\": b, \"\": c, \" x \": d, \"*\": e, \"a,b\": f}", kNone},
      {"{\"a.b\": {c: 1}, a: {b: 2}}", kNone},
      {"{1: a, 2.5: b, true: c}", kStrKeys},
      {"url: http://example.com/x, note: a // comment\nnext: 1", kDetect},
      {"a: first line\\nsecond line, b: \"quoted \\\"text\\\" \\u00e9\", c: a\\,b", kDetect},
      {"bytes: %aGVsbG8=, empty: \"\", spaced:   padded   ", kDetect},
      {"// a comment first\nlist: [\n  1,\n  2 // two\n]\n", kDetect},
      {"a{b: 1, c{d: 2}}", kDetect},
      {"a: x // trailing comment", kDetect},
      {"ключ: значение, é.ü: ö\xC2\xA0", kDetect},
      {"[{}, [], {a: []}, [[]]]", kNone},
      {"\"just text\"", kNone},
      {"plain words", kDetect},
      {"  42  ", kNone},
      {"", kDetect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const testing::RouteComparison r = CompareWithRecordedRoute(c.text, optionsFor(c.flags));
    EXPECT_TRUE(r.built);
    EXPECT_EQ(r.difference, "");
  }
}

// Records like the benchmark's, many of them: long lists, shared shapes, dotted names.
TEST(NotationBuilder, BuildsManyRecordsLikeTheRecordedRoute) {
  std::string text = "count: 2\nitems: [\n";
  for (int i = 0; i < 2000; ++i) {
    if (i) text += ",\n";
    text += "  {id: " + std::to_string(i) + ", name: user " + std::to_string(i * 7) +
            ", score: " + std::to_string(i % 97) + ".25, tags: [a, b], address.city: C" +
            std::to_string(i % 5) + ", address.geo: {lat: 1.5, lon: -2}, joined: " + "2023-01-0" +
            std::to_string(1 + i % 9) + "T08:30:00Z}";
  }
  text += "\n]\nitems: [{id: x}]\n";
  const testing::RouteComparison r = CompareWithRecordedRoute(text, optionsFor(kDetect));
  EXPECT_TRUE(r.built);
  EXPECT_EQ(r.difference, "");
}

// Nesting just inside and just past the depth limit, as objects, lists and dotted names.
TEST(NotationBuilder, NestingAroundTheLimitAgrees) {
  for (std::size_t levels = kMaxNestingDepth - 10; levels <= kMaxNestingDepth + 2; ++levels) {
    for (const char* open : {"{a: ", "[", "{a.b: ", "{\"a\": [", "x{"}) {
      std::string text;
      const std::string close = std::string(open) == "["           ? "]"
                                : std::string(open) == "{\"a\": [" ? "]}"
                                                                   : "}";
      for (std::size_t i = 0; i < levels; ++i) text += open;
      text += "1";
      for (std::size_t i = 0; i < levels; ++i) text += close;
      SCOPED_TRACE(std::string(open) + " x " + std::to_string(levels));
      EXPECT_EQ(CompareWithRecordedRoute(text, optionsFor(kDetect)).difference, "");
    }
  }
}

// Numbers the builder reads itself (integers of up to 18 digits, decimals of up to 15 digits
// by one division) and all others, which it hands to the coercion rule: hard-to-round
// decimals of many digits, midpoints, subnormals, short decimals of every length and scale.
TEST(NotationBuilder, NumbersAgreeWithTheRecordedRoute) {
  testing::DecimalGenerator hard(7, testing::DecimalShape{.exponent = false});
  std::mt19937_64 rng(11);
  std::size_t failures = 0;
  for (int i = 0; i < 4000; ++i) {
    std::string number;
    if (i % 2 == 0) {
      number = hard.next().text;
    } else {
      // Up to 20 digits around the point, leading zeros now and then.
      const std::size_t whole = rng() % 12, fraction = rng() % 12;
      if (rng() % 4 == 0) number = "-";
      for (std::size_t d = 0; d < whole + 1; ++d) number.push_back(char('0' + rng() % 10));
      if (fraction) number.push_back('.');
      for (std::size_t d = 0; d < fraction; ++d) number.push_back(char('0' + rng() % 10));
    }
    for (unsigned flags : {unsigned(kDetect), unsigned(kDetect | kFloats)}) {
      const testing::RouteComparison r =
          CompareWithRecordedRoute("n: " + number + ", l: [" + number + "]", optionsFor(flags));
      if (!r.difference.empty() && ++failures <= 5) ADD_FAILURE() << number << "\n" << r.difference;
    }
  }
  EXPECT_EQ(failures, 0u);
}

// Adversarial generated texts under every combination of options: whatever the builder takes
// must come out as the recorded route has it, and every error must be the same.
TEST(NotationBuilder, GeneratedTextsAgreeWithTheRecordedRoute) {
  testing::NotationGenerator gen(20261221);
  std::size_t built = 0;
  std::size_t cases = 0;
  std::size_t failures = 0;
  for (; cases < 6000; ++cases) {
    const std::string text = gen.text();
    const unsigned flags = unsigned(gen.pick(16)) & ~unsigned(testing::kFiles);
    const testing::RouteComparison r = CompareWithRecordedRoute(text, optionsFor(flags));
    built += r.built;
    if (!r.difference.empty() && ++failures <= 5)
      ADD_FAILURE() << "flags " << flags << ", text:\n" << text << "\n" << r.difference;
  }
  EXPECT_EQ(failures, 0u);
  // The generator must reach the builder, or the comparison above shows nothing.
  EXPECT_GT(built, cases / 5);
}

}  // namespace
}  // namespace tavlo
