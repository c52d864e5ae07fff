// Test helper: runs a program with the given arguments and standard input and collects
// what it printed and its exit code.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavlo::cli::test_support {

struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

struct RunInput {
  // Bytes piped in on standard input (from a pipe); without them standard input is
  // `stdinPath`.
  std::optional<std::string> stdinBytes;
  std::string stdinPath = "/dev/null";
  // Where standard output goes; empty means it is captured.
  std::string stdoutPath;
  // Standard input (when no bytes are piped) and/or standard output on a pseudo-terminal;
  // output written to the terminal is captured as it is (no line feed translation).
  bool stdinTerminal = false;
  bool stdoutTerminal = false;
  std::vector<std::string> env;  // extra NAME=value entries
};

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const RunInput& input = {});

}  // namespace tavlo::cli::test_support
