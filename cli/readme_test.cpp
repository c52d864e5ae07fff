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

}  // namespace
}  // namespace tavlo::cli
