/*
 * Runs each document of a YAML stream through the same steps and writes the results in order. The
 * whole stream is read first; each value then moves through Unmarshal (when there is TEXT),
 * RunSteps and WriteResultTo into one sink. A document that fails ends the loop, but results
 * already in the sink are still written out. The exit code is settled at the end, where an output
 * error outranks a failed document, and that outranks the status set by -e.
 */
#include "cli/yaml_stream.hpp"

#include <cstring>
#include <vector>

#include "cli/document_steps.hpp"
#include "cli/error_picture.hpp"
#include "cli/result_output.hpp"
#include "tavlo/input.hpp"
#include "tavlo/output_sink.hpp"
#include "tavlo/yaml_reader.hpp"

namespace tavlo::cli {

namespace {

std::string inputName(const std::string& name) {
  return name.empty() ? std::string("standard input") : name;
}

}  // namespace

int RunYAMLStream(const PipedText& piped, const std::string& name, const Options& options,
                  const Streams& streams, const ErrorReport& report, const std::string* text,
                  const ParseOptions& textOptions, Value* keep) {
  // Every document is read before any result is written: a stream that fails to read gives
  // no output that could pass for its whole.
  std::vector<Value> documents;
  const ReadError error = ReadYAMLStream(piped.text.view(),
                                         [&](YAMLStreamDocument&& d) {
                                           documents.push_back(std::move(d.value));
                                           return true;
                                         },
                                         {options.forceFloat});
  // Changed input is reported ahead of a parse error, which may be no more than its consequence.
  if (!piped.text.intact()) {
    report.message("cannot read " + inputName(name) + ": " + ErrInputChanged.message());
    return kExitIO;
  }
  if (error) {
    report.picture(name.empty() ? error.picture : name + ": " + error.picture);
    return kExitBadInput;
  }
  // An empty stream is one null document, as an empty input is.
  if (documents.empty()) documents.emplace_back();
  // This is fixed before the loop, because it decides both on the `---` separators and on whether
  // `keep` is filled.
  const bool several = documents.size() > 1;

  OutputSink sink(streams.out);
  const bool colors = ColorsJSON(options, streams.out);
  int exitCode = kExitOK;
  bool failed = false;
  for (Value& input : documents) {
    if (text) {
      UnmarshalResult applied = Unmarshal(*text, textOptions, std::move(input));
      if (applied.error) {
        report.picture(NotationPicture(applied.error));
        // Leaving the loop rather than the function lets the results of earlier documents reach
        // the output: if the third of five fails, the first two are still written and the last two
        // are not run.
        failed = true;
        break;
      }
      input = std::move(applied.value);
    }
    DocumentOutcome outcome = RunSteps(std::move(input), options, textOptions.DebugLogger);
    if (!outcome.error.empty()) {
      if (outcome.ioError) {
        // A --merge file that cannot be read.
        sink.finish();
        report.message(outcome.error);
        return kExitIO;
      }
      report.picture(outcome.error);
      failed = true;
      break;
    }
    if (outcome.dropped) {
      // --where was not true: the document is not printed.
      if (options.exitStatus) exitCode = kExitNotFound;
      continue;
    }
    if (outcome.checked) {
      sink.buffer() += "ok\n";
    } else {
      // The mark is taken ahead of the separator, so that a result nested too deeply is removed
      // together with its `---`.
      const std::size_t mark = sink.buffer().size();
      if (several && options.output == OutputFormat::YAML) sink.buffer() += "---\n";
      if (std::string tooDeep = WriteResultTo(sink, outcome.value, options, colors);
          !tooDeep.empty()) {
        sink.buffer().resize(mark);
        report.message(tooDeep);
        failed = true;
        break;
      }
    }
    if (options.exitStatus && outcome.notFound) exitCode = kExitNotFound;
    // A single document leaves its result in `keep`, or a list of the result and then the input
    // when RunSteps hands back an input that is not null. With several documents, or one that was
    // dropped, `keep` stays as the caller passed it.
    if (keep && !several) {
      if (outcome.input.isNull()) {
        *keep = std::move(outcome.value);
      } else {
        *keep = Value::NewList();
        keep->asList().push_back(std::move(outcome.value));
        keep->asList().push_back(std::move(outcome.input));
      }
    }
    sink.maybeFlush();
    // Once the output fails there is no use in running further documents; the error is reported
    // after the loop.
    if (!sink.ok()) break;
  }
  sink.finish();
  // The state is checked again after the last flush, since a short output may meet its first write
  // error only there.
  if (!sink.ok()) {
    report.message(std::string("cannot write output: ") + std::strerror(sink.error()));
    return kExitIO;
  }
  // A failed document decides the exit code even if an earlier one had set kExitNotFound.
  return failed ? kExitBadInput : exitCode;
}

}  // namespace tavlo::cli
