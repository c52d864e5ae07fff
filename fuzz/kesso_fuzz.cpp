// Expressions of any bytes: parsed without and with an example value (type check), then run
// against that value in every option mode. Whatever the text, each step gives a value or a
// positioned error, and error pictures can be drawn; and an expression the checker accepts
// for an example, certain of every operand's type, does not fail with a type error when it
// runs on that example. The example is fixed sample data, or notation text after the first
// NUL byte.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/testing/check.hpp"
#include "fuzz/testing/fuzz_input.hpp"
#include "kesso/interpreter.hpp"
#include "kesso/parser.hpp"
#include "kesso/testing/host_functions.hpp"
#include "kesso/testing/option_modes.hpp"
#include "kesso/typecheck.hpp"
#include "tavlo/document.hpp"
#include "tavlo/nesting.hpp"
#include "value/limits.hpp"

using namespace std::string_literals;

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = {
    "price",
    " > ",
    "10",
    " and ",
    " or ",
    "not ",
    "tags",
    " contains ",
    "\"x\"",
    "(",
    ")",
    "[",
    "]",
    "[0]",
    "[1:2]",
    ":",
    ".",
    ",",
    "@",
    "$",
    " where ",
    " in ",
    " startsWith ",
    " endsWith ",
    " matches ",
    " before ",
    " after ",
    "lower(",
    "upper(",
    "length",
    "f(",
    "+",
    "-",
    "*",
    "/",
    "%",
    "^",
    "==",
    "!=",
    "<=",
    ">=",
    "!",
    "1.5e3",
    "1_000",
    "0x1f",
    "\"\\u00e9\"",
    "é",
    "\xff",
    "\"unterminated",
    "name",
    "items",
    "add(1, 2)",
    "now",
    "  ",
    "add(1, 2222222222222222222)",
    "add(9223372036854775807, 1)",
    "a + 1\0a: x"s,
    "a[0]\0a: 1"s,
    "a.b > 1\0a: [{b: 2}]"s,
    "a where @ > 1\0a: [1, x]"s,
    "f(1)\0f: 2"s,
    "a before b\0a: 2020-01-01T00:00:00Z, b: x"s,
    std::string(1, '\0'),
};

namespace {

tavlo::Value sampleData() {
  tavlo::ParseOptions options;
  options.EnableObjectDetection = true;
  auto [data, err] = tavlo::Unmarshal(
      "price: 12, tags: [a, x], name: Alice, items: [{price: 1}, {price: 20, tags: [x]}], "
      "when: 2024-01-01T00:00:00Z, bytes: %aGk=, none: null",
      options);
  const tavlo::Value add = kesso::testing::CheckedAdd();
  const tavlo::Value now =
      kesso::testing::Lazy(tavlo::FuncType::String, tavlo::Value("2024-01-01"));
  data.asMap().set("add", add);
  data.asMap().set("now", now);
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const tavlo::Value sample = sampleData();
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  const auto parts = tavlo::fuzzing::SplitInput(input, 2);
  const std::string_view expression = parts[0];
  tavlo::Value data = sample;
  if (parts[1].size() > 0 || input.size() > expression.size()) {
    tavlo::ParseOptions options;
    options.EnableObjectDetection = true;
    auto [example, err] = tavlo::Unmarshal(parts[1], options);
    if (err || !tavlo::NestsWithin(example, tavlo::kMaxNestingDepth)) return 0;
    data = std::move(example);
  }
  auto [ast, err] = kesso::Parse(expression);
  if (err) {
    (void)err.Pretty(expression);
    return 0;
  }
  for (const kesso::InterpreterOptions& mode : kesso::testing::AllOptionModes()) {
    auto checked = kesso::Parse(expression, data, mode);
    if (checked.err) (void)checked.err.Pretty(expression);
    const auto inferred = kesso::NewTypeChecker(ast, mode).Infer(data);
    // Parse checks only against an example that is not null.
    tavlo::fuzzing::Require(data.isNull() || bool(inferred.err) == bool(checked.err),
                            "Parse and Infer disagree on the check", input);
    auto [value, runErr] = kesso::NewInterpreter(ast, mode).Run(data);
    if (!runErr) continue;
    (void)runErr.Pretty(expression);
    // Where the checker could tell every operand's type, a type error at run time is a gap
    // in the checker.
    tavlo::fuzzing::Require(
        inferred.err || !inferred.certain || runErr.Kind() != kesso::ErrorKind::Type,
        "the checker accepted what fails with a type error: " + runErr.Message(), input);
  }
  return 0;
}
