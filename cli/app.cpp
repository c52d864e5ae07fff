#include "cli/app.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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
#include "cli/patch_route.hpp"
#include "cli/result_output.hpp"
#include "cli/route.hpp"
#include "cli/steps.hpp"
#include "cli/stream.hpp"
#include "cli/yaml_stream.hpp"
#include "tavlo/document.hpp"
#include "tavlo/input.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/json_stream.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/lazy_query.hpp"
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

// The bytes still to come on `fd` when it is a regular file; 0 otherwise.
std::size_t fileBytesLeft(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  return at >= 0 && at < st.st_size ? std::size_t(st.st_size - at) : 0;
}

std::string readFailure(const InputSource& source, const std::string& why) {
  return "cannot read " + (source.name.empty() ? std::string("standard input") : source.name) +
         ": " + why;
}

// The route and its threads, named on standard error with --debug and handed to the caller.
struct RouteReport {
  const Options& options;
  const ErrorReport& report;
  RouteTaken* taken;

  void operator()(Route route, std::size_t threads, std::string_view note = {}) const {
    if (options.debug) report.line(RouteLine(route, threads, note));
    if (taken) *taken = {route, threads};
  }
};

std::size_t queryChunkBytes(const Options& options) {
  return options.cuts.queryChunkBytes ? options.cuts.queryChunkBytes : kQueryChunkBytes;
}

// The outcome of a query the lazy walk answered; none when it left the text to the tree.
std::optional<DocumentOutcome> outcomeOf(std::optional<GetResult> answered) {
  if (!answered) return std::nullopt;
  DocumentOutcome outcome;
  outcome.value = answered->found ? std::move(answered->value) : Value();
  outcome.notFound = !answered->found;
  return outcome;
}

// The query answered while the text is walked; none when the walk leaves the text to the
// tree.
std::optional<DocumentOutcome> lazyQuery(const PaddedText& text, const Options& options,
                                         const ParseOptions& walkOptions, std::size_t threads) {
  // With threads, the text is checked on them while the walk reads only what it needs;
  // with one, the walk checks it all itself.
  return outcomeOf(QueryPlainJSON(*options.query, text, walkOptions, {}, queryChunkBytes(options),
                                  threads > 1 ? threads : 0));
}

// What ends a conversion written out while its input was cut short: CAN, a control
// character that JSON and YAML allow nowhere unescaped.
constexpr std::string_view kCutMark = "\x18";

// The conversion written while the text is walked, as render() writes it: its exit code, or
// none (with nothing written) when the walk leaves the text to the tree.
// The conversion written while `text` is walked, as render() writes it: its exit code, or
// none (with nothing written) when the walk leaves the text to the tree. With `fd` >= 0 the
// text is read from it into `read` (whose text `text` is) meanwhile, and a failed read gives
// none.
std::optional<int> streamedFrom(const PaddedText& text, int fd, PipedText* read,
                                const Options& options, const ParseOptions& walkOptions,
                                std::size_t threads, int out, const ErrorReport& report) {
  StreamOutput form;
  form.order = options.sortKeys ? KeyOrder::Sorted : KeyOrder::Entered;
  form.layout = options.compact ? JSONLayout::Compact : JSONLayout::Indented;
  form.color = ColorsJSON(options, out) ? JSONColor::Terminal : JSONColor::Off;
  form.format = options.output == OutputFormat::YAML   ? StreamFormat::YAML
                : options.output == OutputFormat::CBOR ? StreamFormat::CBOR
                                                       : StreamFormat::JSON;
  const StreamThreads cuts{threads, options.cuts.streamPieceBytes, options.cuts.checkPieceBytes};
  OutputSink sink(out);
  // A mapped file cut short while it is written out (its lost pages read as zeros): the
  // output stops where it was still true to the file.
  sink.guardInput([&text] { return text.intact(); });
  // Notation input is read by the notation's rules, strict JSON by the strict reader's.
  const bool strict = options.input == InputFormat::JSON;
  bool taken = false;
  if (fd >= 0) {
    ParseOptions strictRules;
    strictRules.ForceFloat64Numbers = options.forceFloat;
    taken = StreamPlainJSON(fd, options.maxDocumentBytes, *read, strict ? strictRules : walkOptions,
                            form, sink, cuts);
  } else {
    taken = strict ? StreamStrictJSON(text, JSONReadOptions{options.forceFloat}, form, sink, cuts)
                   : StreamPlainJSON(text, walkOptions, form, sink, cuts);
  }
  if (!taken) return std::nullopt;
  if (sink.inputCut() || !text.intact()) {
    // No final line feed, and a last byte no JSON or YAML reader takes (CBOR cut short is
    // incomplete by itself): the output cannot pass for a whole document. The caller
    // reports the failed read.
    sink.endCut(form.format == StreamFormat::CBOR ? "" : kCutMark);
    return kExitIO;
  }
  if (form.format != StreamFormat::CBOR) sink.buffer().push_back('\n');
  return flushed(sink, report);
}

std::optional<int> streamedConversion(const PaddedText& text, const Options& options,
                                      const ParseOptions& walkOptions, std::size_t threads, int out,
                                      const ErrorReport& report) {
  return streamedFrom(text, -1, nullptr, options, walkOptions, threads, out, report);
}

// The reference: the input (`piped`, nullptr when there is none) read into a tree, TEXT
// applied, the query and the expression run. `ioError` marks a failed read.
DocumentOutcome tree(const PaddedText* piped, const InputSource& source, const Options& options,
                     const std::string* patch, const ParseOptions& textOptions, bool& ioError) {
  if (options.input == InputFormat::Lines && piped) {
    DocumentOutcome outcome = RunLinesDocument(*piped, source.name, options, patch, textOptions);
    if (!piped->intact()) {
      ioError = true;
      outcome.error = readFailure(source, ErrInputChanged.message());
    }
    return outcome;
  }
  if (options.input == InputFormat::JSON && piped) {
    // Strict JSON bytes go through the same steps as each document of a stream.
    JSONReader reader(JSONReadOptions{options.forceFloat});
    DocumentOutcome outcome =
        RunJSONDocument(reader, *piped, patch, textOptions, options, source.name);
    if (!piped->intact()) {
      ioError = true;
      outcome.error = readFailure(source, ErrInputChanged.message());
    }
    return outcome;
  }
  // Without input the format does not matter: TEXT alone, or null.
  const InputFormat format = piped ? options.input : InputFormat::Notation;
  StepResult input = AssembleInput(piped, format, patch, textOptions, source.name);
  if (!input.error.empty()) {
    ioError = input.ioError;
    DocumentOutcome failed;
    failed.error = std::move(input.error);
    return failed;
  }
  return RunSteps(std::move(input.value), options, textOptions.DebugLogger);
}

// Reports the outcome of one document, with hints, and writes its value; returns the exit code.
// `hadInput`: data was piped in or read from a file.
int finish(DocumentOutcome outcome, bool ioError, const Options& options, const Streams& streams,
           const ErrorReport& report, Value* keep, bool hadInput) {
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
  for (const std::string& hint : HintsForResult(options, outcome.notFound, hadInput))
    report.message("hint: " + hint);
  // --where was not true: the document is not printed.
  if (outcome.dropped) return options.exitStatus ? kExitNotFound : kExitOK;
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

}  // namespace

int Run(const Options& options, const Streams& streams, Value* keep, RouteTaken* taken) {
  const ErrorReport report(streams.err, ErrorReport::ColorWanted(streams.err));
  const RouteReport took{options, report, taken};
  const ParseOptions textOptions = parseOptionsFor(options, report);
  const std::string text = JoinArguments(options.text);

  if (options.ops) {
    took(Route::Operations, 1);
    Document doc = NewDocument(textOptions);
    if (Error err = doc.Parse(text)) {
      report.picture(NotationPicture(err));
      return kExitBadInput;
    }
    Options asJSON = options;
    asJSON.output = OutputFormat::JSON;
    return writeResult(doc.marshalOps(), asJSON, streams, report);
  }

  if (options.inPlace) {
    took(Route::InPlace, 1);
    return EditInPlace(options, text, textOptions, report, keep);
  }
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
  if (options.keepLayout) {
    took(Route::KeepLayout, 1);
    return WriteKeepingLayout(options, source.fd, source.name, text, textOptions, report,
                              streams.out);
  }
  // With --merge or --set, TEXT is applied among those edits, after the input is read.
  const std::string* patch = options.text.empty() || HasOptionEdits(options) ? nullptr : &text;
  // Standard input on a terminal or /dev/null is no input; a file named with -f is read
  // whatever it is, and must then parse or fail.
  const bool present = source.fd >= 0 && (!source.name.empty() || !IsCharDevice(source.fd));
  InputFacts facts;
  facts.present = present;
  facts.size = present ? fileBytesLeft(source.fd) : 0;
  const Route route = ChooseRoute(options, facts);
  const std::size_t cores = UsableCores();

  if (options.input == InputFormat::NDJSON) {
    const bool lines = route == Route::NDJSONLines || route == Route::NDJSONFilter;
    const std::size_t threads = lines ? RouteThreads(route, options, facts.size, cores) : 1;
    took(route, threads);
    if (!present) return kExitOK;  // no documents
    return RunStream(source.fd, source.name, options, streams, report, patch, textOptions, threads,
                     route == Route::NDJSONFilter);
  }

  std::optional<PipedText> piped;
  // On threads over a pipe, the lazy query and the streamed conversion run while the text
  // comes: their checks take the bytes that are in.
  std::optional<DocumentOutcome> earlyAnswer;
  std::optional<int> earlyStreamed;
  bool earlyAsked = false;
  if (present && (route == Route::LazyQuery || route == Route::StreamedConversion) &&
      !options.jsonComments && facts.size == 0) {
    const std::size_t threads = RouteThreads(route, options, kMaxStreamTextBytes, cores);
    if (threads > 1) {
      ParseOptions walkOptions = textOptions;
      walkOptions.DebugLogger = nullptr;
      piped.emplace();
      earlyAsked = true;
      if (route == Route::LazyQuery)
        earlyAnswer =
            outcomeOf(QueryPlainJSON(*options.query, source.fd, options.maxDocumentBytes, *piped,
                                     walkOptions, {}, queryChunkBytes(options), threads));
      else
        earlyStreamed = streamedFrom(piped->text, source.fd, &*piped, options, walkOptions, threads,
                                     streams.out, report);
    }
  }
  if (present) {
    if (!earlyAsked) piped = ReadPiped(source.fd, options.maxDocumentBytes);
    if (piped->error == ErrInputTooLarge) {
      took(Route::Tree, 1);
      report.message(TooLargeMessage(source.name, options.maxDocumentBytes));
      return kExitBadInput;
    }
    if (piped->error) {
      took(Route::Tree, 1);
      report.message(readFailure(source, piped->error.message()));
      return kExitIO;
    }
    // --input jsonc: comments and trailing commas are read as white space.
    if (options.jsonComments) BlankJSONComments(piped->text);
  }
  if (route == Route::YAMLDocuments) {
    took(route, 1);
    return RunYAMLStream(*piped, source.name, options, streams, report, patch, textOptions, keep);
  }
  std::string declined;  // why the tree serves a run that another route was chosen for
  if (route == Route::StreamedPatch) {
    ParseOptions walkOptions = textOptions;
    walkOptions.DebugLogger = nullptr;
    const std::size_t threads = RouteThreads(route, options, piped->text.size(), cores);
    const std::optional<int> patched = PatchOnStream(
        piped->text, options, text, textOptions, threads, [&](const PaddedText& spliced) {
          return streamedConversion(spliced, options, walkOptions, threads, streams.out, report);
        });
    if (patched) {
      took(route, threads);
      if (!piped->text.intact()) {
        report.message(readFailure(source, ErrInputChanged.message()));
        return kExitIO;
      }
      return *patched;
    }
    declined = std::string(RouteDescription(route)) + " declined the input";
  } else if (route == Route::LazyQuery || route == Route::StreamedConversion) {
    // The text routes never trace: --debug only names them.
    ParseOptions walkOptions = textOptions;
    walkOptions.DebugLogger = nullptr;
    const std::size_t threads = RouteThreads(route, options, piped->text.size(), cores);
    std::optional<DocumentOutcome> answered = std::move(earlyAnswer);
    std::optional<int> streamed = earlyStreamed;
    if (earlyAsked)
      ;  // run while the text came
    else if (route == Route::LazyQuery)
      answered = lazyQuery(piped->text, options, walkOptions, threads);
    else
      streamed =
          streamedConversion(piped->text, options, walkOptions, threads, streams.out, report);
    if (answered || streamed) {
      took(route, threads);
      if (!piped->text.intact()) {
        report.message(readFailure(source, ErrInputChanged.message()));
        return kExitIO;
      }
      if (streamed) return *streamed;
      return finish(std::move(*answered), false, options, streams, report, keep, present);
    }
    declined = std::string(RouteDescription(route)) + " declined the input";
  } else if (options.route && *options.route != route) {
    declined = "--route " + std::string(NameOf(*options.route).name) + " does not fit the run";
  }
  took(Route::Tree, 1, declined);
  bool ioError = false;
  DocumentOutcome outcome =
      tree(piped ? &piped->text : nullptr, source, options, patch, textOptions, ioError);
  return finish(std::move(outcome), ioError, options, streams, report, keep, present);
}

}  // namespace tavlo::cli
