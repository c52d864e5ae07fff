#include "cli/app.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "cli/document_steps.hpp"
#include "cli/error_picture.hpp"
#include "cli/error_report.hpp"
#include "cli/hints.hpp"
#include "cli/in_place.hpp"
#include "cli/input_assembly.hpp"
#include "cli/line_format.hpp"
#include "cli/option_edits.hpp"
#include "cli/result_output.hpp"
#include "cli/steps.hpp"
#include "cli/stream.hpp"
#include "tavlo/document.hpp"
#include "tavlo/input.hpp"
#include "tavlo/internal/lazy_query.hpp"
#include "tavlo/internal/parallel_check.hpp"
#include "tavlo/internal/plain_json_stream.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/output_sink.hpp"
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

// Appends `v` to `sink` in the chosen format, followed by a line feed (except for binary
// CBOR and raw bytes); `colors` marks JSON up for a terminal. Returns kExitBadInput (after
// reporting) for a value nested too deep to write.
int render(OutputSink& sink, const Value& v, const Options& options, bool colors,
           const ErrorReport& report) {
  if (std::string tooDeep = WriteResultTo(sink, v, options, colors); !tooDeep.empty()) {
    report.message(tooDeep);
    return kExitBadInput;
  }
  return kExitOK;
}

int flushed(OutputSink& sink, const ErrorReport& report) {
  sink.finish();
  if (!sink.ok()) {
    // A reader that has all it wants (`| head -1`) closes the pipe: nothing to say about it.
    if (sink.error() != EPIPE)
      report.message(std::string("cannot write output: ") + std::strerror(sink.error()));
    return kExitIO;
  }
  return kExitOK;
}

// Writes `v` in the chosen format, followed by a line feed (except for binary CBOR and raw
// bytes).
int writeResult(const Value& v, const Options& options, const Streams& streams,
                const ErrorReport& report) {
  OutputSink sink(streams.out);
  const int rendered = render(sink, v, options, ColorsJSON(options, streams.out), report);
  if (rendered != kExitOK) return rendered;
  return flushed(sink, report);
}

// Where the input comes from: standard input, the file of -f, or nothing (-n).
struct InputSource {
  int fd = -1;       // -1: no input
  std::string name;  // for messages; empty for standard input
  bool owned = false;

  InputSource() = default;
  InputSource(const InputSource&) = delete;
  ~InputSource() {
    if (owned) ::close(fd);
  }
};

// Opens the input; false (after reporting) when the file cannot be opened.
bool openInput(const Options& options, const Streams& streams, const ErrorReport& report,
               InputSource& source) {
  if (options.nullInput) return true;
  if (!options.file || *options.file == "-") {
    source.fd = streams.in;
    return true;
  }
  source.name = *options.file;
  source.fd = ::open(options.file->c_str(), O_RDONLY | O_CLOEXEC);
  if (source.fd < 0) {
    report.message("cannot open " + source.name + ": " + std::strerror(errno));
    return false;
  }
  source.owned = true;
  return true;
}

// One document of input with TEXT applied and the query and expression run: every mode but
// streams. `ioError` marks a failed read.
// `shortcut` is offered notation text and `strictShortcut` strict JSON input, when no TEXT
// follows; either returns true when it has answered from the text itself.
DocumentOutcome document(const InputSource& source, const Options& options, const std::string* text,
                         const ParseOptions& textOptions, bool& ioError,
                         std::function<bool(const PaddedText&)> shortcut,
                         const std::function<bool(const PaddedText&)>& strictShortcut) {
  const bool hasInput = source.fd >= 0 && (!source.name.empty() || !IsCharDevice(source.fd));
  if (options.input == InputFormat::Lines && hasInput)
    return RunLinesDocument(source.fd, source.name, options, text, textOptions, ioError);
  if (options.input == InputFormat::JSON && hasInput) {
    // Strict JSON bytes go through the same steps as each document of a stream.
    PipedText piped = ReadPiped(source.fd);
    if (piped.error) {
      ioError = true;
      DocumentOutcome failed;
      failed.error = "cannot read " +
                     (source.name.empty() ? std::string("standard input") : source.name) + ": " +
                     piped.error.message();
      return failed;
    }
    DocumentOutcome outcome;
    if (text || !strictShortcut || !strictShortcut(piped.text)) {
      JSONReader reader(JSONReadOptions{options.forceFloat});
      outcome = RunJSONDocument(reader, piped.text, text, textOptions, options, source.name);
    }
    if (!piped.text.intact()) {
      ioError = true;
      outcome.error = "cannot read " +
                      (source.name.empty() ? std::string("standard input") : source.name) + ": " +
                      ErrInputChanged.message();
    }
    return outcome;
  }
  // Without input the format does not matter: TEXT alone, or null.
  const InputFormat format = hasInput ? options.input : InputFormat::Notation;
  bool answered = false;  // the shortcut took the text, and there is nothing more to do here
  std::function<bool(const PaddedText&)> offered;
  if (shortcut) offered = [&](const PaddedText& piped) { return answered = shortcut(piped); };
  StepResult input = AssembleInput(hasInput ? source.fd : -1, format, text, textOptions,
                                   source.name, std::move(offered));
  if (!input.error.empty()) {
    ioError = input.ioError;
    DocumentOutcome failed;
    failed.error = std::move(input.error);
    return failed;
  }
  if (answered) return {};
  return RunSteps(std::move(input.value), options, textOptions.DebugLogger);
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

namespace {

// How piped JSON converts while it is walked, when nothing but a conversion is asked for:
// JSON (uncoloured), YAML or CBOR, written as render() writes them.
std::optional<StreamOutput> streamedForm(const Options& options, int out) {
  if (options.query || options.expr || options.debug || options.each || options.keys ||
      HasOptionEdits(options))
    return std::nullopt;
  StreamOutput form;
  form.order = options.sortKeys ? KeyOrder::Sorted : KeyOrder::Entered;
  switch (options.output) {
    case OutputFormat::JSON:
      if (ColorsJSON(options, out)) return std::nullopt;
      form.format = StreamFormat::JSON;
      form.layout = options.compact ? JSONLayout::Compact : JSONLayout::Indented;
      return form;
    case OutputFormat::YAML:
      form.format = StreamFormat::YAML;
      return form;
    case OutputFormat::CBOR:
      form.format = StreamFormat::CBOR;
      return form;
    default:
      return std::nullopt;
  }
}

}  // namespace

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

  if (options.inPlace) return EditInPlace(options, text, textOptions, report, keep);
  if (std::string binary = BinaryToTerminal(options, streams.out); !binary.empty()) {
    report.message(binary);
    return kExitUsage;
  }

  // Started bare at a terminal there is nothing to read: say how to use the program rather
  // than print null.
  if (options.text.empty() && !HasOptionEdits(options) && !options.file && !options.nullInput &&
      ::isatty(streams.in) == 1) {
    std::fputs(kShortUsage, streams.err);
    return kExitUsage;
  }

  InputSource source;
  if (!openInput(options, streams, report, source)) return kExitIO;
  // With --merge or --set, TEXT is applied among those edits, after the input is read.
  const std::string* patch = options.text.empty() || HasOptionEdits(options) ? nullptr : &text;
  if (options.input == InputFormat::NDJSON) {
    // A terminal or nothing: no documents.
    if (source.fd < 0 || (source.name.empty() && IsCharDevice(source.fd))) return kExitOK;
    return RunStream(source.fd, source.name, options, streams, report, patch, textOptions);
  }

  // A query alone over JSON input (notation or strict) is answered while the text is walked,
  // and JSON input alone (notation or strict) converts to JSON, YAML or CBOR while it is
  // walked, both without the tree. The query walk takes only text that both readers take alike,
  // with the same values.
  std::optional<GetResult> answered;
  std::optional<int> streamed;  // the exit code of a streamed conversion
  std::function<bool(const PaddedText&)> shortcut;
  std::function<bool(const PaddedText&)> strictShortcut;
  if (options.query && !options.expr && !options.debug && !HasOptionEdits(options)) {
    shortcut = [&](const PaddedText& piped) {
      // A large text is checked on other threads while the query reads only what it needs;
      // with one thread the walk checks it all itself.
      const std::size_t threads = options.threads ? options.threads : DefaultStreamThreads();
      const std::size_t checkThreads =
          threads > 1 && piped.size() >= detail::kParallelCheckMinBytes ? threads : 0;
      answered =
          QueryPlainJSON(*options.query, piped, textOptions, {}, kQueryChunkBytes, checkThreads);
      return answered.has_value();
    };
    strictShortcut = shortcut;
  } else if (std::optional<StreamOutput> form = streamedForm(options, streams.out)) {
    // Notation input is read by the notation's rules, strict JSON by the strict reader's.
    const auto streamWith = [&, form](auto stream) {
      return [&, form, stream](const PaddedText& piped) {
        OutputSink sink(streams.out);
        if (!stream(piped, *form, sink)) return false;
        if (form->format != StreamFormat::CBOR) sink.buffer().push_back('\n');
        streamed = flushed(sink, report);
        return true;
      };
    };
    // One writer a core up to a few (or --threads); short texts stay on this thread.
    const StreamThreads threads{options.threads
                                    ? options.threads
                                    : std::min(DefaultStreamThreads(), kMaxDefaultStreamThreads)};
    shortcut =
        streamWith([&, threads](const PaddedText& piped, StreamOutput out, OutputSink& sink) {
          return StreamPlainJSON(piped, textOptions, out, sink, threads);
        });
    strictShortcut =
        streamWith([&, threads](const PaddedText& piped, StreamOutput out, OutputSink& sink) {
          return StreamStrictJSON(piped, JSONReadOptions{options.forceFloat}, out, sink, threads);
        });
  }
  bool ioError = false;
  DocumentOutcome outcome =
      document(source, options, patch, textOptions, ioError, std::move(shortcut), strictShortcut);
  if (streamed && outcome.error.empty()) return *streamed;
  if (answered) {
    outcome.value = answered->found ? std::move(answered->value) : Value();
    outcome.notFound = !answered->found;
  }
  if (!outcome.error.empty()) {
    if (ioError || outcome.ioError) {
      report.message(outcome.error);
      return kExitIO;
    }
    report.picture(outcome.error);
    for (const std::string& hint : HintsForError(options, outcome.error))
      report.message("hint: " + hint);
    return kExitBadInput;
  }
  const bool hadInput = source.fd >= 0 && (!source.name.empty() || !IsCharDevice(source.fd));
  for (const std::string& hint : HintsForResult(options, outcome.notFound, hadInput))
    report.message("hint: " + hint);
  if (outcome.checked) {
    OutputSink sink(streams.out);
    sink.buffer() = "ok\n";
    return flushed(sink, report);
  }
  const int exitCode = options.exitStatus && outcome.notFound ? kExitNotFound : kExitOK;
  const int written = writeResult(outcome.value, options, streams, report);
  if (keep) {
    if (outcome.input.isNull()) {
      *keep = std::move(outcome.value);
    } else {
      *keep = Value::NewList();
      keep->asList().push_back(std::move(outcome.value));
      keep->asList().push_back(std::move(outcome.input));
    }
  }
  return written != kExitOK ? written : exitCode;
}

}  // namespace tavlo::cli
