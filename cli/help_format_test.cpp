#include "cli/help_format.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/options.hpp"

namespace tavlo::cli {
namespace {

TEST(WrapText, BreaksAtSpacesWithinTheWidth) {
  struct Case {
    std::string text;
    std::size_t width, indent, column;
    std::string wrapped;
  };
  const Case cases[] = {
      {"", 10, 0, 0, ""},
      {"one two three", 80, 0, 0, "one two three"},
      {"one two three", 7, 0, 0, "one two\nthree"},
      {"one two three", 8, 2, 0, "one two\n  three"},
      {"one two three", 8, 2, 2, "one\n  two\n  three"},
      // A word longer than the width stays whole, on a line of its own.
      {"a averyveryverylongword b", 10, 0, 0, "a\naveryveryverylongword\nb"},
      // Line feeds of the text start lines with the indent; runs of spaces collapse.
      {"a\nb  c", 10, 3, 3, "a\n   b c"},
      // The first line starts further left than the others.
      {"aa bb cc", 7, 4, 0, "aa bb\n    cc"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WrapText(c.text, c.width, c.indent, c.column), c.wrapped) << c.text;
}

// Every line fits; every option is in one of the named groups (an option added without a
// group would show under a heading of its own), and the groups come in their order.
TEST(Help, IsGroupedAndFitsTheWidth) {
  const char* argv[] = {"tavlo", "--help"};
  const CommandLine help = ParseCommandLine(2, argv);
  ASSERT_EQ(help.exitCode, 0);
  std::istringstream lines(help.out);
  std::vector<std::string> headings;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), kHelpWidthNotTerminal) << line;
    if (!line.empty() && line.back() == ':' && line[0] != ' ') headings.push_back(line);
  }
  EXPECT_EQ(headings,
            (std::vector<std::string>{"Positionals:", "Input:", "Output:", "Query and expressions:",
                                      "Edits:", "Parsing TEXT:", "Other:", "Examples:"}));
}

}  // namespace
}  // namespace tavlo::cli
