/*
 * Tests the scanner directly on short literals, checking the position as well as the text
 * produced, since callers resume from wherever a helper stops. The escape and quoted-string tests
 * are tables of cases; the escape table runs through a small helper that consumes the backslash
 * first, as parseEscape requires.
 */
#include "tavlo/notation/internal/scanner.hpp"

#include <gtest/gtest.h>

#include "tavlo/notation/internal/coerce.hpp"

namespace tavlo::detail {
namespace {

// The text is four bytes: one for 'a', two for U+00E9 and one invalid byte, which reads as the
// replacement character with width 1. Hence back() returns from 3 to 1, and the end is at 4.
TEST(Scanner, NextPeekBackAndInvalidBytes) {
  Scanner d;
  d.reset("a\u00e9\xff");
  EXPECT_EQ(d.peek(), 'a');
  EXPECT_EQ(d.next(), 'a');
  EXPECT_EQ(d.next(), 0xE9);
  EXPECT_EQ(d.lastWidth(), 2u);
  d.back();
  EXPECT_EQ(d.position(), 1u);
  d.next();
  EXPECT_EQ(d.next(), kReplacementChar);
  EXPECT_EQ(d.lastWidth(), 1u);
  EXPECT_EQ(d.next(), kEOF);
  EXPECT_EQ(d.lastWidth(), 0u);
  d.back();  // after EOF back does nothing
  EXPECT_EQ(d.position(), 4u);
  EXPECT_TRUE(d.expect(kEOF));
}

TEST(Scanner, RuneStr) {
  EXPECT_EQ(Scanner::runeStr(kEOF), "EOF");
  EXPECT_EQ(Scanner::runeStr('\n'), "\\n");
  EXPECT_EQ(Scanner::runeStr(0x1F608), "\U0001F608");
}

// Runs parseEscape just after a backslash at the start of `text`.
std::pair<bool, std::string> escape(std::string_view text, bool quoted, bool include,
                                    std::size_t* endPos = nullptr) {
  Scanner d;
  d.reset(text);
  d.next();  // the backslash
  std::string out;
  bool ok = d.parseEscape(out, quoted, include);
  if (endPos) *endPos = d.position();
  return {ok, out};
}

TEST(Scanner, Escapes) {
  const struct {
    const char* text;
    bool quoted, include;
    bool ok;
    const char* out;
    std::size_t end;
  } cases[] = {
      {"\\.", false, false, true, ".", 2},
      {"\\,", false, true, true, "\\,", 2},
      {"\\{", false, true, true, "\\{", 2},
      {"\\}", false, false, false, "", 1},
      {"\\x", false, false, false, "", 1},
      {"\\\"", true, true, true, "\\\"", 2},
      {"\\\"", false, false, true, "\"", 2},
      {"\\.", true, false, false, "", 1},
      {"\\n", false, true, true, "\n", 2},
      {"\\t", true, false, true, "\t", 2},
      {"\\/", true, false, true, "/", 2},
      {"\\u000A", false, false, true, "\n", 6},
      {"\\u0000", false, false, true, std::string_view("\0", 1).data(), 6},
      {"\\u00e9x", true, false, true, "\u00e9", 6},
      {"\\ud83d\\ude08", true, false, true, "\U0001F608", 12},
      {"\\ud83d", true, false, true, "\uFFFD", 6},
      {"\\ud83d\\u0041", true, false, true, "\uFFFD", 6},
      {"\\ude08", true, false, true, "\uFFFD", 6},
      {"\\u12", true, false, false, "", 1},
      {"\\u12g4", true, false, false, "", 1},
  };
  for (const auto& c : cases) {
    std::size_t end;
    auto [ok, out] = escape(c.text, c.quoted, c.include, &end);
    EXPECT_EQ(ok, c.ok) << c.text;
    // A comparison with a C string would stop at the zero byte and expect empty text, so this case
    // needs a string of explicit length.
    if (std::string_view(c.text) == "\\u0000")
      EXPECT_EQ(out, std::string(1, '\0'));
    else
      EXPECT_EQ(out, c.out) << c.text;
    EXPECT_EQ(end, c.end) << c.text;
  }
}

// With escapeProp, path characters gain a backslash in the output, though a comma and a closing
// brace do not. The row with \q shows an unknown escape surviving unchanged.
TEST(Scanner, QuotedStrings) {
  const struct {
    const char* text;  // after the opening quote
    bool escapeProp;
    const char* out;
  } cases[] = {
      {"hello\" rest", false, "hello"},
      {"a\\\"b\"", false, "a\"b"},
      {"a\\\"b\"", true, "a\\\"b"},
      {"foo.bar\"", true, "foo\\.bar"},
      {"a,b:c[d]^e{f}\"", true, "a,b\\:c\\[d\\]\\^e\\{f}"},
      {"\\ud83d\\ude08\"", false, "\U0001F608"},
      {"x\\qy\"", false, "x\\qy"},
      {"\xff\"", false, "\uFFFD"},
  };
  for (const auto& c : cases) {
    Scanner d;
    d.reset(c.text);
    std::string out;
    Error err = d.parseQuoted(out, c.escapeProp);
    EXPECT_FALSE(err) << c.text << ": " << err.Message();
    EXPECT_EQ(out, c.out) << c.text;
  }
  // Without a closing quote, the error covers the contents only: it starts at 1, after the opening
  // quote, and spans the five bytes of hello.
  Scanner d;
  d.reset("\"hello");
  d.next();
  std::string out;
  Error err = d.parseQuoted(out, false);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "Expected quote but found EOF");
  EXPECT_EQ(err.Offset(), 1u);
  EXPECT_EQ(err.Length(), 5u);
}

TEST(Scanner, LineCommentsKeepTheAddedBrace) {
  Scanner d;
  d.reset("// note\nx");
  EXPECT_TRUE(d.skipComments(d.next()));
  EXPECT_EQ(d.peek(), 'x');

  // The flag marks the final brace as added, so the comment must end before it, although no
  // newline does so.
  d.reset("{a: 1 // note}", true);
  // Offset 6 is the first slash; next() takes it, as skipComments expects.
  d.seek(6);
  EXPECT_TRUE(d.skipComments(d.next()));
  EXPECT_EQ(d.peek(), '}');

  // A lone slash is no comment, and only the caller's own next() has moved the position.
  d.reset("/x");
  EXPECT_FALSE(d.skipComments(d.next()));
  EXPECT_EQ(d.position(), 1u);
}

}  // namespace
}  // namespace tavlo::detail
