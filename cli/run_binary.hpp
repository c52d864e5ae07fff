// Test helpers for the program's end-to-end tests: run a program with the given arguments
// and standard input and collect what it printed and its exit code; read files back; keep
// files in a scratch folder that goes away with the test.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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

// RunProgram with `bytes` in a regular file on standard input instead of a pipe (regular
// files are mapped rather than read).
ProgramRun RunProgramOnFile(const std::string& program, const std::vector<std::string>& args,
                            std::string_view bytes);

// The whole content of `path` (empty when it cannot be read).
std::string ReadFile(const std::filesystem::path& path);

// A fresh folder under /tmp named after `prefix`, removed with everything in it on
// destruction.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "tavlo-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Writes `content` to the file `name` in the folder and returns its path.
  std::filesystem::path write(const std::string& name, std::string_view content) const;
  const std::filesystem::path& path() const { return path_; }
  // Names in the folder, sorted, to see that no temporary file was left behind.
  std::vector<std::string> names() const;

 private:
  std::filesystem::path path_;
};

}  // namespace tavlo::cli::test_support
