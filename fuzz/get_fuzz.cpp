// Path queries on a small document with lists, nested maps, an AnyMap, text and bytes:
// whatever the query, the result is a value or a positioned error, and the data is unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tavlo/document.hpp"
#include "tavlo/get.hpp"
#include "value/print.hpp"

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = {
    "items",
    ".",
    "..",
    "*",
    "[",
    "]",
    "[]",
    "[0]",
    "[-1]",
    "[1:]",
    "[:2]",
    "[ ]",
    "[0 ]",
    "|",
    "{",
    "}",
    ",",
    ":",
    "\"",
    "\\",
    "\\.",
    "\\u0061",
    "\\ud83d",
    "name",
    "tags",
    "id",
    "1",
    "null",
    "true",
    "a.b",
    "{name, t: tags}",
    "[@ > 1]",
    "[?x]",
    "[tags[0] == \"a\"]",
    "é",
    "\xff",
    "any",
    "bytes",
    "text",
    "2020-01-01T12:00:00Z",
    "1.5",
};

namespace {

const tavlo::Value& document() {
  static const tavlo::Value data = [] {
    tavlo::ParseOptions options;
    options.EnableObjectDetection = true;
    auto [value, err] = tavlo::Unmarshal(
        "items: [{id: 1, name: a, tags: [x, y]}, {id: 2, tags: [[z]]}, 3, null, []], "
        "a.b: {c: [1, 2, 3]}, text: héllo, bytes: %aGVsbG8=, n: null",
        options);
    if (err) std::abort();
    tavlo::Value any = tavlo::Value::NewAnyMap();
    any.asAnyMap().set(tavlo::Value(std::int64_t{1}), tavlo::Value("one"));
    any.asAnyMap().set(tavlo::Value("name"), value.asMap().find("items")[0]);
    value.asMap().set("any", any);
    return value;
  }();
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const tavlo::Value& input = document();
  const std::string before = tavlo::ToString(input);
  auto [value, found, err] = tavlo::GetPath(path, input);
  if (err) {
    (void)err.Pretty();
    if (!value.isNull() || found) std::abort();
  }
  if (tavlo::ToString(input) != before) std::abort();
  return 0;
}
