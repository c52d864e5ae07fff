// Test helpers for the program's end-to-end tests: run a program with the given arguments
// and standard input and collect what it printed and its exit code; run the built tavlo on
// a table of cases; read files back; keep files in a scratch folder that goes away with the
// test.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo::cli::test_support {

struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
  long peakKB = 0;  // the program's peak resident memory (getrusage's ru_maxrss)
};

struct RunInput {
  // Bytes piped in on standard input (from a pipe); without them standard input is
  // `stdinPath`.
  std::optional<std::string> stdinBytes;
  // How many times stdinBytes are piped, one after the other; kEndless: until the program
  // stops reading (an endless input).
  std::size_t stdinRepeats = 1;
  static constexpr std::size_t kEndless = std::size_t(-1);
  std::string stdinPath = "/dev/null";
  // The program's address space in KiB (as `ulimit -v`), so a program that takes far more
  // memory than it should fails instead of the machine; 0: no limit. Not applied in a build
  // with AddressSanitizer, which reserves terabytes of address space for itself.
  std::size_t addressSpaceKB = 0;
  // The program's processor time in seconds (as `ulimit -t`): a program that would run
  // without end is killed by SIGXCPU instead; 0: no limit.
  unsigned cpuSeconds = 0;
  // Where standard output goes; empty means it is captured.
  std::string stdoutPath;
  // Standard input (when no bytes are piped) and/or standard output on a pseudo-terminal;
  // output written to the terminal is captured as it is (no line feed translation).
  bool stdinTerminal = false;
  bool stdoutTerminal = false;
  std::vector<std::string> env;  // extra NAME=value entries
  // The folder the program runs in; empty: the test's own.
  std::string workingDir;
};

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const RunInput& input = {});

// RunProgram with `bytes` in a regular file on standard input instead of a pipe (regular
// files are mapped rather than read).
ProgramRun RunProgramOnFile(const std::string& program, const std::vector<std::string>& args,
                            std::string_view bytes);

// The tavlo program the tests are built with.
const std::string& TavloBinary();

// Runs tavlo with `piped` on standard input (from a pipe), or /dev/null without it.
ProgramRun RunTavlo(const std::vector<std::string>& args,
                    std::optional<std::string> piped = std::nullopt);

// One row of a table of tavlo runs: what the program gets and what it must do.
struct Case {
  const char* name;
  std::vector<std::string> args;
  std::optional<std::string> piped;  // standard input (a pipe); none: /dev/null
  int exitCode = 0;
  std::string out;          // standard output, exactly
  std::string errContains;  // a text standard error holds; when empty, a run that exits 0
                            // writes nothing to standard error
};

// Runs each case (named in the failures) and checks its exit code, standard output and
// standard error; piped bytes are also given as a regular file on standard input, which the
// program maps instead of reading, and must give the same run.
void RunTable(std::span<const Case> cases);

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
