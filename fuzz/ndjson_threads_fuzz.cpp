// Streams of JSON lines on several threads against one thread, in process: options from the
// first two bytes (output format, query, expression, -e, --keep-going, --check; the number
// of threads, 2 to 16, the block size and whether the stream comes from a pipe in small
// pieces), then the stream, TEXT, a query and an expression separated by NUL bytes. Output,
// messages and exit code must be those of the single thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.hpp"
#include "cli/testing/in_process.hpp"
#include "fuzz/testing/check.hpp"
#include "fuzz/testing/fuzz_input.hpp"

using namespace tavlo;
using namespace tavlo::fuzzing;
using namespace std::string_literals;

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = {
    "\x08\x01{\"a\": 1}\n{\"a\": 2}\n\0\0a\0"s,
    "\x58\x8a{\"a\": 1}\n{\n{\"a\": 3}\r\n\0\0a\0"s,
    "\x10\x13{\"p\": 12}\n\n{\"p\": 3}\0\0\0p > 10"s,
    "\x34\x21\xef\xbb\xbf{\"a\": [1, 2]}\n[1,]\n{\"a\": []}\0b: x\0a[0]\0"s,
    "\x03\x0c{\"t\": \"2020-01-01T00:00:00Z\"}\n1e400\n-0\n\0\0\0"s,
    "\x95\x05{\"a\": 1}\n{\"a\": \"x\"}\n\0\0\0a + 1"s,
    "\x44\xff[[[[[[]]]]]]\n\"\xff\"\n18446744073709551616\n\0a[: 1\0\0"s,
    "{\"a\": 1}\n",
    "\n",
    "\r\n",
    "{",
    "}",
    "[",
    "]",
    "\"",
    "a",
    "1",
    "null",
    std::string(1, '\0'),
    "\xef\xbb\xbf",
    "\xff"};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::uint8_t a = std::uint8_t(bytes[0]), b = std::uint8_t(bytes[1]);
  const std::vector<std::string_view> parts = SplitInput(bytes.substr(2), 4);
  const std::string_view stream = parts[0], text = parts[1], query = parts[2], expr = parts[3];

  // Includes stay off: the fuzzer must not read files of the machine it runs on.
  std::vector<std::string> args{"tavlo", "--input", "ndjson", "--no-files"};
  static const char* const outputs[][2] = {
      {"-o", "json"}, {"-o", "cli"},   {"-o", "pretty"}, {"-o", "yaml"},
      {"-o", "cbor"}, {"-r", nullptr}, {"-S", nullptr},  {"--force-float", nullptr}};
  for (const char* arg : outputs[a & 7])
    if (arg) args.push_back(arg);
  const bool hasExpr = a & 16;
  if (a & 8) args.insert(args.end(), {"-q", std::string(query)});
  if (hasExpr) args.insert(args.end(), {"--expr", std::string(expr)});
  if (a & 32) args.push_back("-e");
  if (a & 64) args.push_back("--keep-going");
  if ((a & 128) && hasExpr) args.push_back("--check");
  if (!text.empty()) args.insert(args.end(), {"--", std::string(text)});

  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  cli::CommandLine cmd = cli::ParseCommandLine(int(argv.size()), argv.data());
  if (!cmd.options) return 0;
  cli::Options options = *cmd.options;

  options.threads = 1;
  const cli::testing::InProcessRun want = cli::testing::RunInProcess(options, stream);
  static const std::size_t blocks[] = {1, 7, 64, 1024, kStreamBlockBytes};
  // With many threads on small blocks, a block often runs before the lines of the blocks
  // before it are counted.
  static const std::size_t threads[] = {2, 3, 4, 5, 8, 9, 12, 16};
  options.threads = threads[b & 7];
  options.streamBlockBytes = blocks[(b >> 3) % 5];
  const std::size_t pieces = b & 128 ? 1 + (b >> 3) % 16 : 0;
  const cli::testing::InProcessRun got = cli::testing::RunInProcess(options, stream, pieces);

  std::string shown;
  for (const std::string& arg : args) shown += " '" + arg + "'";
  shown += " on " + std::to_string(options.threads) + " threads, blocks of " +
           std::to_string(options.streamBlockBytes) + " bytes";
  Require(got.exitCode == want.exitCode,
          shown + ": exit code " + std::to_string(got.exitCode) + ", one thread " +
              std::to_string(want.exitCode),
          bytes);
  Require(got.err == want.err, shown + ": messages\n" + got.err + "\none thread:\n" + want.err,
          bytes);
  Require(got.out == want.out, shown + ": output\n" + got.out + "\none thread:\n" + want.out,
          bytes);
  return 0;
}
