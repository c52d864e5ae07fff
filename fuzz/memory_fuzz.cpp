// Small inputs that ask for much: notation text (list indexes past the end, repeated keys,
// deep paths) parsed, queried with the path after the first NUL byte, and written as JSON.
// The fuzzing script runs it with a cap on single allocations and on the process's memory,
// so any input whose cost grows far beyond its size is reported; every such request must
// fail with a clear error instead.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/testing/fuzz_input.hpp"
#include "tavlo/document.hpp"
#include "tavlo/get.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/nesting.hpp"
#include "value/limits.hpp"

using namespace tavlo;
using namespace tavlo::fuzzing;

using namespace std::string_literals;

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = {
    "k0[999999]: 1, k1[999999]: 1, k2[999999]: 1",
    "a[999999]: 1, a[1999998]: 2",
    "a[99999999999]: 1",
    "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
    "a: {a: {a: {a: {a: {a: 1}}}}}\0..a..a..a"s,
    "x: [[[[[[1]]]]]]\0..*..*..*"s,
    "a: [1, 2, 3]\0a[@ > 0]|[@ > 0]|[@ > 0]"s,
    "a[",
    "999999",
    "]: 1, ",
    "..a",
    "..*",
    "{a: ",
    "}",
    "[",
    "]",
    std::string(1, '\0'),
    "*",
    "k",
    "0",
    "1"};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> parts = SplitInput(bytes, 2);
  ParseOptions options;
  options.EnableObjectDetection = true;
  auto [value, err] = Unmarshal(parts[0], options);
  if (err) return 0;
  if (!parts[1].empty()) {
    GetResult found = GetPath(parts[1], value);
    if (!found.error) value = std::move(found.value);
  }
  if (NestsWithin(value, kMaxNestingDepth)) (void)ToJSON(value, JSONLayout::Compact);
  return 0;
}
