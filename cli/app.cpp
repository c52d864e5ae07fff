#include "cli/app.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/error_report.hpp"
#include "cli/input_assembly.hpp"
#include "cli/steps.hpp"
#include "tavlo/cbor_writer.hpp"
#include "tavlo/document.hpp"
#include "tavlo/input.hpp"
#include "tavlo/internal/lazy_query.hpp"
#include "tavlo/internal/nesting.hpp"
#include "tavlo/internal/plain_json_stream.hpp"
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

// Writes out what `sink` holds; the exit code.
int finishOutput(OutputSink& sink, const ErrorReport& report) {
  sink.finish();
  if (!sink.ok()) {
    report.message(std::string("cannot write output: ") + std::strerror(sink.error()));
    return kExitIO;
  }
  return kExitOK;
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
  return finishOutput(sink, report);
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
      report.picture(err.Pretty());
      return kExitBadInput;
    }
    Options asJSON = options;
    asJSON.output = OutputFormat::JSON;
    return writeResult(doc.marshalOps(), asJSON, streams, report);
  }

  // A query alone over piped JSON is answered while the text is walked, and piped JSON alone
  // converts to JSON while it is walked, both without the tree.
  std::optional<GetResult> answered;
  std::optional<int> streamed;  // the exit code of a streamed conversion
  std::function<bool(const PaddedText&)> shortcut;
  if (options.query && !options.expr && !options.debug) {
    shortcut = [&](const PaddedText& piped) {
      answered = QueryPlainJSON(*options.query, piped, textOptions);
      return answered.has_value();
    };
  } else if (!options.query && !options.expr && !options.debug &&
             options.output == OutputFormat::JSON && !ColorsJSON(options, streams.out)) {
    shortcut = [&](const PaddedText& piped) {
      OutputSink sink(streams.out);
      const JSONLayout layout = options.compact ? JSONLayout::Compact : JSONLayout::Indented;
      const KeyOrder order = options.sortKeys ? KeyOrder::Sorted : KeyOrder::Entered;
      if (!StreamPlainJSON(piped, textOptions, layout, order, sink)) return false;
      sink.buffer().push_back('\n');
      streamed = finishOutput(sink, report);
      return true;
    };
  }
  StepResult input = AssembleInput(streams.in, options.input,
                                   options.text.empty() ? nullptr : &text, textOptions, shortcut);
  if (!input.error.empty()) {
    if (input.ioError)
      report.message(input.error);
    else
      report.picture(input.error);
    return input.ioError ? kExitIO : kExitBadInput;
  }
  if (streamed) return *streamed;
  Value result = std::move(input.value);
  int exitCode = kExitOK;

  if (answered) {
    result = answered->found ? std::move(answered->value) : Value();
    if (options.exitStatus && !answered->found) exitCode = kExitNotFound;
  } else if (options.query) {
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
