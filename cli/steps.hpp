// The library calls behind the program's steps, each reduced to a value, a flag and an
// error picture ready for standard error.
#pragma once

#include <string>
#include <string_view>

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
// Type-checks `expr` with `input` as its example value.
StepResult CheckExpression(std::string_view expr, const Value& input,
                           const ExpressionOptions& options);

}  // namespace tavlo::cli
