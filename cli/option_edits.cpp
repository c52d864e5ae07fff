/*
 * Applies the edits given as options to an input value: --merge files first, then the notation
 * text, then the --set and --set-json values, so a later kind wins over an earlier one.
 * TakeSetOptions pulls the set options out of the argument list beforehand, and ApplyOptionEdits
 * later carries out all three kinds. Failures travel as text in StepResult::error, and the first
 * one ends the work. The documents of merge files are cached for the whole process behind a mutex.
 */
#include "cli/option_edits.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "cli/error_picture.hpp"
#include "cli/in_place.hpp"
#include "cli/input_assembly.hpp"
#include "tavlo/document.hpp"
#include "tavlo/input.hpp"
#include "tavlo/json_reader.hpp"
#include "value/containers.hpp"
#include "value/sync.hpp"

namespace tavlo::cli {

// Notation text alone does not count here, although ApplyOptionEdits applies it too.
bool HasOptionEdits(const Options& options) {
  return !options.merges.empty() || !options.sets.empty();
}

// Moves each --set and --set-json with its two arguments into `edits` and leaves the rest in
// `args`, in order. Returns an empty string on success; on an error `args` is unchanged, but edits
// found before it are already in `edits`.
std::string TakeSetOptions(std::vector<std::string>& args, std::vector<ValueEdit>& edits) {
  std::vector<std::string> kept;
  kept.reserve(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (i == 0 || (arg != "--set" && arg != "--set-json")) {
      kept.push_back(arg);
      // Everything after `--` is kept as it is, so a later `--set` there is an ordinary argument.
      if (i > 0 && arg == "--") {
        kept.insert(kept.end(), args.begin() + std::ptrdiff_t(i) + 1, args.end());
        break;
      }
      continue;
    }
    // Both operands must exist: with three arguments and --set at index 1, 1 + 2 reaches the size
    // and VALUE is missing. The operands are taken unseen, so even `--` can be a value.
    if (i + 2 >= args.size())
      return arg + (arg == "--set" ? " needs PATH and VALUE" : " needs PATH and JSON");
    edits.push_back(ValueEdit{args[i + 1], args[i + 2], arg == "--set-json"});
    i += 2;
  }
  args = std::move(kept);
  return {};
}

namespace {

// Keys of `base` come first in their order, then the keys only `overlay` has: {a: 1, b: 2} with
// {b: 3, c: 4} gives {a: 1, b: 3, c: 4}. Values under a shared key go back through DeepMerge, so
// nested maps merge at every level.
Value mergeMaps(const Map& base, const Map& overlay) {
  Value merged = Value::FromMap(Map::WithCapacity(base.size() + overlay.size()));
  Map& out = merged.asMap();
  for (const auto& [key, value] : base.entries()) {
    const Value* over = overlay.find(key.view());
    out.set(key.view(), over ? DeepMerge(value, *over) : value);
  }
  for (const auto& [key, value] : overlay.entries())
    if (!base.contains(key.view())) out.set(key.view(), value);
  return merged;
}

// The same merge and key order as mergeMaps, for maps whose keys need not be texts.
Value mergeAnyMaps(const AnyMap& base, const AnyMap& overlay) {
  Value merged = Value::NewAnyMap();
  AnyMap& out = merged.asAnyMap();
  out.reserve(base.size() + overlay.size());
  for (const auto& [key, value] : base.entries()) {
    const Value* over = overlay.find(key);
    out.set(key, over ? DeepMerge(value, *over) : value);
  }
  for (const auto& [key, value] : overlay.entries())
    if (!base.contains(key)) out.set(key, value);
  return merged;
}

}  // namespace

// The merged maps are new ones: the containers of `base` may be shared with other values.
Value DeepMerge(Value base, Value overlay) {
  if (base.isMap() && overlay.isMap()) return mergeMaps(base.asMap(), overlay.asMap());
  const bool baseMap = base.isMap() || base.isAnyMap();
  const bool overlayMap = overlay.isMap() || overlay.isAnyMap();
  // Unless both sides are maps the overlay replaces the base whole. Lists are not joined: [1, 2]
  // under [3] gives [3], and a null in the overlay replaces the value instead of removing its key.
  if (!baseMap || !overlayMap) return overlay;
  // Keys of any kind on one side: both sides as maps with keys of any kind.
  const Value anyBase = base.isMap() ? AnyMap::FromMap(base.asMap()) : base;
  const Value anyOverlay = overlay.isMap() ? AnyMap::FromMap(overlay.asMap()) : overlay;
  return mergeAnyMaps(anyBase.asAnyMap(), anyOverlay.asAnyMap());
}

namespace {

// One set of options serves the merge files, the text and the set paths; the `no...` options are
// inverted here.
ParseOptions textParseOptions(const Options& options, const DebugLogger& logger) {
  ParseOptions parse;
  parse.EnableFileInput = !options.noFiles;
  parse.EnableObjectDetection = !options.noDetect;
  parse.ForceStringKeys = options.stringKeys;
  parse.ForceFloat64Numbers = options.forceFloat;
  parse.DebugLogger = logger;
  return parse;
}

// The document of the file `path`, read as -f reads it.
StepResult readMergeFile(const std::string& path, const Options& options,
                         const ParseOptions& parse) {
  // ioError is set here only when the file cannot be opened or read; malformed JSON leaves it
  // unset, so the caller can tell the two apart.
  StepResult result;
  const InputFormat format = FormatForPath(path);
  if (format == InputFormat::NDJSON) {
    result.error = "--merge reads one document; " + path + " holds a stream of them";
    return result;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.error = "cannot open " + path + ": " + std::strerror(errno);
    result.ioError = true;
    return result;
  }
  if (format == InputFormat::JSON || format == InputFormat::JSONC) {
    PipedText piped = ReadPiped(fd);
    ::close(fd);
    if (piped.error) {
      result.error = "cannot read " + path + ": " + piped.error.message();
      result.ioError = true;
      return result;
    }
    // Comments are blanked in the buffer first, so that the reader below gets plain JSON.
    if (format == InputFormat::JSONC) BlankJSONComments(piped.text);
    JSONReadResult read = JSONReader(JSONReadOptions{options.forceFloat}).Read(piped.text);
    if (read.error) {
      result.error = path + ": " + read.error.picture;
      return result;
    }
    result.value = std::move(read.value);
    return result;
  }
  result = AssembleInput(fd, format, nullptr, parse, path);
  ::close(fd);
  return result;
}

// The documents of the --merge files, read once: every document of a stream merges them.
StepResult mergeDocument(const std::string& path, const Options& options,
                         const ParseOptions& parse) {
  // The path alone is the key, so a document keeps the form it got from the options of its first
  // successful read.
  static sync::mutex mutex;
  static std::map<std::string, Value> read;
  {
    const sync::lock_guard lock(mutex);
    if (const auto it = read.find(path); it != read.end()) {
      StepResult cached;
      cached.value = it->second;
      return cached;
    }
  }
  // Read without holding the lock, so a slow file does not hold up other threads. Two threads may
  // then read the same file; emplace keeps the first result. Failures are not stored, and the next
  // call tries again.
  StepResult file = readMergeFile(path, options, parse);
  if (file.error.empty()) {
    const sync::lock_guard lock(mutex);
    read.emplace(path, file.value);
  }
  return file;
}

// The path `text` stands for, read as the path of a property in TEXT is; nothing when it is
// not exactly one path.
std::optional<std::string> pathOf(const std::string& text, const ParseOptions& parse) {
  // The text is tried as a property name by parsing it with `: 0` after it: `a.b[0]` becomes
  // `a.b[0]: 0`, a single set operation. `a: 1, b` would become two operations and is refused.
  // File input is off so that the trial opens no file, and the logger is dropped so that it leaves
  // no trace.
  ParseOptions asProperty = parse;
  asProperty.EnableFileInput = false;
  asProperty.EnableObjectDetection = true;
  asProperty.DebugLogger = nullptr;
  Document doc = NewDocument(asProperty);
  if (text.find_first_of("\n\r") != std::string::npos || doc.Parse(text + ": 0") ||
      !doc.detectedObject() || doc.Operations.size() != 1 || doc.Operations[0].Kind != OpSet ||
      !doc.Operations[0].Value.isInt())
    return std::nullopt;
  // Copied out because `doc` ends with this call.
  return std::string(doc.Operations[0].Path);
}

}  // namespace

StepResult ApplyOptionEdits(Value input, const Options& options, const DebugLogger& logger) {
  StepResult result;
  const ParseOptions parse = textParseOptions(options, logger);
  for (const std::string& path : options.merges) {
    StepResult file = mergeDocument(path, options, parse);
    // Returned whole, so that its ioError reaches the caller along with the message.
    if (!file.error.empty()) return file;
    input = DeepMerge(std::move(input), std::move(file.value));
  }
  if (!options.text.empty()) {
    UnmarshalResult applied = Unmarshal(JoinArguments(options.text), parse, std::move(input));
    if (applied.error) {
      result.error = NotationPicture(applied.error);
      return result;
    }
    input = std::move(applied.value);
  }
  if (!options.sets.empty()) {
    // The set edits are gathered in one document and applied together in command-line order, so a
    // bad path or bad JSON is reported before any of them touches the input.
    Document doc = NewDocument(parse);
    for (const ValueEdit& edit : options.sets) {
      const std::optional<std::string> path = pathOf(edit.path, parse);
      if (!path) {
        result.error = std::string(edit.json ? "--set-json" : "--set") + ": " + edit.path +
                       " is not a path (such as a.b[0])";
        return result;
      }
      if (!edit.json) {
        // The value stays text whatever it looks like: `--set n 12` stores the text "12", while
        // --set-json would store the number.
        doc.addOperation(OpSet, *path, Value(std::string_view(edit.value)));
        continue;
      }
      JSONReadResult read = ReadJSON(edit.value, JSONReadOptions{options.forceFloat});
      if (read.error) {
        result.error = "--set-json " + edit.path + ": the value is not JSON: " + read.error.picture;
        return result;
      }
      doc.addOperation(OpSet, edit.path, std::move(read.value));
    }
    UnmarshalResult applied = doc.Apply(std::move(input));
    if (applied.error) {
      result.error = NotationPicture(applied.error);
      return result;
    }
    input = std::move(applied.value);
  }
  result.value = std::move(input);
  return result;
}

}  // namespace tavlo::cli
