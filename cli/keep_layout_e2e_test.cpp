// Runs the built tavlo program on edits that keep the text: -i and --keep-layout on JSON
// with and without comments, and --input jsonc.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/run_binary.hpp"

namespace tavlo::cli {
namespace {

namespace fs = std::filesystem;
using test_support::Case;
using test_support::ProgramRun;
using test_support::ReadFile;
using test_support::RunInput;
using test_support::RunTable;
using test_support::RunTavlo;
using test_support::TempDir;

const char* const kSettings =
    "{\n"
    "  // editor settings\n"
    "  \"editor.tabSize\": 4, /* four */\n"
    "  \"files.exclude\": {\n"
    "    \"**/.git\": true, // vcs\n"
    "  },\n"
    "}\n";

TEST(KeepLayout, InPlaceKeepsCommentsAndTrailingCommas) {
  TempDir dir;
  // The same text is edited under both endings, so -i has to accept comments in a .json file,
  // although --input json refuses them in the table below.
  for (const char* name : {"settings.json", "tsconfig.jsonc"}) {
    SCOPED_TRACE(name);
    const fs::path file = dir.write(name, kSettings);
    // The program receives editor\.tabSize, where the backslash keeps the dot inside the key. The
    // bare dot before dist steps into the map.
    const ProgramRun run =
        RunTavlo({"-i", file, "editor\\.tabSize: 2, files\\.exclude.dist: true"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The new member lands after the comment that trails the last member, with the same
    // indentation and a trailing comma.
    EXPECT_EQ(ReadFile(file),
              "{\n"
              "  // editor settings\n"
              "  \"editor.tabSize\": 2, /* four */\n"
              "  \"files.exclude\": {\n"
              "    \"**/.git\": true, // vcs\n"
              "    \"dist\": true,\n"
              "  },\n"
              "}\n");
  }
}

TEST(KeepLayout, StandardOutputAndJSONC) {
  TempDir dir;
  const fs::path settings = dir.write("s.jsonc", kSettings);
  // Printing the value, unlike splicing the text, drops comments and trailing commas and ends with
  // a line feed.
  const std::string value = "{\"editor.tabSize\":4,\"files.exclude\":{\"**/.git\":true}}\n";
  // Exit code 2 stands for refused options, 3 for input that does not parse. An unclosed comment
  // is reported where it starts, at column 9, not at the end of the input.
  const Case cases[] = {
      {"spliced to standard output",
       {"--keep-layout", "b: [1]"},
       "{\"a\": 1.50}",
       0,
       "{\"a\": 1.50, \"b\": [1]}",
       ""},
      {"from a file, with comments",
       {"--keep-layout", "-f", settings, "editor\\.tabSize: 8"},
       std::nullopt,
       0,
       std::string(kSettings).replace(43, 1, "8"),
       ""},
      {"--input jsonc", {"--input", "jsonc", "-c"}, kSettings, 0, value, ""},
      {".jsonc", {"-c", "-f", settings}, std::nullopt, 0, value, ""},
      {"--input jsonc, a query",
       {"--input", "jsonc", "-q", "files\\.exclude"},
       kSettings,
       0,
       "{\n  \"**/.git\": true\n}\n",
       ""},
      {"--input json stays strict", {"--input", "json", "-c"}, kSettings, 3, "", "line 2 col 3"},
      {"a comment that does not end",
       {"--input", "jsonc"},
       "{\"a\": 1 /* x",
       3,
       "",
       "line 1 col 9"},
      {"--keep-layout with -c", {"--keep-layout", "-c", "a: 1"}, "{}", 2, "", "--keep-layout"},
      {"--keep-layout with -o",
       {"--keep-layout", "-o", "yaml", "a: 1"},
       "{}",
       2,
       "",
       "--keep-layout"},
      {"--keep-layout with YAML",
       {"--keep-layout", "--input", "yaml", "a: 1"},
       "{} # none yet",
       0,
       "{a: 1} # none yet",
       ""},
      {"--doc without -i or --keep-layout", {"--doc", "1", "a: 1"}, "{}", 2, "", "--doc needs"},
      {"--doc on JSON", {"--keep-layout", "--doc", "0", "a: 1"}, "{}", 2, "", "YAML input"},
      {"--doc past the documents",
       {"--keep-layout", "--input", "yaml", "--doc", "2", "a: 1"},
       "a: 0\n---\na: 1\n",
       2,
       "",
       "it holds 2 (--doc 0 to 1)"},
      {"--keep-layout on bad JSON",
       {"--keep-layout", "a: 1"},
       "{\"a\": }",
       3,
       "",
       "standard input: "},
  };
  RunTable(cases);
}

}  // namespace
}  // namespace tavlo::cli
