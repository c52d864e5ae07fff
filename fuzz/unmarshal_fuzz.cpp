// Notation text, with object detection, parsed and applied onto nothing and onto a small map:
// whatever the bytes, the result is a value or a positioned error.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tavlo/document.hpp"

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = {
    "a: 1",
    "{",
    "}",
    "[",
    "]",
    ",",
    ":",
    "^",
    ".",
    "\"",
    "\\",
    "\\u",
    "\\ud83d",
    "//",
    "\n",
    " ",
    "[]",
    "[-1]",
    "[^0]",
    "[99999999999]",
    "undefined",
    "null",
    "true",
    "1.5e3",
    "%wg==",
    "%",
    "2020-01-01T12:00:00Z",
    "foo.bar",
    "a[0].b",
    "x ^ y",
    "\"k\": v",
    "é",
    "\xff",
    "[1, [2, {c: 3}]]",
    "a{b: c}",
    "1_000.5",
    "0x1p3",
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  tavlo::ParseOptions options;
  options.EnableObjectDetection = true;
  auto [value, err] = tavlo::Unmarshal(text, options);
  if (err) (void)err.Pretty();
  tavlo::Value existing = tavlo::Value::NewMap();
  existing.asMap().set("a", tavlo::Value::NewList());
  (void)tavlo::Unmarshal(text, options, existing);
  return 0;
}
