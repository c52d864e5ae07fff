/*
 * Checks how bare notation text turns into typed values, and tests the white space, UTF-8, escape
 * and Base64 helpers next to it. Most tests walk a table and attach the row's text to each
 * failure, because a line number alone would not tell which row broke. The value tests run the
 * same function under two rules: by default a number too wide for its kind stays text, while the
 * piped-data rule turns it into a Float or reports it as out of range. The tests share no state
 * and can run in any order.
 */
#include "tavlo/notation/internal/coerce.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "value/print.hpp"

namespace tavlo {
namespace {

TEST(Coerce, Table) {
  const struct {
    const char* text;
    // Makes numbers Float and also admits forms the plain rule rejects, such as `+Inf` and
    // `0x1p-2`. It leaves words alone: `false` is still a Bool.
    bool forceFloat;
    Kind kind;  // Kind::String means "not coerced"
    // Not read for Kind::String rows. The kind needs its own check because the Int 1 and the Float
    // 1 both print as `1`.
    const char* printed;
  } cases[] = {
      {"1", false, Kind::Int, "1"},
      {"1", true, Kind::Float, "1"},
      {"-1", false, Kind::Int, "-1"},
      {"+1", false, Kind::Int, "1"},
      {"007", false, Kind::Int, "7"},
      {"007", true, Kind::Float, "7"},
      {"1.0", false, Kind::Float, "1"},
      {"1.", false, Kind::Float, "1"},
      {".5", false, Kind::Float, "0.5"},
      {"1e+4", false, Kind::Float, "10000"},
      {"1e3", false, Kind::Float, "1000"},
      {"1E3", false, Kind::Float, "1000"},
      {"1_000.5", false, Kind::Float, "1000.5"},
      {"1_000", false, Kind::String, ""},
      {"1__0.5", false, Kind::String, ""},
      {"_1.5", false, Kind::String, ""},
      {"1e", false, Kind::String, ""},
      {"+", false, Kind::String, ""},
      {".", false, Kind::String, ""},
      {"1.2.3", false, Kind::String, ""},
      {"12abc", false, Kind::String, ""},
      // One sign at most, in integers as in floats.
      {"+-5", false, Kind::String, ""},
      {"-+5", false, Kind::String, ""},
      {"+-5", true, Kind::String, ""},
      {"99999999999999999999", false, Kind::String, ""},
      // Above the Int range a decimal integer is a Uint while it fits 64 unsigned bits.
      {"9223372036854775808", false, Kind::Uint, "9223372036854775808"},
      {"+18446744073709551615", false, Kind::Uint, "18446744073709551615"},
      {"0018446744073709551615", false, Kind::Uint, "18446744073709551615"},
      {"18446744073709551616", false, Kind::String, ""},
      {"-9223372036854775809", false, Kind::String, ""},
      {"18446744073709551615", true, Kind::Float, "1.8446744073709552e+19"},
      {"99999999999999999999", true, Kind::Float, "1e+20"},
      {"9223372036854775807", false, Kind::Int, "9223372036854775807"},
      {"-9223372036854775808", false, Kind::Int, "-9223372036854775808"},
      {"1e400", false, Kind::String, ""},
      {"1e400", true, Kind::String, ""},
      {"0x1.8p1", false, Kind::Float, "3"},
      {"0x1p-2", false, Kind::String, ""},  // no `.`/`e`: read as an integer, which fails
      {"0x1p-2", true, Kind::Float, "0.25"},
      {"+Inf", true, Kind::Float, "+Inf"},
      {"-infinity", true, Kind::Float, "-Inf"},
      {"+Inf", false, Kind::String, ""},
      {"null", false, Kind::Null, "<nil>"},
      {"true", false, Kind::Bool, "true"},
      {"false", true, Kind::Bool, "false"},
      {"NULL", false, Kind::String, ""},
      {"True", false, Kind::String, ""},
      {"2020-01-01T12:00:00Z", false, Kind::Time, "2020-01-01 12:00:00 +0000 UTC"},
      {"2020-13-01T12:00:00Z", false, Kind::String, ""},
      {"2020-01-01", false, Kind::String, ""},
      {"hello", false, Kind::String, ""},
      {"", false, Kind::String, ""},
  };
  for (const auto& c : cases) {
    // The third argument is left at its default here, so even `1e400` must come back as plain text
    // with outOfRange unset.
    auto [v, ok, outOfRange] = coerceValue(c.text, c.forceFloat);
    EXPECT_FALSE(outOfRange) << c.text;
    if (c.kind == Kind::String) {
      EXPECT_FALSE(ok) << c.text;
      continue;
    }
    ASSERT_TRUE(ok) << c.text;
    EXPECT_EQ(v.kind(), c.kind) << c.text;
    EXPECT_EQ(ToString(v), c.printed) << c.text;
  }
}

// The rule for piped data: numbers never stay text.
TEST(Coerce, WideNumbersAsFloats) {
  // The text is an owning string because one row is built at run time; a pointer into that
  // temporary would dangle once the table is initialized.
  struct Case {
    std::string text;
    Kind kind;  // String: out of range
    const char* printed;
  };
  const Case cases[] = {
      {"1000000000000000000000", Kind::Float, "1e+21"},
      {"-9223372036854775809", Kind::Float, "-9.223372036854776e+18"},
      {"+100000000000000000000", Kind::Float, "1e+20"},
      {"18446744073709551615", Kind::Uint, "18446744073709551615"},
      {"-9223372036854775808", Kind::Int, "-9223372036854775808"},
      {"1e308", Kind::Float, "1e+308"},
      {"1e-400", Kind::Float, "0"},
      {"1e400", Kind::String, ""},
      {"-1.5e400", Kind::String, ""},
      {std::string(400, '9'), Kind::String, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // With the third argument true, an integer beyond 64 bits falls back to Float:
    // `-9223372036854775809` is one below the Int range and gives -9.223372036854776e+18. Integers
    // that fit keep their exact kind, and a number too small for a double, such as `1e-400`,
    // becomes 0 instead of failing.
    const Coerced coerced = coerceValue(c.text, false, true);
    if (c.kind == Kind::String) {
      EXPECT_FALSE(coerced.ok);
      // ok is false both for ordinary text and for a number no double can hold, so only this flag
      // tells them apart. 400 nines are far above the largest double, about 1.8e308.
      EXPECT_TRUE(coerced.outOfRange);
      // The notation's own rule keeps such text.
      EXPECT_FALSE(coerceValue(c.text, false).outOfRange);
      continue;
    }
    ASSERT_TRUE(coerced.ok);
    EXPECT_EQ(coerced.value.kind(), c.kind);
    EXPECT_EQ(ToString(coerced.value), c.printed);
  }
  // Text that is not a number is still text.
  for (const char* text : {"1_000x", "12abc", "1e400x", "-", "0x1p99999", "1.2.3"}) {
    // `1e400x` differs from the out-of-range `1e400` only by its last letter: the whole text must
    // be a number before its size matters.
    const Coerced coerced = coerceValue(text, false, true);
    EXPECT_FALSE(coerced.outOfRange) << text;
  }
}

// 9223372036854775808 is one above the largest Int. As a value it becomes a Uint, but as a key it
// is not coerced unless floats are forced.
TEST(Coerce, KeysHaveNoUnsignedIntegers) {
  for (const char* text : {"9223372036854775808", "18446744073709551615"})
    EXPECT_FALSE(coerceKey(text, false).ok) << text;
  EXPECT_EQ(coerceKey("9223372036854775807", false).value.kind(), Kind::Int);
  EXPECT_EQ(coerceKey("18446744073709551615", true).value.kind(), Kind::Float);
}

// A yes is only a hint: `-` and `2020-01-01` pass here, yet coerceValue leaves both as text. A
// wrong no would be the harmful answer, since a real value would then stay text.
TEST(Coerce, CanCoerceIsAQuickSuperset) {
  for (const char* yes : {"null", "true", "false", "2020-01-01", "1", "+x", "-", ".x", "0abc"})
    EXPECT_TRUE(canCoerce(yes)) << yes;
  for (const char* no : {"", "nul", "True", "abc", "x1", "@1"}) EXPECT_FALSE(canCoerce(no)) << no;
}

TEST(Text, WhiteSpaceAndUtf8) {
  EXPECT_EQ(TrimSpace(" \t\u00a0hi \u3000\n"), "hi");
  // A byte that is not valid UTF-8 is not white space, so trimming stops at it and keeps it.
  EXPECT_EQ(TrimSpace("\xff "), "\xff");
  EXPECT_TRUE(endsWithWhitespace("a\u2003"));
  EXPECT_FALSE(endsWithWhitespace("a"));
  EXPECT_FALSE(endsWithWhitespace(""));
  EXPECT_TRUE(IsValidUTF8("a\u00e9\U0001F608"));
  // In order: an overlong form, a surrogate half, a code point above U+10FFFF, a sequence cut
  // short and a lone continuation byte.
  for (const char* bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\x80"})
    EXPECT_FALSE(IsValidUTF8(bad)) << bad;
  // The four-byte character counts once and the invalid byte also counts once: a, the emoji, b and
  // the stray byte make 4.
  EXPECT_EQ(RuneCount("a\U0001F608b\xff"), 4u);
  EXPECT_EQ(getu4("\\u00e9"), 0xE9);
  // -1 reports failure, here for a character that is not a hex digit and below for only three
  // digits.
  EXPECT_EQ(getu4("\\u00g9"), -1);
  EXPECT_EQ(getu4("\\u00e"), -1);
}

TEST(Base64, RoundTripAndErrors) {
  EXPECT_EQ(DecodeBase64("wg=="), "\xc2");
  EXPECT_EQ(DecodeBase64("aGVsbG8="), "hello");
  EXPECT_EQ(DecodeBase64(""), "");
  // Padding is required and must come last: `abc` lacks it, `ab=c` has data after it and `a===`
  // has too much. `$` is outside the alphabet.
  for (const char* bad : {"notbase64", "a===", "ab=c", "ab$=", "abc"})
    EXPECT_FALSE(DecodeBase64(bad).has_value()) << bad;
  // Lengths 0 to 4 cover each remainder modulo 3, and so each amount of padding.
  for (std::string s : {"", "a", "ab", "abc", "abcd", "\xff\x00\x10"}) {
    std::string enc;
    AppendBase64(enc, s);
    EXPECT_EQ(DecodeBase64(enc), s) << enc;
  }
}

TEST(CommentRule, CanEndValueBeforeComment) {
  // The text after `%` must really decode: `%wg==` passes and `%notbase64` does not, matching the
  // Base64 test above. A lone `@` names nothing and is refused.
  for (const char* yes : {"undefined", "@f", "%wg==", "1", "true", "1.25", "2025-04-03T15:19:22Z"})
    EXPECT_TRUE(canEndValueBeforeComment(yes, false)) << yes;
  for (const char* no : {"", "@", "%notbase64", "1e", "+", ".", "foo"})
    EXPECT_FALSE(canEndValueBeforeComment(no, false)) << no;
}

}  // namespace
}  // namespace tavlo
