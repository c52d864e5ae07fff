// The program end to end, in process: options from the first two bytes, then piped data, TEXT,
// a query and an expression separated by NUL bytes. Whatever they are, the exit code is one
// of the contract's; output appears exactly when the code says so, ends in a line feed
// (except CBOR), and is valid in its format; and JSON output fed back to the program comes
// out unchanged, as does CBOR output read back as the same data.
#include <simdjson.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app.hpp"
#include "cli/options.hpp"
#include "cli/testing/in_process.hpp"
#include "fuzz/testing/check.hpp"
#include "fuzz/testing/data_model.hpp"
#include "fuzz/testing/fuzz_input.hpp"
#include "tavlo/document.hpp"
#include "tavlo/notation/internal/include.hpp"

using namespace tavlo;
using namespace tavlo::fuzzing;

using namespace std::string_literals;

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = {
    "\x01\x00{\"a\": [1, 2]}\0b: x\0\0"s,
    "\x08\x00{\"items\": [{\"p\": 12}, {\"p\": 3}]}\0\0items[p > 10]|[0].p\0"s,
    "\x30\x00{\"price\": 12}\0\0\0price > 10"s,
    "\x10\x01{\"price\": 12}\0\0\0price + x"s,
    "\x05\x00\0a: {c: {d: 1}}, t: 2020-01-01T00:00:00Z, b: %aGk=\0\0"s,
    "\x04\x00[0.1234567890123456789012345, -0, 1e400]\0\0\0"s,
    "\x02\x00\0k: \"\\u0000x\", s: \" sp \"\0\0"s,
    "\x03\x10\xa1\x01\x61\x61\0\0\0"s,
    "\x00\x40\0a: 1, b: [x, y]\0\0"s,
    "\x29\x00\xef\xbb\xbf{\"a\": 1}\0\0a\0"s,
    "\x00\x20\0a: 1, b ^ a\0\0"s,
    "{",
    "}",
    "[",
    "]",
    ":",
    ",",
    "\"",
    "a",
    "1",
    "x",
    "null",
    std::string(1, '\0'),
    ".",
    "|",
    "@",
    "==",
    " > ",
    "true",
    "-0",
    "é",
    "\xff"};

namespace {

using Outcome = cli::testing::InProcessRun;

// Runs the program with `args` (after the program name) and `piped` on standard input, or
// a terminal-like empty input when `piped` is null.
Outcome run(const std::vector<std::string>& args, const std::string_view* piped) {
  std::vector<const char*> argv{"tavlo"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  const cli::CommandLine cmd = cli::ParseCommandLine(int(argv.size()), argv.data());
  if (!cmd.options) return {cmd.exitCode, cmd.out, cmd.err};
  return cli::testing::RunInProcess(*cmd.options,
                                    piped ? std::optional<std::string_view>(*piped) : std::nullopt);
}

std::string describe(const std::vector<std::string>& args) {
  std::string s = "tavlo";
  for (const std::string& a : args) s += " '" + a + "'";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::uint8_t a = std::uint8_t(bytes[0]), b = std::uint8_t(bytes[1]);
  const std::vector<std::string_view> parts = SplitInput(bytes.substr(2), 4);
  const std::string_view piped = parts[0], text = parts[1], query = parts[2], expr = parts[3];

  // Includes stay off: the fuzzer must not read files of the machine it runs on.
  std::vector<std::string> args{"--no-files"};
  static const char* const outputs[][3] = {{"-o", "json", nullptr},  {"-c", nullptr, nullptr},
                                           {"-o", "cli", nullptr},   {"-o", "pretty", nullptr},
                                           {"-o", "yaml", nullptr},  {"-o", "cbor", nullptr},
                                           {"-c", nullptr, nullptr}, {"-o", "json", nullptr}};
  const unsigned format = a & 7;
  for (const char* arg : outputs[format])
    if (arg) args.push_back(arg);
  const bool hasQuery = a & 8, hasExpr = a & 16, exitStatus = a & 32;
  if (hasQuery) args.insert(args.end(), {"-q", std::string(query)});
  if (hasExpr) args.insert(args.end(), {"--expr", std::string(expr)});
  if (exitStatus) args.push_back("-e");
  if (a & 64) args.push_back("--strict");
  if (a & 128) args.push_back("--unquoted");
  const bool check = b & 1, ops = b & 32;
  if (check) args.push_back("--check");
  if (b & 2) args.push_back("--force-float");
  if (b & 4) args.push_back("--string-keys");
  if (b & 8) args.push_back("--no-detect");
  if (b & 16) args.insert(args.end(), {"--input", "cbor"});
  if (ops) args.push_back("--ops");
  const bool noPipe = b & 64;
  if (!text.empty()) args.insert(args.end(), {"--", std::string(text)});

  const Outcome o = run(args, noPipe ? nullptr : &piped);
  const std::string shown = describe(args);
  Require(o.exitCode == cli::kExitOK || o.exitCode == cli::kExitNotFound ||
              o.exitCode == cli::kExitBadInput || o.exitCode == cli::kExitIO ||
              o.exitCode == cli::kExitUsage,
          shown + ": exit code " + std::to_string(o.exitCode) + " is none of the contract's",
          bytes);
  if (o.exitCode >= cli::kExitUsage) {
    Require(o.out.empty(), shown + ": output despite a failure: " + o.out, bytes);
    Require(!o.err.empty(), shown + ": a failure without a message", bytes);
    return 0;
  }
  Require(o.exitCode == cli::kExitOK || exitStatus, shown + ": exit 1 without -e", bytes);
  Require(o.err.empty(), shown + ": a message on success: " + o.err, bytes);
  Require(!o.out.empty(), shown + ": success without output", bytes);
  const bool checked = check && hasExpr && !ops;
  const bool cbor = format == 5 && !ops && !checked;
  Require(cbor || o.out.back() == '\n', shown + ": output without a final line feed", bytes);
  if (check && hasExpr && !ops) {
    Require(o.out == "ok\n", shown + ": a check printed " + o.out, bytes);
    return 0;
  }

  const bool json = format == 0 || format == 1 || format == 6 || format == 7 || ops;
  if (json) {
    static simdjson::dom::parser parser;
    simdjson::dom::element root;
    Require(parser.parse(simdjson::padded_string(o.out)).get(root) == simdjson::SUCCESS,
            shown + ": invalid JSON output: " + o.out, bytes);
    // The program reads its own JSON back as the same data: it prints it unchanged.
    std::vector<std::string> again{"--no-files"};
    if (format == 1 || format == 6) again.push_back("-c");
    const std::string_view written = o.out;
    const Outcome back = run(again, &written);
    Require(back.exitCode == cli::kExitOK, shown + ": its JSON output fails to read back", bytes);
    if (back.out != o.out) {
      // A Float -0 prints as -0, which reads back as the integer 0: the same number.
      auto [first, firstErr] = Unmarshal(o.out, ParseOptions{});
      auto [second, secondErr] = Unmarshal(back.out, ParseOptions{});
      RequireSame(
          !firstErr && !secondErr && SameData(first, second),
          shown + ": its JSON output read back prints otherwise:\n" + o.out + "\n" + back.out,
          bytes, first, second);
    }
  } else if (format == 4 && !checked) {
    std::string problem;
    try {
      (void)YAML::Load(o.out);
    } catch (const YAML::Exception& e) {
      problem = e.what();
    }
    Require(problem.empty(), shown + ": yaml-cpp cannot read the output: " + problem, bytes);
  } else if (cbor) {
    const DecodeResult decoded = DecodeCBOR(o.out);
    Require(
        decoded.has_value(),
        shown + ": the CBOR output does not decode: " + (decoded ? std::string() : decoded.error()),
        bytes);
    // The same run as JSON holds the same data.
    std::vector<std::string> asJSON = args;
    for (std::size_t i = 1; i < asJSON.size(); ++i)
      if (asJSON[i] == "cbor" && asJSON[i - 1] == "-o") asJSON[i] = "json";
    const Outcome json = run(asJSON, noPipe ? nullptr : &piped);
    Require(json.exitCode == o.exitCode, shown + ": JSON and CBOR runs end differently", bytes);
    bool collided = false;
    const Value model = JSONModel(*decoded, collided);
    auto [fromJSON, err] = Unmarshal(json.out, ParseOptions{});
    Require(!err, shown + ": the JSON run's output does not read back", bytes);
    if (!collided)
      RequireSame(SameData(model, fromJSON), shown + ": CBOR and JSON output differ", bytes, model,
                  fromJSON);
  }
  return 0;
}
