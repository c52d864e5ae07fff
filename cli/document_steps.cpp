/*
 * Takes one document, as JSON bytes or as a value already built, to a result the caller can print.
 * Both RunJSONDocument forms read the bytes and end in afterRead, which reports a failed read or
 * applies TEXT; RunSteps then runs the option edits, the --where test, the query and the
 * expression in that order. The value moves from step to step inside one DocumentOutcome, and the
 * first error ends the run with that outcome.
 */
#include "cli/document_steps.hpp"

#include "cli/error_picture.hpp"
#include "cli/option_edits.hpp"
#include "tavlo/read_error.hpp"

namespace tavlo::cli {

DocumentOutcome RunSteps(Value input, const Options& options, const DebugLogger& logger,
                         const CompiledExpression* expression) {
  DocumentOutcome out;
  out.value = std::move(input);
  if (HasOptionEdits(options)) {
    StepResult edited = ApplyOptionEdits(std::move(out.value), options, logger);
    if (!edited.error.empty()) {
      out.error = std::move(edited.error);
      out.ioError = edited.ioError;
      return out;
    }
    out.value = std::move(edited.value);
  }
  // The test runs before the query replaces the value, so it sees the whole edited document.
  if (options.where) {
    StepResult kept = RunExpression(*options.where, out.value, {options.strict, options.unquoted});
    if (!kept.error.empty()) {
      out.error = std::move(kept.error);
      return out;
    }
    // A boolean true is required: a result of 1 or "yes" drops the document just as false does.
    if (!(kept.value.isBool() && kept.value.asBool())) {
      out.dropped = true;
      out.notFound = true;
      return out;
    }
  }
  if (options.query) {
    StepResult found = RunQuery(*options.query, out.value, logger);
    if (!found.error.empty()) {
      out.error = std::move(found.error);
      return out;
    }
    // The document moves aside after the query has finished reading it. From here on an expression
    // sees the query's result, or null when nothing was found.
    out.input = std::move(out.value);
    out.value = found.found ? std::move(found.value) : Value();
    out.notFound = !found.found;
  }
  if (options.expr) {
    const ExpressionOptions exprOptions{options.strict, options.unquoted};
    // A check returns before the evaluation, so `value` still holds what was checked.
    if (options.check) {
      StepResult checked = CheckExpression(*options.expr, out.value, exprOptions);
      out.error = std::move(checked.error);
      out.checked = out.error.empty();
      return out;
    }
    StepResult evaluated = expression ? expression->Run(out.value)
                                      : RunExpression(*options.expr, out.value, exprOptions);
    if (!evaluated.error.empty()) {
      out.error = std::move(evaluated.error);
      return out;
    }
    // Without a query `input` is still null and the expression ran over the document itself, so
    // that is what is kept here.
    if (out.input.isNull()) out.input = std::move(out.value);
    out.value = std::move(evaluated.value);
    // This replaces the query's verdict: a result of 42 counts as not true.
    out.notFound = !(out.value.isBool() && out.value.asBool());
  }
  return out;
}

namespace {

// The steps after `json` was read into `read`.
DocumentOutcome afterRead(JSONReadResult read, std::string_view json, std::size_t line,
                          const std::string* text, const ParseOptions& textOptions,
                          const Options& options, std::string_view name,
                          const CompiledExpression* expression) {
  if (read.error) {
    DocumentOutcome out;
    // In a stream the error's line is the document's line.
    out.error = line == 0
                    ? std::move(read.error.picture)
                    : ReadErrorInLine(json, line, read.error.column, read.error.message).picture;
    if (!name.empty()) out.error = std::string(name) + ": " + out.error;
    return out;
  }
  Value input = std::move(read.value);
  if (text) {
    UnmarshalResult applied = Unmarshal(*text, textOptions, std::move(input));
    if (applied.error) {
      DocumentOutcome out;
      out.error = NotationPicture(applied.error);
      return out;
    }
    input = std::move(applied.value);
  }
  return RunSteps(std::move(input), options, textOptions.DebugLogger, expression);
}

}  // namespace

DocumentOutcome RunJSONDocument(JSONReader& reader, std::string_view json, std::size_t line,
                                const std::string* text, const ParseOptions& textOptions,
                                const Options& options, std::string_view name,
                                const CompiledExpression* expression) {
  return afterRead(reader.ReadPadded(json), json, line, text, textOptions, options, name,
                   expression);
}

DocumentOutcome RunJSONDocument(JSONReader& reader, const PaddedText& json, const std::string* text,
                                const ParseOptions& textOptions, const Options& options,
                                std::string_view name) {
  return afterRead(reader.Read(json), json.view(), 0, text, textOptions, options, name, nullptr);
}

}  // namespace tavlo::cli
