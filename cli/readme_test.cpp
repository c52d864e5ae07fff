// The `$ tavlo ...` examples of README.md, run with the built program: each command line
// in a fenced block is followed by the output it must print.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_binary.hpp"

namespace tavlo::cli {
namespace {

struct Example {
  std::string command;
  std::string output;
  int line = 0;
};

std::vector<Example> readmeExamples(const std::string& path) {
  std::ifstream in(path);
  std::vector<Example> examples;
  std::string line;
  bool inBlock = false;
  // Output lines belong to the last command of the same block only.
  Example* current = nullptr;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.rfind("```", 0) == 0) {
      inBlock = !inBlock;
      current = nullptr;
      continue;
    }
    if (!inBlock) continue;
    if (line.rfind("$ ", 0) == 0) {
      examples.push_back({line.substr(2), "", lineNo});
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
  if (const char* dir = std::getenv("TAVLO_README_BIN_DIR")) {
    const char* needs = std::getenv("TAVLO_README_NEEDS");
    if (needs != nullptr && !std::filesystem::exists(needs))
      GTEST_SKIP() << needs << " is not built";
    binDir = dir;
  }
  const std::string path =
      binDir + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  for (const Example& ex : examples) {
    SCOPED_TRACE("README.md line " + std::to_string(ex.line) + ": " + ex.command);
    ASSERT_NE(ex.command.find("tavlo"), std::string::npos);
    test_support::RunInput input;
    input.env = {"PATH=" + path};
    const test_support::ProgramRun run =
        test_support::RunProgram("/bin/sh", {"-c", ex.command}, input);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, ex.output);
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
