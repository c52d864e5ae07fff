/*
 * Produces the new text of a YAML file after an edit, without writing the file itself. The stream
 * is read into `before`, the edit makes a parallel list `after`, and the two are compared with the
 * layout to splice the changes into the original bytes. Sorted keys skip the splice, and a failed
 * splice falls back to a full rewrite or a refusal. Success returns a function that the caller
 * runs on its sink; each failure is reported here and returns an exit code without one.
 */
#include "cli/yaml_in_place.hpp"

#include <vector>

#include "cli/app.hpp"
#include "cli/option_edits.hpp"
#include "tavlo/input.hpp"
#include "tavlo/nesting.hpp"
#include "tavlo/yaml_edit.hpp"
#include "tavlo/yaml_reader.hpp"
#include "tavlo/yaml_writer.hpp"
#include "value/containers.hpp"
#include "value/limits.hpp"

namespace tavlo::cli {

namespace {

// The documents written anew as -o yaml writes them: each after `---` when there are several.
std::string rewritten(const std::vector<Value>& values, KeyOrder order) {
  // The sink serves only as a buffer here, with no file behind descriptor -1; the finished text is
  // moved out of it.
  OutputSink sink(-1);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values.size() > 1) sink.buffer() += "---\n";
    WriteYAML(sink, values[i], order);
    sink.buffer().push_back('\n');
  }
  return std::move(sink.buffer());
}

}  // namespace

EditedContent EditYAMLText(const Options& options, const std::string& given, bool guarded,
                           const std::string& text, const ParseOptions& textOptions,
                           const ErrorReport& report, const PaddedText& content, Value& edited) {
  const std::string_view bytes = content.view();
  const YAMLReadOptions readOptions{options.forceFloat};
  std::vector<Value> before;
  const auto each = [&](YAMLStreamDocument&& d) {
    before.push_back(std::move(d.value));
    return true;
  };
  // Positions are needed only for a splice (read in the same walk as the values); a text that
  // asks for sorted keys is written anew.
  YAMLLayout layout;
  const ReadError error = options.sortKeys ? ReadYAMLStream(bytes, each, readOptions)
                                           : ReadYAMLWithLayout(bytes, each, readOptions, layout);
  // This comes before the parse error, because bytes that changed during the read could cause an
  // error that the file itself does not have.
  if (!content.intact()) {
    report.message("cannot read " + given + ": " + ErrInputChanged.message());
    return {kExitIO, {}};
  }
  if (error) {
    report.picture(given + ": " + error.picture);
    return {kExitBadInput, {}};
  }
  // A file without documents (empty, or comments only) is one document that holds null.
  if (before.empty()) before.emplace_back();
  // Documents count from 0: in a file of two, --doc 0 and --doc 1 pass and --doc 2 is refused.
  if (options.doc && *options.doc >= before.size()) {
    report.message(given + ": --doc " + std::to_string(*options.doc) + " names no document: " +
                   (before.size() == 1
                        ? std::string("the file holds one (--doc 0)")
                        : "it holds " + std::to_string(before.size()) + " (--doc 0 to " +
                              std::to_string(before.size() - 1) + ")"));
    return {kExitUsage, {}};
  }

  std::vector<Value> after;
  after.reserve(before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (options.doc && *options.doc != i) {
      // Documents that are not named are carried over unchanged, so that index i means the same
      // document in `before` and `after`.
      after.push_back(before[i]);
      continue;
    }
    // The edit works on a deep copy because `before` must keep the old values: the splice finds
    // the changes by comparing the two lists.
    Value value = DeepCopy(before[i]);
    // Edits given as options take the place of TEXT, which is not applied in that case.
    if (HasOptionEdits(options)) {
      StepResult changed = ApplyOptionEdits(std::move(value), options, textOptions.DebugLogger);
      if (!changed.error.empty()) {
        if (changed.ioError) {
          report.message(changed.error);
          return {kExitIO, {}};
        }
        report.picture(changed.error);
        return {kExitBadInput, {}};
      }
      value = std::move(changed.value);
    } else {
      int exitCode = kExitOK;
      std::optional<Value> applied =
          ApplyTextWatched(text, textOptions, std::move(value), !guarded, given, report, exitCode);
      // The reason has been reported already, so only the exit code is passed on.
      if (!applied) return {exitCode, {}};
      value = std::move(*applied);
    }
    // An edit can nest a value deeper than the input was, so the limit is checked on the result,
    // before anything is written.
    if (!NestsWithin(value, kMaxNestingDepth)) {
      report.message(NestingTooDeepForOutput());
      return {kExitBadInput, {}};
    }
    after.push_back(std::move(value));
  }
  {
    // The caller gets the edited values from here on, even if the splice below is refused; the
    // returns above leave `edited` untouched.
    List* kept = List::WithCapacity(after.size());
    for (const Value& v : after) kept->push_back(v);
    edited = Value::FromList(kept);
  }

  const KeyOrder order = options.sortKeys ? KeyOrder::Sorted : KeyOrder::Entered;
  const auto write = [](std::string out) -> EditedContent {
    // The text moves into the returned function, which owns it and can run after this call has
    // ended.
    return {kExitOK, [out = std::move(out)](OutputSink& sink) {
              sink.buffer() += out;
              return true;
            }};
  };
  // This return must precede the splice, since `layout` was not filled for sorted keys.
  if (options.sortKeys) return write(rewritten(after, order));

  YAMLSpliceResult spliced = SpliceYAMLText(bytes, layout, before, after, options.forceFloat);
  if (spliced.problem.empty()) return write(std::move(spliced.text));
  // A problem marked as shared is refused outright, without trying a rewrite.
  if (spliced.shared) {
    report.message(given + ": " + spliced.problem);
    return {kExitUsage, {}};
  }
  const std::string loss = YAMLRewriteLoss(bytes, layout);
  if (loss.empty()) return write(rewritten(after, order));
  report.message(given + ": cannot splice the edit into the text (" + spliced.problem +
                 "), and writing the file anew would lose its " + loss +
                 "; the file is left as it was");
  return {kExitUsage, {}};
}

}  // namespace tavlo::cli
