// The library calls behind the program's steps, each reduced to a value, a flag and an
// error picture ready for standard error.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kesso/interpreter.hpp"
#include "value/format.hpp"
#include "value/value.hpp"

namespace tavlo::cli {

struct [[nodiscard]] StepResult {
  Value value;
  bool found = true;  // queries: whether anything was found
  std::string error;  // the error picture; empty on success
  bool ioError = false;
};

// A path query; `found` false and a null value when nothing matches.
StepResult RunQuery(std::string_view path, const Value& input, const DebugLogger& logger);

struct ExpressionOptions {
  bool strict = false;
  bool unquoted = false;
};
// Evaluates `expr` against `input`.
StepResult RunExpression(std::string_view expr, const Value& input,
                         const ExpressionOptions& options);

// An expression parsed once and evaluated against many values (the documents of a stream):
// each Run gives what RunExpression gives.
class CompiledExpression {
 public:
  CompiledExpression(std::string_view expr, const ExpressionOptions& options);
  StepResult Run(const Value& input) const;

 private:
  std::string expr_;
  std::optional<kesso::Interpreter> interpreter_;
  StepResult parseFailure_;  // when the expression does not parse
};
// Type-checks `expr` with `input` as its example value.
StepResult CheckExpression(std::string_view expr, const Value& input,
                           const ExpressionOptions& options);

}  // namespace tavlo::cli
