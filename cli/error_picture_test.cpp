#include "cli/error_picture.hpp"

#include <gtest/gtest.h>

#include <string>

#include "kesso/parser.hpp"
#include "tavlo/document.hpp"

namespace tavlo::cli {
namespace {

Error parseError(const std::string& text, bool detect) {
  ParseOptions options;
  options.EnableObjectDetection = detect;
  Document doc(options);
  return doc.Parse(text);
}

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Display columns of a picture line: every code point here is one column but the wide ones.
std::size_t columns(std::string_view line) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto b = static_cast<unsigned char>(line[i]);
    if ((b & 0xC0) == 0x80) continue;
    n += b == 0xE6 ? 2 : 1;  // 日 (E6 97 A5) is the only wide character used
  }
  return n;
}

// On short ASCII text the program's picture is the library's.
TEST(NotationPicture, IsTheLibraryPictureOnShortASCIIText) {
  for (const char* text : {"{a: 1} x", "[1\n2]", "{a[1b: 1}", "[1,\n2,\n3,\n4,\n5] x", "[1, 2"}) {
    const Error err = parseError(text, false);
    ASSERT_TRUE(err) << text;
    EXPECT_EQ(NotationPicture(err), err.Pretty()) << text;
  }
  auto parsed = kesso::Parse("a + ");
  ASSERT_TRUE(parsed.err);
  // The message once, with its line and column.
  EXPECT_EQ(ExpressionPicture(parsed.err, "a + "), parsed.err.Pretty("a + "));
}

TEST(NotationPicture, PlacesTheCaretByDisplayWidthInTheTextAsTyped) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      // Object detection added braces: the picture shows the text as typed, columns (in
      // bytes, as the library counts them) start at its first character.
      {"größe: [1, 2",
       "Expected ',' or ']' but found '}' at line 1 col 15\ngröße: [1, 2\n............^"},
      {"a: 1}x", "Expected EOF but found additional input: x at line 1 col 6\na: 1}x\n.....^"},
      // Wide characters take two columns, combining marks none.
      {"名前: [1, 2",
       "Expected ',' or ']' but found '}' at line 1 col 14\n名前: [1, 2\n...........^"},
      {"cafe\xcc\x81: [1",
       "Expected ',' or ']' but found '}' at line 1 col 11\ncafe\xcc\x81: [1\n........^"},
      // Tabs run to the next multiple of eight; controls show as their symbols.
      {"a:\t[1, 2",
       "Expected ',' or ']' but found '}' at line 1 col 9\na:      [1, 2\n.............^"},
      {"a: [\x1b[1, 2",
       "Expected ',' or ']' but found '}' at line 1 col 11\na: [\xe2\x90\x9b[1, 2\n..........^"},
  };
  for (const Case& c : cases) {
    const Error err = parseError(c.text, true);
    ASSERT_TRUE(err) << c.text;
    EXPECT_EQ(NotationPicture(err), c.want) << c.text;
  }
}

TEST(DrawPicture, CutsLongLinesToAWindowAroundTheError) {
  struct Case {
    const char* name;
    std::string source;
    std::size_t offset, length;
    std::string want;  // without the header line
  };
  const std::string as = repeat("a", 200), bs = repeat("b", 200);
  const Case cases[] = {
      {"middle of a long line", as + "X" + bs, 200, 1,
       "…" + repeat("a", 39) + "X" + repeat("b", 78) + "…\n" + repeat(".", 40) + "^"},
      {"span longer than the window", as + bs, 190, 300,
       "…" + repeat("a", 49) + repeat("b", 69) + "…\n" + repeat(".", 40) + repeat("^", 79)},
      {"end of a long line", repeat("a", 300), 300, 1,
       "…" + repeat("a", 117) + "\n" + repeat(".", 118) + "^"},
      {"start of a long line", "X" + as, 0, 1, "X" + repeat("a", 117) + "…\n^"},
      // A wide character cut at the left edge leaves a space, so columns stay aligned.
      {"wide characters", repeat("日", 100) + "X", 300, 1,
       "… " + repeat("日", 58) + "X\n" + repeat(".", 118) + "^"},
      {"long line above a short one", repeat("x", 300) + "\nabc", 302, 1,
       repeat("x", 120) + "…\nabc\n.^"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = DrawPicture("header", c.source, c.offset, c.length);
    EXPECT_EQ(got, "header\n" + c.want);
    std::size_t start = got.find('\n') + 1;
    for (std::size_t end; (end = got.find('\n', start)) != got.npos; start = end + 1)
      EXPECT_LE(columns(got.substr(start, end - start)), kPictureColumns + 1);
  }
}

TEST(ExpressionPicture, CountsCodePointsInTheHeaderAndColumnsInThePicture) {
  auto parsed = kesso::Parse("größe + ");
  ASSERT_TRUE(parsed.err);
  EXPECT_EQ(ExpressionPicture(parsed.err, "größe + "),
            parsed.err.Message() + " at line 1 col 9\ngröße + \n........^");
}

}  // namespace
}  // namespace tavlo::cli
