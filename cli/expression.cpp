#include "cli/steps.hpp"

namespace tavlo::cli {

StepResult RunExpression(std::string_view, const Value&, const ExpressionOptions&) {
  return {Value(), false, "expressions are not available in this build", false};
}

StepResult CheckExpression(std::string_view, const Value&, const ExpressionOptions&) {
  return {Value(), false, "expressions are not available in this build", false};
}

}  // namespace tavlo::cli
