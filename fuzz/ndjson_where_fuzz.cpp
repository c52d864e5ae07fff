// The NDJSON filter against the reference that reads every line whole and runs the
// interpreter on it: the input is an expression, a NUL, a path query (may be empty), a NUL,
// then the lines. On one thread and on three, with --keep-going, the output and the failed
// lines must be the reference's.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/testing/check.hpp"
#include "fuzz/testing/fuzz_input.hpp"
#include "tavlo/ndjson_filter.hpp"
#include "tavlo/testing/ndjson_filter_reference.hpp"

using namespace tavlo;
using namespace tavlo::fuzzing;
using namespace std::string_literals;

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = {
    "a > 1\0\0{\"a\": 2}\n{\"a\": 1}\n"s,
    "s == \"x\" and n < 3\0p\0{\"s\": \"\\u0078\", \"n\": 1, \"p\": [1]}\n[1]\n"s,
    "a + b\0a.b\0{\"a\": 9223372036854775807, \"b\": 1}\n{\"a\": 1e400}\n"s,
    "not ok\0\0\xEF\xBB\xBF{\"ok\": false, \"ok\": true}\n\n{"s,
    "{",
    "}",
    "[",
    "]",
    "\"a\":",
    ",",
    "0",
    "-",
    "1e5",
    "\\u0062",
    "true",
    "null",
    " and ",
    " > ",
    " == ",
    "\n"};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts =
      SplitInput(std::string_view(reinterpret_cast<const char*>(data), size), 3);
  NDJSONFilterOptions options;
  options.where = std::string(parts[0]);
  options.query = std::string(parts[1]);
  options.strict = !parts[2].empty() && parts[2][0] == ' ';
  const auto filter = NDJSONFilter::Make(options);
  if (!filter) return 0;
  const auto want = testing::ReferenceFilter(parts[2], options);
  for (const std::size_t threads : {1, 3}) {
    NDJSONBlockOptions block;
    block.threads = threads;
    block.keepGoing = true;
    block.bytesPerThread = 1;
    const NDJSONBlockResult got = FilterNDJSON(parts[2], *filter, block);
    Require(got.output == want.first, "the output differs from the reference", parts[2]);
    std::vector<std::size_t> failed;
    for (const NDJSONLineFailure& f : got.failures) failed.push_back(f.line);
    Require(failed == want.second, "the failed lines differ from the reference", parts[2]);
  }
  return 0;
}
