#include "cli/in_place.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "cli/app.hpp"
#include "cli/error_picture.hpp"
#include "cli/input_assembly.hpp"
#include "cli/locked_edit.hpp"
#include "cli/option_edits.hpp"
#include "cli/patch_route.hpp"
#include "cli/replace_file.hpp"
#include "cli/yaml_in_place.hpp"
#include "tavlo/cbor_reader.hpp"
#include "tavlo/cbor_writer.hpp"
#include "tavlo/input.hpp"
#include "tavlo/json_edit.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/nesting.hpp"
#include "tavlo/output_sink.hpp"
#include "tavlo/yaml_reader.hpp"
#include "tavlo/yaml_writer.hpp"
#include "value/limits.hpp"
#include "value/platform.hpp"

namespace tavlo::cli {

namespace {

// A JSON file is written back compact when it was on one line, else indented.
bool writtenOnOneLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.remove_suffix(1);
  return text.find('\n') == std::string_view::npos;
}

// How a value is named in a message about a kind change.
std::string shapeWord(const Value& v) {
  switch (v.kind()) {
    case Kind::List:
      return "a list";
    case Kind::Map:
    case Kind::AnyMap:
      return "a map";
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return "a boolean";
    case Kind::Int:
    case Kind::Uint:
    case Kind::Float:
      return "a number";
    case Kind::Time:
      return "a timestamp";
    case Kind::Bytes:
      return "bytes";
    default:
      return "a string";
  }
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// What a TEXT that replaces the whole document was probably meant to be: `key=value` and
// `.key = value`, the forms other tools take, are `key: value` here.
std::string meantInstead(std::string_view text) {
  text = trimmed(text);
  const bool dotted = !text.empty() && text.front() == '.';
  if (dotted) text.remove_prefix(1);
  const std::size_t eq = text.find('=');
  if (eq != std::string_view::npos) {
    const std::string_view key = trimmed(text.substr(0, eq));
    const bool plainKey =
        !key.empty() && key.find_first_of(" \t:{}[],\"") == std::string_view::npos;
    if (plainKey) return std::string(key) + ": " + std::string(trimmed(text.substr(eq + 1)));
  }
  if (dotted && text.find(':') != std::string_view::npos) return std::string(text);
  return {};
}

std::string kindChangeMessage(const std::string& given, const KindChange& change,
                              std::string_view text) {
  const std::string where = change.path.empty() ? "the whole document" : "`" + change.path + "`";
  std::string out = given + ": TEXT would change " + where + " from " + shapeWord(change.before) +
                    " to " + shapeWord(change.after);
  if (change.path.empty() && change.after.isScalar()) {
    const std::string meant = meantInstead(text);
    if (!meant.empty()) out += " (did you mean `" + meant + "`?)";
  }
  return out + "; --force allows it";
}

}  // namespace

// TEXT applied to `value` by the tree route. Unless `force`, a change of a container's kind
// is refused: the first one is reported and false returned.
std::optional<Value> ApplyTextWatched(const std::string& text, const ParseOptions& textOptions,
                                      Value value, bool force, const std::string& given,
                                      const ErrorReport& report, int& exitCode) {
  Document doc = NewDocument(textOptions);
  if (Error err = doc.Parse(text)) {
    report.picture(NotationPicture(err));
    exitCode = kExitBadInput;
    return std::nullopt;
  }
  std::optional<KindChange> change;
  UnmarshalResult r =
      force ? doc.Apply(std::move(value)) : doc.ApplyKeepingKinds(std::move(value), change);
  if (r.error) {
    report.picture(NotationPicture(r.error));
    exitCode = kExitBadInput;
    return std::nullopt;
  }
  if (change) {
    report.message(kindChangeMessage(given, *change, text));
    exitCode = kExitUsage;
    return std::nullopt;
  }
  return std::move(r.value);
}

namespace {

// The edit by the tree route: the file read into a value, TEXT applied, the value written in
// the file's format.
// `given` names the input in messages; `guarded`: a change of a container's kind is refused.
EditedContent editText(const Options& options, const std::string& given, bool guarded,
                       const std::string& text, const ParseOptions& textOptions,
                       const ErrorReport& report, const PaddedText& content, Value& edited) {
  // YAML is spliced document by document (yaml_in_place.cpp).
  if (options.input == InputFormat::YAML)
    return EditYAMLText(options, given, guarded, text, textOptions, report, content, edited);
  Value value;
  std::string error;
  const std::string_view bytes = content.view();
  const bool isJSON = options.input == InputFormat::JSON;
  // Looked at before the reader has passed the text (and given back the pages of a mapped
  // file), so that it is read once.
  const bool oneLine = isJSON && writtenOnOneLine(bytes);
  // A JSON file may hold comments and trailing commas (editor settings do): they are read
  // as white space and kept in the text.
  BlankedJSONC blanked;
  std::optional<PaddedText> blankedText;
  if (isJSON) {
    blanked = BlankJSONC(bytes);
    if (blanked.changed) blankedText.emplace(blanked.strict);
  }
  const PaddedText& strict = blankedText ? *blankedText : content;
  // A JSON file that the stream takes is patched on a skeleton of its text: only what the
  // edit walks through is read into values.
  if (isJSON) {
    const std::string_view plain = blanked.changed ? blanked.withoutComments : bytes;
    if (std::optional<EditedContent> spliced =
            EditJSONOnSkeleton(options, guarded, text, textOptions, content, strict, plain))
      return std::move(*spliced);
  }
  switch (options.input) {
    case InputFormat::JSON: {
      JSONReadResult read = JSONReader({options.forceFloat}).Read(strict);
      value = std::move(read.value);
      error = std::move(read.error.picture);
      break;
    }
    case InputFormat::YAML: {
      YAMLReadResult read = ReadYAML(bytes, {options.forceFloat});
      value = std::move(read.value);
      error = std::move(read.error.picture);
      break;
    }
    default: {
      CBORReadResult read = ReadCBOR(bytes, {textOptions.ForceStringKeys});
      if (read.error) {
        error = "Unable to unmarshal CBOR: " + read.error.message;
        break;
      }
      value = std::move(read.value);
    }
  }
  if (!content.intact()) {
    report.message("cannot read " + given + ": " + ErrInputChanged.message());
    return {kExitIO, {}};
  }
  if (!error.empty()) {
    report.picture(given + ": " + error);
    return {kExitBadInput, {}};
  }
  // A JSON file keeps its layout: the edit is spliced into its text, which needs the value
  // as it was read (the edit changes the containers it touches in place).
  const bool splice = isJSON && !options.compact && !options.sortKeys;
  const Value original = splice ? DeepCopy(value) : Value();
  std::optional<Value> applied;
  if (HasOptionEdits(options)) {
    // --set and --merge name their paths and values outright: no kind change is refused.
    StepResult changed = ApplyOptionEdits(std::move(value), options, textOptions.DebugLogger);
    if (!changed.error.empty()) {
      if (changed.ioError) {
        report.message(changed.error);
        return {kExitIO, {}};
      }
      report.picture(changed.error);
      return {kExitBadInput, {}};
    }
    applied = std::move(changed.value);
  } else {
    int exitCode = kExitOK;
    applied =
        ApplyTextWatched(text, textOptions, std::move(value), !guarded, given, report, exitCode);
    if (!applied) return {exitCode, {}};
  }
  if (!NestsWithin(*applied, kMaxNestingDepth)) {
    report.message(NestingTooDeepForOutput());
    return {kExitBadInput, {}};
  }
  edited = std::move(*applied);

  if (splice) {
    const std::string_view plain = blanked.changed ? blanked.withoutComments : bytes;
    if (std::optional<std::string> text = SpliceJSONText(strict, bytes, plain, original, edited)) {
      return {kExitOK, [spliced = std::move(*text)](OutputSink& out) {
                out.buffer() += spliced;
                return true;
              }};
    }
  }

  // The file's key order stays unless -S asks for sorted keys. The output goes to the new
  // file in the sink's chunks, as it does to standard output.
  const KeyOrder order = options.sortKeys ? KeyOrder::Sorted : KeyOrder::Entered;
  const JSONLayout layout = options.compact || oneLine ? JSONLayout::Compact : JSONLayout::Indented;
  const InputFormat format = options.input;
  return {kExitOK, [&edited, layout, order, format](OutputSink& out) {
            switch (format) {
              case InputFormat::JSON:
                WriteJSON(out, edited, layout, order);
                out.buffer().push_back('\n');
                break;
              case InputFormat::YAML:
                WriteYAML(out, edited, order);
                out.buffer().push_back('\n');
                break;
              default:
                WriteCBOR(out, edited, order);
            }
            return true;
          }};
}

}  // namespace

// Without signal masks a replaced file could be left half done: -i is refused there
// (in_place_unavailable.cpp).
#if TAVLO_HAS_SIGNALS

int EditInPlace(const Options& options, const std::string& text, const ParseOptions& textOptions,
                const ErrorReport& report, Value* keep) {
  const std::string& given = *options.inPlace;
  // A symbolic link is followed: the file it names is edited and the link stays.
  char resolved[PATH_MAX];
  if (::realpath(given.c_str(), resolved) == nullptr) {
    report.message("cannot open " + given + ": " + std::strerror(errno));
    return kExitIO;
  }
  const std::string path = resolved;
  Value edited;
  const int exitCode = EditLockedFile(
      path, given, report,
      [&](const PaddedText& content) {
        return editText(options, given, !options.force, text, textOptions, report, content, edited);
      },
      options.maxDocumentBytes);
  if (keep) *keep = std::move(edited);
  return exitCode;
}

#endif  // TAVLO_HAS_SIGNALS

}  // namespace tavlo::cli

namespace tavlo::cli {

int WriteKeepingLayout(const Options& options, int fd, const std::string& name,
                       const std::string& text, const ParseOptions& textOptions,
                       const ErrorReport& report, int out) {
  const std::string given = name.empty() ? "standard input" : name;
  PipedText content = ReadPiped(fd, options.maxDocumentBytes);
  if (content.error == ErrInputTooLarge) {
    report.message(TooLargeMessage(name, options.maxDocumentBytes));
    return kExitBadInput;
  }
  if (content.error) {
    report.message("cannot read " + given + ": " + content.error.message());
    return kExitIO;
  }
  Value edited;
  const EditedContent result =
      editText(options, given, false, text, textOptions, report, content.text, edited);
  if (!result.write) return result.exitCode;
  OutputSink sink(out);
  result.write(sink);
  sink.finish();
  if (!sink.ok()) {
    report.message(std::string("cannot write output: ") + std::strerror(sink.error()));
    return kExitIO;
  }
  return kExitOK;
}

}  // namespace tavlo::cli

namespace tavlo::cli {

void BlankJSONComments(PaddedText& text) {
  BlankedJSONC blanked = BlankJSONC(text.view());
  if (blanked.changed) text = PaddedText::Adopt(std::move(blanked.strict));
}

}  // namespace tavlo::cli
