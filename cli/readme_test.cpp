// The `$ tavlo ...` examples of README.md and of the man page, run with the built program:
// each command line in a fenced block is followed by the output it must print. Blocks fenced
// as ```native make files or run other programs: they run natively, each in a scratch folder
// of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run_binary.hpp"

namespace tavlo::cli {
namespace {

struct Example {
  std::string command;
  std::string output;
  int line = 0;
  int block = 0;  // the fenced block it stands in, counted from 1
  // In a ```native block: run by the native build only, in a scratch folder of its block,
  // since it makes files or runs other programs (which the page and the wasm runner under
  // node cannot). The block's lines run one after another in that folder.
  bool nativeOnly = false;
};

constexpr std::string_view kFence = "```";
constexpr std::string_view kNativeFence = "```native";

std::vector<Example> readmeExamples(const std::string& path) {
  std::ifstream in(path);
  std::vector<Example> examples;
  std::string line;
  bool inBlock = false, nativeBlock = false;
  int block = 0;
  // Output lines belong to the last command of the same block only.
  Example* current = nullptr;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.rfind(kFence, 0) == 0) {
      inBlock = !inBlock;
      nativeBlock = inBlock && line == kNativeFence;
      block += inBlock;
      current = nullptr;
      continue;
    }
    if (!inBlock) continue;
    if (line.rfind("$ ", 0) == 0) {
      examples.push_back({line.substr(2), "", lineNo, block, nativeBlock});
      current = &examples.back();
    } else if (current != nullptr) {
      current->output += line + "\n";
    }
  }
  return examples;
}

TEST(Readme, ExamplesPrintWhatTheySay) {
  const auto examples = readmeExamples(TAVLO_README);
  ASSERT_FALSE(examples.empty());
  std::string binDir = std::filesystem::path(TAVLO_BINARY).parent_path().string();
  // Another build of the program may stand in (the wasm one, behind a script that runs it):
  // the folder of its `tavlo`, and the file it runs, without which there is nothing to test.
  // It runs the examples the page runs, not the native ones.
  bool native = true;
  if (const char* dir = std::getenv("TAVLO_README_BIN_DIR")) {
    const char* needs = std::getenv("TAVLO_README_NEEDS");
    if (needs != nullptr && !std::filesystem::exists(needs))
      GTEST_SKIP() << needs << " is not built";
    binDir = dir;
    native = false;
  }
  const std::string path =
      binDir + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  // Each native block's scratch folder, made when its first line runs.
  std::unique_ptr<test_support::TempDir> scratch;
  int scratchBlock = 0, ran = 0, left = 0;
  for (std::size_t i = 0; i < examples.size(); ++i) {
    const Example& ex = examples[i];
    SCOPED_TRACE("README.md line " + std::to_string(ex.line) + ": " + ex.command);
    if (ex.nativeOnly) {
      // Files and other programs are there for the block's tavlo lines.
      bool blockRunsTavlo = false;
      for (const Example& other : examples)
        blockRunsTavlo |=
            other.block == ex.block && other.command.find("tavlo") != std::string::npos;
      EXPECT_TRUE(blockRunsTavlo);
    } else {
      ASSERT_NE(ex.command.find("tavlo"), std::string::npos);
    }
    if (ex.nativeOnly && !native) {
      ++left;
      continue;
    }
    test_support::RunInput input;
    input.env = {"PATH=" + path};
    if (ex.nativeOnly) {
      if (scratchBlock != ex.block) {
        scratch = std::make_unique<test_support::TempDir>("tavlo-readme");
        scratchBlock = ex.block;
      }
      input.workingDir = scratch->path().string();
    }
    const test_support::ProgramRun run =
        test_support::RunProgram("/bin/sh", {"-c", ex.command}, input);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, ex.output);
    ++ran;
  }
  // Both counts in the test's output, so that a runner that leaves examples out says so.
  std::cout << "README.md: " << ran << " examples run, " << left
            << " native-only examples left to the native build\n";
}

// The man page's EXAMPLES, each `$ ` line with the lines it prints, run natively in one
// scratch folder (some make the files that later ones read). Lines are groff: `\-` is `-`,
// `\\` and `\e` are a backslash; any other escape fails the test rather than run as
// something the page does not show.
TEST(ManPage, ExamplesPrintWhatTheySay) {
  std::ifstream in(TAVLO_MAN_PAGE);
  std::vector<Example> examples;
  std::string line;
  bool inSection = false, inBlock = false;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.rfind(".SH ", 0) == 0) inSection = line == ".SH EXAMPLES";
    if (!inSection) continue;
    if (line == ".nf" || line == ".fi") {
      inBlock = line == ".nf";
      continue;
    }
    if (!inBlock) continue;
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] != '\\') {
        text += line[i];
      } else if (i + 1 < line.size() &&
                 std::string_view("-\\e").find(line[i + 1]) != std::string_view::npos) {
        text += line[++i] == '-' ? '-' : '\\';
      } else {
        ADD_FAILURE() << "tavlo.1 line " << lineNo
                      << ": an escape the test does not read: " << line;
      }
    }
    if (text.rfind("$ ", 0) == 0)
      examples.push_back({text.substr(2), "", lineNo});
    else if (!examples.empty())
      examples.back().output += text + "\n";
  }
  ASSERT_FALSE(examples.empty()) << "no EXAMPLES in " << TAVLO_MAN_PAGE;
  const test_support::TempDir scratch("tavlo-man");
  test_support::RunInput input;
  input.env = {"PATH=" + std::filesystem::path(TAVLO_BINARY).parent_path().string() + ":" +
               (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
  input.workingDir = scratch.path().string();
  for (const Example& ex : examples) {
    SCOPED_TRACE("tavlo.1 line " + std::to_string(ex.line) + ": " + ex.command);
    const test_support::ProgramRun run =
        test_support::RunProgram("/bin/sh", {"-c", ex.command}, input);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, ex.output);
  }
}

// The cells of a Markdown table row, `\|` read as `|`, each without its outer blanks.
std::vector<std::string> tableCells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      cell += row[++i];
    } else if (row[i] == '|') {
      const std::size_t from = cell.find_first_not_of(' '), to = cell.find_last_not_of(' ');
      cells.push_back(from == std::string::npos ? "" : cell.substr(from, to - from + 1));
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return cells;
}

// The text of a cell written as `code`.
std::string code(const std::string& cell) {
  return cell.size() >= 2 && cell.front() == '`' && cell.back() == '`'
             ? cell.substr(1, cell.size() - 2)
             : cell;
}

// The everyday jobs, by the command people run for them with another tool: each is a row of
// the README's table of everyday jobs, whose tavlo command is part of an example this test
// runs (natively at least).
TEST(Readme, EveryEverydayJobIsAnExample) {
  const char* const jobs[] = {
      "jq .user.name",
      "jq -r .db.port",
      "jq -r '.users[].name'",
      "jq -c '.users[]'",
      "jq '[.items[].name]'",
      "jq '.items[-1]'",
      "jq '.items[1:4]'",
      "jq -r .db.host config.json",
      "jq '.items | map(select(.price > 50))'",
      "jq -c 'select(.status >= 500)'",
      "jq .id",
      "jq '[.. | .id? // empty]'",
      "jq '.items | length'",
      "jq '{id, name}'",
      "jq keys_unsorted",
      "jq -e '.price * .qty > 30'",
      "jq '.db.port = 5433 | .db.tls = true'",
      "jq '.tags += [\"b\"]'",
      "jq 'del(.tmp)'",
      "jq --arg v \"$v\" '.user.name = $v'",
      "jq --argjson t \"$t\" '.tags = $t'",
      "jo name=\"$name\" roles=$(jo -a dev)",
      "yq -i '.db.host = \"a, b\"' c.json",
      "jq -s '.[0] * .[1]' a.json b.json",
      "yq -o json",
      "yq -o yaml",
      "jq -S",
      "jq '.a | flatten'",
      "gron",
      "gron -u",
  };
  std::ifstream in(TAVLO_README);
  std::string line;
  bool inSection = false;
  std::vector<std::vector<std::string>> rows;
  while (std::getline(in, line)) {
    if (line.rfind("#", 0) == 0) inSection = line == "### Everyday jobs";
    if (inSection && line.rfind("| ", 0) == 0) rows.push_back(tableCells(line));
  }
  ASSERT_GT(rows.size(), 1u) << "no table of everyday jobs";
  const auto examples = readmeExamples(TAVLO_README);
  for (const char* job : jobs) {
    SCOPED_TRACE(job);
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& cells) {
      return cells.size() == 3 && code(cells[1]) == job;
    });
    ASSERT_TRUE(row != rows.end()) << "not in the table of everyday jobs";
    const std::string command = code((*row)[2]);
    EXPECT_TRUE(std::any_of(
        examples.begin(), examples.end(),
        [&](const Example& ex) { return ex.command.find(command) != std::string::npos; }))
        << command << " is in no example";
  }
}

// The performance section is written by bench/readme-performance.sh from a report of
// bench/cli.sh, with the date and the machine of the run; the script replaces only that
// section.
TEST(Readme, PerformanceSectionComesFromABenchmarkReport) {
  const std::string readme = test_support::ReadFile(TAVLO_README);
  const std::string begin = "<!-- performance: begin -->\n", end = "<!-- performance: end -->";
  const std::size_t from = readme.find(begin), to = readme.find(end);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  const std::string section = readme.substr(from + begin.size(), to - from - begin.size());
  EXPECT_EQ(section.rfind("Measured 20", 0), 0u) << section;
  EXPECT_NE(section.find(" on "), std::string::npos) << section;
  EXPECT_NE(section.find("| task |"), std::string::npos) << section;

  test_support::TempDir dir;
  const std::string report =
      "## tavlo benchmarks\n\n- date: 2030-01-02 03:04 UTC, 8 cores, load average 1 2 3\n"
      "- machine: Some CPU, 16 GiB, Debian\n- input: 10 records, 99 bytes (0.0 MiB)\n"
      "- tools: jq-1.6\n\n### 0.0 MiB file: time (median of 3 runs)\n\n"
      "| task | after | jq | ratios (other / after) |\n|---|---|---|---|\n"
      "| filter | 1.0 ms | 9.0 ms | jq 9.0x |\n\n### 0.0 MiB file: peak memory\n\n| x |\n";
  const auto reportPath = dir.write("report.md", report);
  const auto copy = dir.write("README.md", "# t\n\nbefore\n" + begin + "old\n" + end + "\nafter\n");
  const std::string script =
      std::filesystem::path(TAVLO_README).parent_path() / "bench" / "readme-performance.sh";
  const test_support::ProgramRun run =
      test_support::RunProgram("/bin/bash", {script, reportPath.string(), copy.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string written = test_support::ReadFile(copy);
  EXPECT_EQ(written.rfind("# t\n\nbefore\n" + begin + "Measured 2030-01-02 03:04 UTC, 8 cores", 0),
            0u)
      << written;
  EXPECT_NE(written.find("on Some CPU, 16 GiB, Debian"), std::string::npos) << written;
  EXPECT_NE(written.find("| filter | 1.0 ms | 9.0 ms | jq 9.0x |\n" + end + "\nafter\n"),
            std::string::npos)
      << written;
  EXPECT_EQ(written.find("old"), std::string::npos);
  EXPECT_EQ(written.find("| x |"), std::string::npos);
}

}  // namespace
}  // namespace tavlo::cli
