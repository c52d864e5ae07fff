// Path queries over a document: a fixed one with lists, nested maps, an AnyMap, text and bytes,
// or one read from notation text before the first NUL byte. Whatever the query, the result is
// a value or a positioned error, the data is unchanged, and the same query gives the same
// result again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/testing/check.hpp"
#include "fuzz/testing/data_model.hpp"
#include "fuzz/testing/fuzz_input.hpp"
#include "tavlo/document.hpp"
#include "tavlo/get.hpp"
#include "tavlo/nesting.hpp"
#include "value/limits.hpp"
#include "value/print.hpp"

using namespace std::string_literals;

// Picks a document and a path from the input, runs GetPath twice on the same value and compares
// the two results. The built-in document is parsed once and serves inputs without a NUL byte;
// otherwise the text before the NUL is parsed for this run alone. A printed copy taken before the
// first query shows whether that query altered the data.
extern const std::vector<std::string> kFuzzSeeds;
// The lone NUL is built by count because a plain "\0" literal would convert to an empty string.
// Spliced between other seeds, it turns them into a document and a path.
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
    "a: [{b: 1}, {b: [2, {b: 3}]}]\0..b"s,
    "x: {y: {x: {y: 1}}}\0..x..y"s,
    "\"a,b\": 1, \"a|b\": 2\0{\"a,b\", \"a|b\"}"s,
    "items: [\"x y\", b]\0items[@ == \"x y\" or \\u0061 == b]"s,
    "k: [1, 2, 3]\0k[-1:]|[0]"s,
    std::string(1, '\0'),
};

namespace {

// The AnyMap is added after parsing, with the integer key 1 beside a text key. A parse error
// aborts, since the text is fixed and no input can cause it.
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
  using tavlo::fuzzing::Require;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = bytes.find('\0');
  tavlo::Value input = document();
  std::string_view path = bytes;
  // Only the first NUL splits: `k: [1, 2, 3]\0k[-1:]|[0]` runs `k[-1:]|[0]` on that map, and later
  // NULs stay in the path.
  if (nul != std::string_view::npos) {
    tavlo::ParseOptions options;
    options.EnableObjectDetection = true;
    auto [parsed, err] = tavlo::Unmarshal(bytes.substr(0, nul), options);
    // Text that fails to parse or nests too deep is dropped before anything prints or queries it.
    if (err || !tavlo::NestsWithin(parsed, tavlo::kMaxNestingDepth)) return 0;
    input = std::move(parsed);
    path = bytes.substr(nul + 1);
  }
  const std::string before = tavlo::ToString(input);
  auto [value, found, err] = tavlo::GetPath(path, input);
  if (err) {
    (void)err.Pretty();
    Require(value.isNull() && !found, "a failed query gave a value", bytes);
  }
  Require(tavlo::ToString(input) == before, "the query changed its data", bytes);
  Require(tavlo::fuzzing::IsAcyclic(value), "the query's result contains itself", bytes);
  auto again = tavlo::GetPath(path, input);
  // The error flags are compared first, so wherever messages are compared both runs have failed.
  Require(bool(again.error) == bool(err) && again.found == found &&
              (!err || again.error.Message() == err.Message()),
          "the same query failed differently", bytes);
  // After an error the first value is known to be null, so this holds the second run to null as
  // well.
  tavlo::fuzzing::RequireSame(tavlo::SameValue(value, again.value),
                              "the same query gave another value", bytes, value, again.value);
  return 0;
}
