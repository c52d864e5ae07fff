// The command line's shortcut for plain text against the argument parser: the bytes are the
// arguments, separated by NUL bytes. Whenever the shortcut answers, the parser must give the
// same options, and ParseCommandLine must agree with the parser on everything it returns.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.hpp"
#include "fuzz/testing/check.hpp"

using namespace tavlo;
using namespace tavlo::fuzzing;

using namespace std::string_literals;

// Splits the input into arguments behind a fixed program name and hands the same argv to the
// argument parser, to ParseCommandLine and to PlainTextOptions. The argument parser's answer is
// the reference for the other two. The target keeps no state of its own between inputs.
extern const std::vector<std::string> kFuzzSeeds;
// An octal escape takes at most three digits, so `a:\0001` is `a:`, a NUL and `1`: two arguments.
// The `s` suffix keeps the bytes after a NUL.
const std::vector<std::string> kFuzzSeeds = {"a:\0001"s,
                                             "name:\0Alice,\0tags:\0[a, b]"s,
                                             "-c\0a: 1"s,
                                             "--\0-c"s,
                                             "-o\0yaml\0x"s,
                                             "{}"s,
                                             "%%"s,
                                             "\0"s,
                                             "[1,2]"s,
                                             "\x01["s,
                                             "-1"s,
                                             "--help"s,
                                             "-q\0a\0-f\0x.json"s,
                                             "a=b"s,
                                             "--x=1"s,
                                             "-"s,
                                             "++"s,
                                             "é"s,
                                             "\n"s,
                                             "@f"s};

namespace {

constexpr std::size_t kMaxArguments = 64;

std::string describe(const std::vector<std::string>& args) {
  std::string s = "tavlo";
  for (const std::string& a : args) s += " '" + a + "'";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  // Two NULs in a row give an empty argument, but one at the very end adds none: `a\0` is just
  // `a`. Bytes after the 64th argument are ignored.
  while (!bytes.empty() && args.size() < kMaxArguments) {
    const std::size_t end = bytes.find('\0');
    args.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
  }
  // These pointers borrow from `args`, which must not change from here on. No argument holds a
  // NUL, so none is cut short as a C string.
  std::vector<const char*> argv{"tavlo"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  const int argc = int(argv.size());

  const cli::CommandLine want = cli::ParseWithArgumentParser(argc, argv.data());
  const cli::CommandLine got = cli::ParseCommandLine(argc, argv.data());
  const std::string shown = describe(args);
  // An empty result means the shortcut declined, which is no mismatch.
  if (const std::optional<cli::Options> plain = cli::PlainTextOptions(argc, argv.data()))
    Require(want.options && *want.options == *plain, "shortcut differs from the parser", shown);
  Require(got.options == want.options, "options differ from the parser", shown);
  // Without options these three fields are the whole outcome, so a rejected command line is
  // compared too.
  Require(got.exitCode == want.exitCode && got.out == want.out && got.err == want.err,
          "messages differ from the parser", shown);
  return 0;
}
