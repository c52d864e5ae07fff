#include "cli/app.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/error_picture.hpp"
#include "cli/error_report.hpp"
#include "cli/input_assembly.hpp"
#include "cli/steps.hpp"
#include "tavlo/cbor_writer.hpp"
#include "tavlo/document.hpp"
#include "tavlo/input.hpp"
#include "tavlo/internal/nesting.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/output_sink.hpp"
#include "tavlo/render.hpp"
#include "tavlo/yaml_writer.hpp"
#include "value/limits.hpp"

namespace tavlo::cli {

namespace {

ParseOptions parseOptionsFor(const Options& options, const ErrorReport& report) {
  ParseOptions parse;
  parse.EnableFileInput = !options.noFiles;
  parse.EnableObjectDetection = !options.noDetect;
  parse.ForceStringKeys = options.stringKeys;
  parse.ForceFloat64Numbers = options.forceFloat;
  if (options.debug) {
    parse.DebugLogger = [report](std::string_view format, std::span<const Value> args) {
      report.line(FormatMessage(format, args));
    };
  }
  return parse;
}

// Writes `v` in the chosen format, followed by a line feed (except for binary CBOR and raw
// bytes).
int writeResult(const Value& v, const Options& options, const Streams& streams,
                const ErrorReport& report) {
  if (!NestsWithin(v, kMaxNestingDepth)) {
    report.message(NestingTooDeepForOutput());
    return kExitBadInput;
  }
  OutputSink sink(streams.out);
  bool lineFeed = true;
  const KeyOrder order = options.sortKeys ? KeyOrder::Sorted : KeyOrder::Entered;
  switch (options.output) {
    case OutputFormat::JSON:
      if (options.raw && v.isString()) {
        sink.buffer() += v.asString();
      } else if (options.raw && v.isBytes()) {
        sink.buffer() += v.asString();
        lineFeed = false;  // bytes go out exactly as they are
      } else {
        WriteJSON(sink, v, options.compact ? JSONLayout::Compact : JSONLayout::Indented, order,
                  ColorsJSON(options, streams.out) ? JSONColor::Terminal : JSONColor::Off);
      }
      break;
    case OutputFormat::CLI:
      sink.buffer() += MarshalCLI(v);
      break;
    case OutputFormat::Pretty:
      sink.buffer() += MarshalPretty(v);
      break;
    case OutputFormat::YAML:
      WriteYAML(sink, v, order);
      break;
    case OutputFormat::CBOR:
      WriteCBOR(sink, v, order);
      lineFeed = false;
      break;
  }
  if (lineFeed) sink.buffer().push_back('\n');
  sink.finish();
  if (!sink.ok()) {
    report.message(std::string("cannot write output: ") + std::strerror(sink.error()));
    return kExitIO;
  }
  return kExitOK;
}

}  // namespace

bool ColorsJSON(const Options& options, int fd) {
  switch (options.color) {
    case ColorChoice::Always:
      return true;
    case ColorChoice::Never:
      return false;
    case ColorChoice::Auto:
      break;
  }
  const char* noColor = std::getenv("NO_COLOR");
  return ::isatty(fd) == 1 && (noColor == nullptr || *noColor == '\0');
}

int Run(const Options& options, const Streams& streams, Value* keep) {
  const ErrorReport report(streams.err, ErrorReport::ColorWanted(streams.err));
  const ParseOptions textOptions = parseOptionsFor(options, report);
  const std::string text = JoinArguments(options.text);

  if (options.ops) {
    Document doc = NewDocument(textOptions);
    if (Error err = doc.Parse(text)) {
      report.picture(NotationPicture(err));
      return kExitBadInput;
    }
    Options asJSON = options;
    asJSON.output = OutputFormat::JSON;
    return writeResult(doc.marshalOps(), asJSON, streams, report);
  }

  StepResult input =
      AssembleInput(streams.in, options.input, options.text.empty() ? nullptr : &text, textOptions);
  if (!input.error.empty()) {
    if (input.ioError)
      report.message(input.error);
    else
      report.picture(input.error);
    return input.ioError ? kExitIO : kExitBadInput;
  }
  Value result = std::move(input.value);
  int exitCode = kExitOK;

  if (options.query) {
    StepResult found = RunQuery(*options.query, result, textOptions.DebugLogger);
    if (!found.error.empty()) {
      report.picture(found.error);
      return kExitBadInput;
    }
    result = found.found ? std::move(found.value) : Value();
    if (options.exitStatus && !found.found) exitCode = kExitNotFound;
  }

  if (options.expr) {
    const ExpressionOptions exprOptions{options.strict, options.unquoted};
    if (options.check) {
      StepResult checked = CheckExpression(*options.expr, result, exprOptions);
      if (!checked.error.empty()) {
        report.picture(checked.error);
        return kExitBadInput;
      }
      OutputSink sink(streams.out);
      sink.buffer() = "ok\n";
      sink.finish();
      if (!sink.ok()) {
        report.message(std::string("cannot write output: ") + std::strerror(sink.error()));
        return kExitIO;
      }
      return kExitOK;
    }
    StepResult evaluated = RunExpression(*options.expr, result, exprOptions);
    if (!evaluated.error.empty()) {
      report.picture(evaluated.error);
      return kExitBadInput;
    }
    result = std::move(evaluated.value);
    if (options.exitStatus && !(result.isBool() && result.asBool())) exitCode = kExitNotFound;
  }

  const int written = writeResult(result, options, streams, report);
  if (keep) *keep = std::move(result);
  return written != kExitOK ? written : exitCode;
}

}  // namespace tavlo::cli
