// An in-place edit against the same edit written to standard output, in process: the first
// byte picks the file's format (JSON, YAML, CBOR) and the options (-c, -S, and --force unless
// bit 16 is set); then come the file's bytes and, after a NUL byte, TEXT. When the edit
// succeeds on standard output (with --keep-layout for a JSON file neither made compact nor
// sorted, and for a YAML file not sorted), the in-place edit succeeds too and leaves exactly that
// output in the file, or (without --force) refuses a change of kind with exit 2; when it fails, the
// file keeps its bytes. Either way no temporary file is left beside it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.hpp"
#include "cli/testing/in_process.hpp"
#include "fuzz/testing/check.hpp"

using namespace tavlo;
using namespace tavlo::fuzzing;

using namespace std::string_literals;

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = {
    "\x00{\"a\": 1}\0b: 2"s,
    "\x00{\n  \"a\": [1, 2]\n}\n\0a[]: 3, z: x"s,
    "\x04{\"b\": 1, \"a\": {\"d\": 1, \"c\": 2}}\0e: 0"s,
    "\x08{\"b\": 1, \"a\": {\"d\": 1, \"c\": 2}}\n\0e: 0"s,
    "\x01"
    "a: 1\nl: [x]\n\0l[]: z"s,
    "\x09"
    "b: 1\na: 2\n\0c: {d: 1}"s,
    "\x02\xa1\x61\x61\x01\0b: 2"s,
    "\x0a\xa2\x61\x62\x01\x61\x61\x02\0c: 3"s,
    "\x00{\"a\": \0b: 1"s,
    "\x00{\"a\": 1}\0b: \"x"s,
    "\x01"
    "a: 1\na: 2\n\0b: 1"s,
    "\x02\xff\0b: 1"s,
    "\x00[1, 2]\0[0]: 9"s,
    "\x10{\"a\": [1]}\0a.b: 1"s,
    "\x11"
    "a: 1\n\0x=1"s,
    "\x00{\"a\": \"\\u00e9\\ud83d\\ude08\", \"n\": 18446744073709551615}\0m: 1.5e300"s,
    "\x00{}\0"s,
    "{",
    "}",
    "[",
    "\"",
    ":",
    ",",
    "\n",
    std::string(1, '\0'),
};

namespace {

namespace fs = std::filesystem;

// A JSON file is written back compact when it was on one line, else indented.
bool onOneLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.remove_suffix(1);
  return text.find('\n') == std::string_view::npos;
}

// A folder for the edited files, on a memory filesystem when there is one (flushing a file
// to disk there costs nothing).
const fs::path& folder() {
  static const fs::path path = [] {
    std::string pattern =
        (fs::is_directory("/dev/shm") ? "/dev/shm"s : "/tmp"s) + "/tavlo-in-place-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return path;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t nul = rest.find('\0');
  const std::string content(rest.substr(0, nul));
  // An empty pipe carries no data (the input is null), while an empty file is read as it is.
  if (content.empty()) return 0;
  const std::string text(nul == std::string_view::npos ? "a: 1" : rest.substr(nul + 1));

  cli::Options edit;
  cli::Options printed;
  const char* extension = ".json";
  switch (flags & 3) {
    case 1:
      edit.input = cli::InputFormat::YAML;
      printed.output = cli::OutputFormat::YAML;
      extension = ".yaml";
      break;
    case 2:
      edit.input = cli::InputFormat::CBOR;
      printed.output = cli::OutputFormat::CBOR;
      extension = ".cbor";
      break;
    default:
      edit.input = cli::InputFormat::JSON;
      printed.output = cli::OutputFormat::JSON;
      break;
  }
  edit.compact = (flags & 4) != 0;
  edit.sortKeys = printed.sortKeys = (flags & 8) != 0;
  edit.force = (flags & 16) == 0;
  edit.text = printed.text = {text};
  printed.input = edit.input;
  // -i reads a JSON file's comments and trailing commas as white space, as --input jsonc does.
  printed.jsonComments = edit.input == cli::InputFormat::JSON;
  // A JSON file is spliced, as --keep-layout writes it, unless -c or -S rewrite it; a YAML
  // file unless -S does.
  printed.keepLayout = !edit.sortKeys && ((edit.input == cli::InputFormat::JSON && !edit.compact) ||
                                          edit.input == cli::InputFormat::YAML);
  printed.compact = !printed.keepLayout &&
                    (edit.compact || (edit.input == cli::InputFormat::JSON && onOneLine(content)));

  const fs::path file = folder() / (std::string("data") + extension);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
  edit.inPlace = file.string();

  const cli::testing::InProcessRun reference = cli::testing::RunInProcess(printed, content);
  const cli::testing::InProcessRun inPlace = cli::testing::RunInProcess(edit, std::nullopt);
  const std::string after = readFile(file);
  Require(inPlace.out.empty(), "an in-place edit printed something", content);
  const bool refused = !edit.force && inPlace.exitCode == 2 &&
                       inPlace.err.find("--force allows it") != std::string::npos;
  if (refused) {
    Require(after == content, "a refused edit changed the file", content);
  } else if (reference.exitCode == 0) {
    Require(inPlace.exitCode == 0,
            "the in-place edit failed where output succeeded: " + inPlace.err, content);
    Require(after == reference.out, "the file differs from the output", content);
  } else {
    Require(inPlace.exitCode == reference.exitCode,
            "exit codes differ: " + reference.err + " / " + inPlace.err, content);
    Require(after == content, "a failed edit changed the file", content);
  }
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder())) ++entries;
  Require(entries == 1, "a temporary file was left behind", content);
  fs::remove(file);
  return 0;
}
