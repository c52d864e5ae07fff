// Using tavlo from C++: type a value, patch it, query it, print it back as notation and as
// JSON, and evaluate an expression against it. The tests build it inside the project and,
// against an installed tree, as an outside project (see CMakeLists.txt beside it).
#include <iostream>
#include <kesso/kesso.hpp>
#include <tavlo/tavlo.hpp>

int main() {
  tavlo::ParseOptions options;
  options.EnableObjectDetection = true;  // `a: 1` needs no braces

  // Notation text becomes a typed value...
  auto [order, err] = tavlo::Unmarshal("id: 7, items: [{name: pen, price: 2}]", options);
  if (err) {
    std::cerr << err.Pretty() << "\n";
    return 1;
  }
  // ...and more text patches it: `[]` appends.
  auto patched = tavlo::Unmarshal("items[]{name: desk, price: 120}", options, order);
  if (patched.error) {
    std::cerr << patched.error.Pretty() << "\n";
    return 1;
  }

  // Path queries read it back, with filters in the expression language.
  auto [name, found, queryErr] = tavlo::GetPath("items[price > 50]|[0].name", patched.value);
  if (queryErr) {
    std::cerr << queryErr.Pretty() << "\n";
    return 1;
  }
  std::cout << "expensive: " << tavlo::MarshalCLI(name) << " (found: " << found << ")\n";

  // The one-line notation prints the whole value back, and so does JSON.
  std::cout << tavlo::MarshalCLI(patched.value) << "\n";
  const std::expected<std::string, std::string> json =
      tavlo::ToJSON(patched.value, tavlo::JSONLayout::Compact);
  if (!json) {
    std::cerr << json.error() << "\n";
    return 1;
  }
  std::cout << *json << "\n";

  // An expression parsed once runs against any number of values.
  const std::string expression = "items.length > 1 and id == 7";
  auto [ast, parseErr] = kesso::Parse(expression);
  if (parseErr) {
    std::cerr << parseErr.Message() << " at offset " << parseErr.Offset() << "\n"
              << parseErr.Pretty(expression) << "\n";
    return 1;
  }
  kesso::Interpreter interpreter = kesso::NewInterpreter(ast);
  auto [result, runErr] = interpreter.Run(patched.value);
  if (runErr) {
    std::cerr << runErr.Message() << "\n";
    return 1;
  }
  std::cout << expression << " -> " << tavlo::MarshalCLI(result) << "\n";
  return 0;
}
