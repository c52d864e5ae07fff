#include "tavlo/error.hpp"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

TEST(ErrorPicture, Pretty) {
  const struct {
    std::string source;
    std::size_t offset, length;
    std::string want;
  } cases[] = {
      {"alpha beta gamma", 6, 4, "bad token at line 1 col 7\nalpha beta gamma\n......^^^^"},
      // Carets never run past the end of the line, and there is always one.
      {"ab\ncd", 1, 10, "bad token at line 1 col 2\nab\n.^"},
      {"ab", 2, 0, "bad token at line 1 col 3\nab\n..^"},
      // Up to three lines before the error line.
      {"l1\nl2\nl3\nl4\nl5 x", 9 + 6, 1, "bad token at line 5 col 4\nl2\nl3\nl4\nl5 x\n...^"},
      {"{c: 1\n\t\t\t]", 9, 1, "bad token at line 2 col 4\n{c: 1\n\t\t\t]\n...^"},
      // At the very end of a text ending in a newline: the line after it, column 1.
      {"abc\n", 4, 1, "bad token at line 2 col 1\nabc\n\n^"},
  };
  for (const auto& c : cases) {
    Error e = NewError(c.source, c.offset, c.length, "bad %s", "token");
    EXPECT_EQ(e.Pretty(), c.want) << c.source;
  }
}

TEST(ErrorPicture, KeepsItsOwnSourceAndClampsLength) {
  std::string src = "temporary";
  Error e = NewError(src, 3, 0, "x");
  src.assign("changed!!");
  EXPECT_EQ(e.Source(), "temporary");
  EXPECT_EQ(e.Length(), 1u);
  EXPECT_FALSE(Error());
  EXPECT_TRUE(e);
}

}  // namespace
}  // namespace tavlo
