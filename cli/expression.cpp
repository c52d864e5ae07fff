#include <string>

#include "cli/error_picture.hpp"
#include "cli/steps.hpp"
#include "kesso/interpreter.hpp"
#include "kesso/parser.hpp"

namespace tavlo::cli {

namespace {

kesso::InterpreterOptions optionsFor(const ExpressionOptions& options) {
  kesso::InterpreterOptions out;
  if (options.strict) out.push_back(kesso::StrictMode);
  if (options.unquoted) out.push_back(kesso::UnquotedStrings);
  return out;
}

// `MESSAGE at offset N`, then the picture of the expression.
StepResult failed(const kesso::Error& err, std::string_view expr) {
  StepResult result;
  result.found = false;
  result.error = ExpressionPicture(err, expr);
  return result;
}

}  // namespace

StepResult RunExpression(std::string_view expr, const Value& input,
                         const ExpressionOptions& options) {
  kesso::ParseResult parsed = kesso::Parse(expr);
  if (parsed.err) return failed(parsed.err, expr);
  const kesso::Interpreter interpreter = kesso::NewInterpreter(parsed.ast, optionsFor(options));
  kesso::RunResult run = interpreter.Run(input);
  if (run.err) return failed(run.err, expr);
  StepResult result;
  result.value = std::move(run.value);
  return result;
}

StepResult CheckExpression(std::string_view expr, const Value& input,
                           const ExpressionOptions& options) {
  kesso::ParseResult parsed = kesso::Parse(expr, input, optionsFor(options));
  if (parsed.err) return failed(parsed.err, expr);
  return {};
}

}  // namespace tavlo::cli
