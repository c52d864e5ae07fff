// Expressions of any bytes: parsed without and with an example value (type check), then run
// against sample data in every option mode. Whatever the text, each step gives a value or a
// positioned error, and error pictures can be drawn.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kesso/interpreter.hpp"
#include "kesso/parser.hpp"
#include "tavlo/document.hpp"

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
};

namespace {

tavlo::Value sampleData() {
  tavlo::ParseOptions options;
  options.EnableObjectDetection = true;
  auto [data, err] = tavlo::Unmarshal(
      "price: 12, tags: [a, x], name: Alice, items: [{price: 1}, {price: 20, tags: [x]}], "
      "when: 2024-01-01T00:00:00Z, bytes: %aGk=, none: null",
      options);
  tavlo::Value add = tavlo::MakeFunction(
      {{tavlo::FuncType::Int64, tavlo::FuncType::Int64}, false, {tavlo::FuncType::Int64}},
      [](std::span<const tavlo::Value> a) -> tavlo::CallResult {
        return std::vector<tavlo::Value>{tavlo::Value(a[0].asInt() + a[1].asInt())};
      });
  tavlo::Value now =
      tavlo::MakeFunction({{}, false, {tavlo::FuncType::String}},
                          [](std::span<const tavlo::Value>) -> tavlo::CallResult {
                            return std::vector<tavlo::Value>{tavlo::Value("2024-01-01")};
                          });
  data.asMap().set("add", add);
  data.asMap().set("now", now);
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const tavlo::Value data = sampleData();
  const std::string_view expression(reinterpret_cast<const char*>(bytes), size);
  auto [ast, err] = kesso::Parse(expression);
  if (err) {
    (void)err.Pretty(expression);
    return 0;
  }
  auto checked = kesso::Parse(expression, data);
  if (checked.err) (void)checked.err.Pretty(expression);
  const kesso::InterpreterOptions modes[] = {{},
                                             {kesso::StrictMode},
                                             {kesso::UnquotedStrings},
                                             {kesso::StrictMode, kesso::UnquotedStrings}};
  for (const auto& mode : modes) {
    auto [value, runErr] = kesso::NewInterpreter(ast, mode).Run(data);
    if (runErr) (void)runErr.Pretty(expression);
  }
  return 0;
}
