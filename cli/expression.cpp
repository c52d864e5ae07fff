/*
 * Parses and runs expressions, turning each parse or run error into a StepResult that holds the
 * error picture. A CompiledExpression parses once in its constructor and can then run on many
 * inputs, while RunExpression builds one for a single use.
 */
#include <string>

#include "cli/error_picture.hpp"
#include "cli/steps.hpp"
#include "kesso/interpreter.hpp"
#include "kesso/parser.hpp"

namespace tavlo::cli {

namespace {

// The strict and unquoted options are independent; with neither set the list stays empty.
kesso::InterpreterOptions optionsFor(const ExpressionOptions& options) {
  kesso::InterpreterOptions out;
  if (options.strict) out.push_back(kesso::StrictMode);
  if (options.unquoted) out.push_back(kesso::UnquotedStrings);
  return out;
}

// `MESSAGE at line L col C`, then the picture of the expression.
StepResult failed(const kesso::Error& err, std::string_view expr) {
  StepResult result;
  result.found = false;
  result.error = ExpressionPicture(err, expr);
  return result;
}

}  // namespace

StepResult RunExpression(std::string_view expr, const Value& input,
                         const ExpressionOptions& options) {
  return CompiledExpression(expr, options).Run(input);
}

CompiledExpression::CompiledExpression(std::string_view expr, const ExpressionOptions& options)
    : expr_(expr) {
  kesso::ParseResult parsed = kesso::Parse(expr_);
  // A parse error does not throw: it is kept as a ready result, and interpreter_ stays empty.
  if (parsed.err)
    parseFailure_ = failed(parsed.err, expr_);
  else
    interpreter_.emplace(kesso::NewInterpreter(parsed.ast, optionsFor(options)));
}

StepResult CompiledExpression::Run(const Value& input) const {
  // An empty interpreter_ means the parse failed, so each call returns the same stored failure
  // whatever the input.
  if (!interpreter_) return parseFailure_;
  kesso::RunResult run = interpreter_->Run(input);
  if (run.err) return failed(run.err, expr_);
  StepResult result;
  result.value = std::move(run.value);
  return result;
}

StepResult CheckExpression(std::string_view expr, const Value& input,
                           const ExpressionOptions& options) {
  // Unlike CompiledExpression, this hands the input and options to the parser and starts no
  // interpreter; success is a default StepResult with no value set.
  kesso::ParseResult parsed = kesso::Parse(expr, input, optionsFor(options));
  if (parsed.err) return failed(parsed.err, expr);
  return {};
}

}  // namespace tavlo::cli
