/*
 * Turns a command line into either a filled Options or an answer to print, with its exit code.
 * ParseCommandLine first tries PlainTextOptions, a short path for plain text after a few simple
 * flags, and hands anything else to ParseWithArgumentParser. That function registers the options
 * with CLI11, takes the --set edits out, marks arguments that start with a bracket, parses, takes
 * the marks off again and then checks which options go together. The input format is settled from
 * --input or the file name before the checks that depend on it. Parse errors go through
 * answerParserError, which adds the hints of didYouMean.
 */
#include "cli/options.hpp"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/help_format.hpp"
#include "cli/hints.hpp"
#include "cli/option_edits.hpp"
#include "cli/route.hpp"
#include "cli/version.hpp"
#include "value/platform.hpp"

namespace tavlo::cli {

namespace {

constexpr const char* kDescription =
    "Type structured data on the command line, patch piped data, query it and evaluate "
    "expressions against it.\nTEXT (all arguments joined with spaces) is notation text; "
    "piped input is parsed as notation or JSON and TEXT is applied to it as a patch.";

constexpr const char* kExamples = R"(Examples:
  tavlo name: Alice, tags: [a, b], address.city: Berlin
      {"name": "Alice", "tags": ["a", "b"], "address": {"city": "Berlin"}}, indented
  echo '{"tags": ["a"]}' | tavlo -c 'tags[]: x, size: 2'
      {"tags":["a","x"],"size":2}
  echo '{"tags": ["a", "x"]}' | tavlo -q 'tags[@ startsWith x]|[0]'
      "x"
  echo '{"price": 12}' | tavlo --expr 'price > 10'
      true
  tavlo -o cli 'user{name: Bob, id: 7}'
      user{id: 7, name: Bob}
  tavlo config: @settings.json, debug: true
      includes a JSON file as the value of config
  tavlo -q db.host -f config.json
      reads config.json as strict JSON and prints the value at db.host
  tavlo -i config.json db.port: 5433
      sets db.port in config.json, keeping it JSON in the same layout
  tavlo --input ndjson -q user.id < events.ndjson
      one result a line, for each JSON document a line
  while read -r name; do tavlo -n -c --set name "$name"; done < names.txt
      -n: never read standard input (here the loop's own input); --set: the
      name as literal text, never read as notation

Exit status: 0 success, 1 nothing found or not true (with -e), 2 usage error,
3 input that cannot be parsed, applied, queried or evaluated, 4 read or write failure.)";

}  // namespace

const char* const kShortUsage = R"(Usage: tavlo [OPTIONS] [TEXT ...]
  tavlo name: Alice, tags: [a, b]        type structured data
  echo '{"a": 1}' | tavlo 'b: 2'          patch piped data
  tavlo -f data.json -q 'items[0].name'   query a file
  tavlo -n --expr '1 + 2'                 evaluate without input
Run 'tavlo --help' for every option.
)";

namespace {

// The argument parser reads a value that starts with `[` and ends with `]` as a list and
// splits it at its commas, so `tavlo '[1, 2]'` would arrive as two texts. Such arguments
// (and any that already start with the guard) get one guard byte in front while parsing,
// which is taken off the values again afterwards.
constexpr char kGuard = '\x01';

// Looks only at the first byte, so an argument such as `[a` that has no closing bracket is guarded
// too, which costs nothing because the guard comes off later. A leading guard byte in the typed
// text gets a second one: unguard takes off exactly one, so the text comes back as it was.
bool needsGuard(std::string_view arg) {
  return !arg.empty() && (arg[0] == '[' || arg[0] == kGuard);
}

// Removes at most one byte and leaves empty or unguarded values alone, so it can be called on an
// option that was not given.
void unguard(std::string& value) {
  if (!value.empty() && value[0] == kGuard) value.erase(0, 1);
}

// An argument the argument parser takes as one more TEXT argument and, with the guard above,
// keeps as it is: anything but an option name or value, all of which start with `-`.
bool plainText(std::string_view arg) { return arg.empty() || arg[0] != '-'; }

// Usage messages quote the arguments; they show them as typed.
std::string withoutGuards(std::string text) {
  // Erases the byte wherever it stands, not just at the front, since a message holds the quoted
  // argument somewhere inside its own wording.
  std::erase(text, kGuard);
  return text;
}

}  // namespace

namespace {

// Flags that take no value and that nothing else on a command line of plain text is checked
// against, so setting them is all the argument parser would do.
struct SimpleFlag {
  // The names are compared whole, dashes included, so bundled short flags such as `-cn` match
  // nothing here and go to the argument parser. The member pointer lets one loop set whichever
  // field belongs to the flag.
  std::string_view shortName;
  std::string_view longName;
  bool Options::*field;
};
// Names and fields must match the add_flag calls in ParseWithArgumentParser, or a flag would mean
// different things on the two paths. --compact and --null-input do have conflicts there, but only
// with options such as -o and -f, whose presence already makes PlainTextOptions give up.
constexpr SimpleFlag kSimpleFlags[] = {
    {"-c", "--compact", &Options::compact},
    {"-S", "--sort-keys", &Options::sortKeys},
    {"-n", "--null-input", &Options::nullInput},
    {"-r", "--raw", &Options::raw},
};

}  // namespace

// An empty result is not an error: it means the argument parser has to decide. `tavlo -c a: 1`
// gives compact and the texts `a:` and `1`, while `tavlo a: -1` gives nothing, because `-1` starts
// with a dash and might be an option.
std::optional<Options> PlainTextOptions(int argc, const char* const* argv) {
  // With argc 0 the text range below would run from argv + 1 back to argv + 0, so this case has to
  // leave first.
  if (argc < 1) return std::nullopt;
  Options options;
  int i = 1;
  // Leading simple flags, each at most once.
  for (; i < argc && !plainText(argv[i]); ++i) {
    const std::string_view arg = argv[i];
    const auto flag =
        std::find_if(std::begin(kSimpleFlags), std::end(kSimpleFlags),
                     [&](const SimpleFlag& f) { return arg == f.shortName || arg == f.longName; });
    // A flag that is already set was given twice. Like an unknown one it is left to the argument
    // parser, so that its rules for repeats hold on both paths.
    if (flag == std::end(kSimpleFlags) || options.*(flag->field)) return std::nullopt;
    options.*(flag->field) = true;
  }
  // One dash anywhere after the first text gives up the whole line, including `--` and a lone `-`.
  // The flags set so far are dropped with the local `options`, and the argument parser starts
  // again from argv.
  for (int k = i; k < argc; ++k)
    if (!plainText(argv[k])) return std::nullopt;
  // Copies straight from argv, so no guard bytes are involved. The list is empty when only flags
  // were given.
  options.text.assign(argv + i, argv + argc);
  return options;
}

namespace {

// Sets `result` to what the program answers for an exception of the command-line parser:
// the help, the version or a usage error. False for the others (faults of the program).
std::string didYouMean(const CLI::App& app, const std::string& message);

// The order of the tests matters: in CLI11 the requests for help and version are parse errors too,
// so testing ParseError first would turn --help into a usage error. Those two branches leave
// exitCode as it was and fill `out`; a real parse error fills `err` instead.
bool answerParserError(const CLI::Error& e, const CLI::App& app, CommandLine& result) {
  if (dynamic_cast<const CLI::CallForHelp*>(&e) || dynamic_cast<const CLI::CallForAllHelp*>(&e)) {
    result.out = app.help();
  } else if (dynamic_cast<const CLI::CallForVersion*>(&e)) {
    // For this exception what() is the version text that was given to set_version_flag.
    result.out = std::string(e.what()) + "\n";
  } else if (dynamic_cast<const CLI::ParseError*>(&e)) {
    result.exitCode = kExitUsage;
    // The guards are also taken out of the text given to didYouMean, so that its word comparison
    // sees what was typed.
    result.err = "tavlo: " + withoutGuards(e.what()) + "\n" +
                 didYouMean(app, withoutGuards(e.what())) +
                 "Run with --help for more information.\n";
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Both paths read the same untouched argv, so the second can start from nothing when the first
// gives up. When `options` is set the caller can go on; otherwise `out`, `err` and `exitCode` hold
// the answer.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine result;
  result.options = PlainTextOptions(argc, argv);
  return result.options ? result : ParseWithArgumentParser(argc, argv);
}

namespace {

// "did you mean" lines for the message of a parse error: the option closest to an unknown one,
// the choice closest to an unknown format name.
std::string didYouMean(const CLI::App& app, const std::string& message) {
  // Works on the wording of CLI11's messages, looking for `not expected: ` and ` not in {`. If a
  // message has neither phrase, the result is empty and the error is simply shown without a hint.
  // get_lnames gives long names without their dashes, which are put back here to compare with what
  // was typed.
  std::vector<std::string> names;
  for (const CLI::Option* opt : app.get_options())
    for (const std::string& name : opt->get_lnames()) names.push_back("--" + name);
  std::string out;
  const std::string unexpected = "not expected: ";
  if (const std::size_t at = message.find(unexpected); at != std::string::npos) {
    // The message can list several unexpected arguments separated by spaces, and each long option
    // among them may get its own hint. Short options are skipped because `names` holds long ones
    // only.
    std::istringstream words(message.substr(at + unexpected.size()));
    for (std::string word; words >> word;) {
      if (!word.starts_with("--")) continue;
      // Compares the name without its value: `--ouput=yaml` is looked up as `--ouput`. Without a
      // `=` find returns npos and substr keeps the whole word.
      const std::string option = word.substr(0, word.find('='));
      if (std::string close = ClosestWord(option, names); !close.empty())
        out += "tavlo: did you mean " + close + "?\n";
    }
  }
  // "--output: yml not in {json,cli,...}"
  const std::size_t notIn = message.find(" not in {");
  const std::size_t colon = message.find(": ");
  if (notIn != std::string::npos && colon != std::string::npos && colon < notIn) {
    // For `--output: jsn not in {json,cli}` the colon is at 8 and ` not in {` at 13, so the given
    // word is the 13 - 8 - 2 = 3 characters from 10. The list starts at 13 + 9 = 22, nine being
    // the length of ` not in {`, and ends before the brace at 30.
    const std::string given = message.substr(colon + 2, notIn - colon - 2);
    const std::size_t close = message.find('}', notIn);
    std::string list = message.substr(notIn + 9, close - notIn - 9);
    // Turning commas into spaces lets the stream split the choices, which works because the names
    // themselves contain no spaces.
    std::replace(list.begin(), list.end(), ',', ' ');
    std::istringstream choices(list);
    std::vector<std::string> candidates;
    for (std::string c; choices >> c;) candidates.push_back(c);
    if (std::string best = ClosestWord(given, candidates); !best.empty())
      out += "tavlo: did you mean " + best + "?\n";
  }
  return out;
}

// Other names of format choices.
std::string formatAlias(std::string name) { return name == "yml" ? "yaml" : name; }

}  // namespace

// Options are bound to `options` or to locals, which CLI11 fills during parse. The locals are for
// values that need a conversion or a check before they may enter `options`. The checks after the
// parse run in order and the first that fails decides the message. `result.options` is set only at
// the very end, so an answer with an error never carries half-checked options.
CommandLine ParseWithArgumentParser(int argc, const char* const* argv) {
  CommandLine result;
  Options options;
  CLI::App app(kDescription, "tavlo");
  app.footer(kExamples);
  app.formatter(GroupedHelpFormatter(HelpWidth(STDOUT_FILENO)));
  app.set_help_flag("-h,--help", "print this help and exit")->group(kGroupOther);
  app.set_version_flag("--version", "tavlo " + std::string(kVersion), "print the version and exit")
      ->group(kGroupOther);

  // The keys must cover the names in the IsMember check of --output, because the value is looked
  // up with at(), which throws for a missing key.
  const std::map<std::string, OutputFormat> outputs = {
      {"json", OutputFormat::JSON}, {"cli", OutputFormat::CLI},   {"pretty", OutputFormat::Pretty},
      {"yaml", OutputFormat::YAML}, {"cbor", OutputFormat::CBOR}, {"lines", OutputFormat::Lines},
  };
  // Two names may share a format, as ndjson and jsonl do. As with `outputs`, a name accepted by
  // --input must be a key here.
  const std::map<std::string, InputFormat> inputs = {
      {"notation", InputFormat::Notation}, {"json", InputFormat::JSON},
      {"jsonc", InputFormat::JSONC},       {"ndjson", InputFormat::NDJSON},
      {"jsonl", InputFormat::NDJSON},      {"yaml", InputFormat::YAML},
      {"cbor", InputFormat::CBOR},         {"lines", InputFormat::Lines}};

  // The defaults are looked up in the maps even when the options are not given, so they must be
  // valid keys. Because the strings are never blank, they cannot show whether the user chose a
  // format; the option pointers kept below answer that through count().
  std::string query, expr, output = "json", input = "notation";
  // The alias is applied before the membership check, so `-o yml` passes as yaml although yml is
  // not in the list.
  auto* outputOpt =
      app.add_option("-o,--output", output,
                     "json (default), cli, pretty, yaml, cbor, or lines (a line per leaf: "
                     "path: value)")
          ->type_name("FORMAT")
          ->transform(formatAlias, "", "alias")
          ->check(CLI::IsMember({"json", "cli", "pretty", "yaml", "cbor", "lines"}))
          ->group(kGroupOutput);
  auto* inputOpt =
      app.add_option("--input", input,
                     "read the input as notation (default), json (one document), jsonc (JSON "
                     "with comments), ndjson or jsonl (one JSON document a line), yaml, cbor, or "
                     "lines (as -o lines writes them)")
          ->type_name("FORMAT")
          ->transform(formatAlias, "", "alias")
          ->check(CLI::IsMember(
              {"notation", "json", "jsonc", "ndjson", "jsonl", "yaml", "cbor", "lines"}))
          ->group(kGroupInput);
  // Input sources, kept together.
  std::string file, inPlace;
  auto* fileOpt = app.add_option("-f,--file", file,
                                 "read the input from PATH (- is standard input); the format "
                                 "follows the name (.json, .ndjson, .jsonl, .yaml, .yml, .cbor) "
                                 "unless --input names it")
                      ->type_name("PATH")
                      ->group(kGroupInput);
  auto* inPlaceOpt =
      app.add_option("-i,--in-place", inPlace,
                     "apply TEXT to the JSON, YAML or CBOR file PATH and replace it atomically, "
                     "keeping its format")
          ->type_name("PATH")
          ->group(kGroupEdits);
  auto* forceOpt = app.add_flag("--force", options.force,
                                "with -i: let TEXT replace the whole document with a scalar or "
                                "change a list into a map (or the reverse)")
                       ->group(kGroupEdits);
  auto* keepLayoutOpt =
      app.add_flag("--keep-layout", options.keepLayout,
                   "write the JSON or YAML input with TEXT applied as -i writes a file: every "
                   "byte the edit does not change stays as it is")
          ->group(kGroupEdits);
  // Held apart from `options` until --doc is known to have been given, since 0 is itself a valid
  // document number.
  std::size_t doc = 0;
  auto* docOpt = app.add_option("--doc", doc,
                                "with -i or --keep-layout on YAML: edit only document N of the "
                                "stream (counted from 0, as list indexes are); the others stay")
                     ->type_name("N")
                     ->group(kGroupEdits);
  app.add_flag("-n,--null-input", options.nullInput, "read no input, not even standard input")
      ->group(kGroupInput);
  app.add_flag("--keep-going", options.keepGoing,
               "with --input ndjson: report bad lines, skip them and go on (exit 3 at the end)")
      ->group(kGroupInput);
  std::size_t threads = 0;
  auto* threadsOpt =
      app.add_option("--threads", threads,
                     "work on N threads (default: one per core): with --input ndjson, parse and "
                     "evaluate lines (results keep the input order); with JSON input, check a "
                     "large text while a query reads only what it needs, or check and convert "
                     "it (by default on at most 6)")
          ->type_name("N")
          ->group(kGroupInput);
  // Kept as text because it may end in a unit letter; ParseByteSize converts it after the parse.
  std::string maxDocument;
  auto* maxDocumentOpt =
      app.add_option("--max-document-size", maxDocument,
                     "refuse an input (with --input ndjson: a line) larger than SIZE bytes "
                     "(K, M, G, T: times 1024; default 512M)")
          ->type_name("SIZE")
          ->group(kGroupInput);
  app.add_flag("-c,--compact", options.compact, "JSON on one line without spaces")
      ->group(kGroupOutput);
  auto* queryOpt =
      app.add_option("-q,--query", query, "print the value found at PATH (null when none)")
          ->type_name("PATH")
          ->group(kGroupQuery);
  app.add_flag("-e,--exit-status", options.exitStatus,
               "exit 1 when --query finds nothing or --expr is not true")
      ->group(kGroupQuery);
  auto* exprOpt =
      app.add_option("--expr", expr, "evaluate EXPR against the result and print its value")
          ->type_name("EXPR")
          ->group(kGroupQuery);
  std::string where;
  auto* whereOpt =
      app.add_option("--where", where,
                     "keep only the documents for which EXPR is true (each line of --input "
                     "ndjson); -q, --expr and -o apply to what is kept")
          ->type_name("EXPR")
          ->group(kGroupQuery);
  app.add_flag("--strict", options.strict, "strict mode for --expr")->group(kGroupQuery);
  app.add_flag("--unquoted", options.unquoted, "unquoted strings mode for --expr and --check")
      ->group(kGroupQuery);
  app.add_flag("--check", options.check,
               "type-check --expr against the input instead of evaluating it")
      ->group(kGroupQuery);
  app.add_flag("--ops", options.ops, "print the operations TEXT records, as JSON")
      ->group(kGroupEdits);
  app.add_flag("--force-float", options.forceFloat, "every number is a floating-point number")
      ->group(kGroupParsing);
  app.add_flag("--string-keys", options.stringKeys, "path keys stay text")->group(kGroupParsing);
  app.add_flag("--no-detect", options.noDetect, "no object detection: a: 1 needs its braces")
      ->group(kGroupParsing);
  app.add_flag("--no-files", options.noFiles, "no @file includes in TEXT")->group(kGroupParsing);
  app.add_flag("--debug", options.debug,
               "trace messages and the route taken (the engine that served the run) to "
               "standard error")
      ->group(kGroupOther);
  std::string route;
  auto* routeOpt =
      app.add_option("--route", route,
                     "a debugging aid: serve the run by the route NAME (tree, lazy-query, "
                     "streamed, streamed-patch, ndjson-lines, ndjson-filter, yaml-documents) where "
                     "it fits, else by the "
                     "tree; tree is the "
                     "reference the others match")
          ->type_name("NAME")
          // The names are listed in the text above, which fits the help's width.
          ->check(CLI::IsMember({"tree", "lazy-query", "streamed", "streamed-patch", "ndjson-lines",
                                 "ndjson-filter", "yaml-documents"})
                      .description(""))
          ->group(kGroupOther);
  // Output options.
  app.add_flag("-S,--sort-keys", options.sortKeys,
               "JSON, YAML and CBOR keys in sorted order instead of the order they entered")
      ->group(kGroupOutput);
  app.add_flag("-r,--raw", options.raw, "a text result as it is (bytes too), anything else as JSON")
      ->group(kGroupOutput);
  app.add_flag("--keys", options.keys,
               "the keys of a map result as a list, in input order (-S: sorted); the indexes of "
               "a list")
      ->group(kGroupOutput);
  app.add_flag("--each", options.each,
               "each item of a list result on a line of its own (with -r, texts as they are), "
               "each member of a map result as a map of one member")
      ->group(kGroupOutput);
  // Two separate flags, so that giving both can be seen and refused after the parse before they
  // become one ColorChoice.
  bool colorAlways = false, colorNever = false;
  app.add_flag("-C,--color", colorAlways, "colour JSON even when output is not a terminal")
      ->group(kGroupOutput);
  app.add_flag("-M,--no-color", colorNever, "never colour JSON")->group(kGroupOutput);
  // A name without dashes makes this positional: it collects the arguments that are neither
  // options nor their values.
  app.add_option("TEXT", options.text, "notation text")->type_name("");

  // Listed for --help; TakeSetOptions takes them out before the parser sees the arguments.
  std::vector<std::string> setListed, setJSONListed;
  app.add_option("--set", setListed,
                 "set PATH to VALUE as literal text, never parsed (no structure, @file, "
                 "comment or undefined), after TEXT; repeatable")
      ->type_name("PATH VALUE")
      ->group(kGroupEdits);
  app.add_option("--set-json", setJSONListed,
                 "set PATH to the strict JSON value JSON, after TEXT; repeatable")
      ->type_name("PATH JSON")
      ->group(kGroupEdits);
  // CLI11 lets an option bound to a vector take several values in a row. allow_extra_args(false)
  // limits each --merge to one FILE; otherwise `--merge a.json b: 2` would take the TEXT as more
  // file names.
  app.add_option("--merge", options.merges,
                 "deep-merge the document of FILE (format as with -f) into the input before "
                 "TEXT: maps merge key by key, anything else is replaced; repeatable")
      ->type_name("FILE")
      ->allow_extra_args(false)
      ->group(kGroupEdits);

  // A negative argc counts as 0, so that the range cannot end before it starts.
  std::vector<std::string> args(argv, argv + std::max(argc, 0));
  // Has to run before the guards are added: a --set VALUE is literal, and one that starts with `[`
  // would otherwise be stored with the guard byte in front, since nothing below unguards
  // `options.sets`.
  if (std::string missing = TakeSetOptions(args, options.sets); !missing.empty()) {
    result.exitCode = kExitUsage;
    result.err = "tavlo: " + missing + "\nRun with --help for more information.\n";
    return result;
  }
  std::vector<std::string> guarded;
  guarded.reserve(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // The program name at index 0 stays as it is. `[1, 2]` becomes the guard byte followed by `[1,
    // 2]`, which no longer starts with a bracket and so is kept in one piece.
    guarded.push_back(i > 0 && needsGuard(arg) ? kGuard + std::string(arg) : std::string(arg));
  }
  // These pointers lead into the strings of `guarded`, which must not be changed or resized from
  // here until the parse is over.
  std::vector<const char*> guardedArgv;
  for (const std::string& arg : guarded) guardedArgv.push_back(arg.c_str());

#if !TAVLO_HAS_UNWINDING
  // Without unwinding the parser's exception cannot reach the catch below: the handler gives
  // the same answer where it is thrown, and ends the program as main() would with it.
  static const CLI::App* parsing = nullptr;
  parsing = &app;
  // The handler captures nothing, so it reaches the app through the static `parsing`. It returns
  // without acting on exceptions that are not CLI11 errors and on those answerParserError does not
  // answer, the same ones the catch below would pass on.
  platform::SetThrowHandler([](void* object, const std::type_info& type) {
    const CLI::Error* error = platform::ThrownAs<CLI::Error>(object, type);
    if (error == nullptr || parsing == nullptr) return;
    CommandLine answer;
    if (!answerParserError(*error, *parsing, answer)) return;
    std::fputs(answer.err.c_str(), stderr);
    const bool written = std::fputs(answer.out.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
    std::exit(written ? answer.exitCode : kExitUsage);
  });
#endif
  try {
    app.parse(int(guardedArgv.size()), guardedArgv.data());
  } catch (const CLI::Error& e) {
    // An error of CLI11 that is not a parse error means the options were set up wrongly, so it is
    // passed on rather than shown as a usage mistake.
    if (!answerParserError(e, app, result)) throw;
    return result;
  }
#if !TAVLO_HAS_UNWINDING
  // The handler has to go before `app` does, since `parsing` points to a local of this call.
  platform::SetThrowHandler(nullptr);
  parsing = nullptr;
#endif
  // Only free text needs this. The values of -o, --input and --route passed a membership check, so
  // they cannot start with a guard; `file` and `inPlace` are unguarded below, before their names
  // are examined.
  for (std::string& arg : options.text) unguard(arg);
  for (std::string& path : options.merges) unguard(path);
  unguard(query);
  unguard(expr);
  unguard(where);
  // Cannot throw: the string is either the default or a name the check let through. It is copied
  // into neither map nor moved, so later messages can still quote `output`.
  options.output = outputs.at(output);
  options.input = inputs.at(input);
  // Returns a copy of `result` so that a check can be written as one return statement.
  // `result.options` is still unset wherever this is called.
  const auto usage = [&](const std::string& message) {
    result.exitCode = kExitUsage;
    result.err = "tavlo: " + message + "\nRun with --help for more information.\n";
    return result;
  };
  if (fileOpt->count() > 0) {
    unguard(file);
    // An explicit --input wins over the file name, and `-` has no name to go by, so it keeps the
    // notation default. `-f data.yml` is read as YAML, `-f data.txt` as notation.
    if (file != "-" && inputOpt->count() == 0) options.input = FormatForPath(file);
    options.file = std::move(file);
  }
  if (inPlaceOpt->count() > 0) {
    unguard(inPlace);
    if (inputOpt->count() == 0) options.input = FormatForPath(inPlace);
    if (queryOpt->count() > 0 || exprOpt->count() > 0 || options.check || options.ops)
      return usage("-i edits a file with TEXT; it cannot be combined with -q, --expr or --ops");
    // --set and --merge count as edits, so `-i config.json --set a b` is accepted without TEXT.
    if (options.text.empty() && !HasOptionEdits(options))
      return usage("-i needs TEXT, --set, --set-json or --merge to apply to the file");
    if (fileOpt->count() > 0 || options.nullInput)
      return usage("-i reads its own file; it cannot be combined with -f or -n");
    if (outputOpt->count() > 0) return usage("-i keeps the file's format; -o cannot change it");
    // Relies on the format chosen just above: `-i notes.txt` comes out as notation and is refused,
    // while `--input json -i notes.txt` passes.
    if (options.input != InputFormat::JSON && options.input != InputFormat::JSONC &&
        options.input != InputFormat::YAML && options.input != InputFormat::CBOR)
      return usage("-i edits JSON, YAML and CBOR files; name the format with --input");
    // Set only once the checks of -i have passed. The checks below use it as the sign that -i is
    // in force, so they have to come after this block.
    options.inPlace = std::move(inPlace);
  }
  if (forceOpt->count() > 0 && !options.inPlace) return usage("--force needs -i");
  if (keepLayoutOpt->count() > 0 && !options.inPlace) {
    if (outputOpt->count() > 0 || options.compact || options.sortKeys || options.raw ||
        queryOpt->count() > 0 || exprOpt->count() > 0 || options.check || options.ops ||
        options.nullInput)
      return usage(
          "--keep-layout writes the input's own text; it cannot be combined with -o, -c, -S, "
          "-r, -q, --expr, --ops or -n");
    // Notation has no layout to keep, so when it is only the default, or the result of a file name
    // that says nothing, the input is taken as JSON. `--input notation` given outright is refused
    // just below.
    if (inputOpt->count() == 0 && options.input == InputFormat::Notation)
      options.input = InputFormat::JSON;
    if (options.input != InputFormat::JSON && options.input != InputFormat::JSONC &&
        options.input != InputFormat::YAML)
      return usage("--keep-layout needs JSON, JSONC or YAML input");
  }
  if (docOpt->count() > 0) {
    if (!options.inPlace && !options.keepLayout) return usage("--doc needs -i or --keep-layout");
    // Comes after the format has been settled from --input or the file name, so `--doc 1 -i
    // a.yaml` needs no --input.
    if (options.input != InputFormat::YAML) return usage("--doc picks a document of YAML input");
    options.doc = doc;
  }
  if (options.nullInput && fileOpt->count() > 0) return usage("-n and -f cannot be combined");
  if (options.keepGoing && options.input != InputFormat::NDJSON)
    return usage("--keep-going needs --input ndjson");
  if (threadsOpt->count() > 0) {
    if (options.input == InputFormat::YAML || options.input == InputFormat::CBOR)
      return usage("--threads needs JSON or NDJSON input");
    // Tested only when the option was given: the initial 0 means no choice was made, whereas a
    // typed 0 is refused.
    if (threads < 1 || threads > kMaxStreamThreads)
      return usage("--threads takes 1 to " + std::to_string(kMaxStreamThreads) + " threads");
    options.threads = threads;
  }
  if (maxDocumentOpt->count() > 0) {
    std::optional<std::size_t> size = ParseByteSize(maxDocument);
    if (!size) return usage("--max-document-size takes a size such as 2G, 512M or 1000000 (bytes)");
    options.maxDocumentBytes = *size;
  }
  if (routeOpt->count() > 0) options.route = RouteNamed(route);
  // From here on, whether `options.query`, `options.expr` and `options.where` are set tells if the
  // option was given. The checks further down rely on that, so they must follow these lines. The
  // strings are moved from and must not be read again.
  if (queryOpt->count() > 0) options.query = std::move(query);
  if (exprOpt->count() > 0) options.expr = std::move(expr);
  if (whereOpt->count() > 0) {
    if (options.inPlace)
      return usage("-i edits a file with TEXT; it cannot be combined with --where");
    if (options.ops)
      return usage("--ops prints the operations of TEXT; it cannot be combined with --where");
    options.where = std::move(where);
  }
  if (colorAlways && colorNever) {
    result.exitCode = kExitUsage;
    result.err =
        "tavlo: --color and --no-color exclude each other\nRun with --help for more "
        "information.\n";
    return result;
  }
  options.color = colorAlways  ? ColorChoice::Always
                  : colorNever ? ColorChoice::Never
                               : ColorChoice::Auto;
  if (options.raw && outputOpt->count() > 0 && options.output != OutputFormat::JSON) {
    result.exitCode = kExitUsage;
    result.err =
        "tavlo: --raw writes text as it is and everything else as JSON; it cannot be "
        "combined with -o " +
        output + "\nRun with --help for more information.\n";
    return result;
  }
  if (options.each && options.output != OutputFormat::JSON && options.output != OutputFormat::CLI)
    return usage("--each writes an item a line: it takes -o json or -o cli, not -o " + output);
  if (options.each && options.inPlace) return usage("-i writes the file, not results: no --each");
  // Options that would change nothing are mistakes to point out, not to pass over.
  const bool filters = options.where.has_value();
  // --where is an expression as well, so here and in the next two checks it counts as something
  // for the option to act on. --check, further down, accepts --expr only.
  if (options.exitStatus && !options.query && !options.expr && !filters)
    return usage("-e sets the exit status of -q, --expr or --where; give one of them");
  if (options.strict && !options.expr && !filters) return usage("--strict needs --expr");
  if (options.unquoted && !options.expr && !filters) return usage("--unquoted needs --expr");
  if (options.compact && outputOpt->count() > 0 && options.output != OutputFormat::JSON)
    return usage("-c makes JSON compact; it does nothing with -o " + output);
  if (options.keys && options.inPlace) return usage("-i writes the file, not results: no --keys");
  if (options.ops && HasOptionEdits(options))
    return usage("--ops prints the operations of TEXT; --set, --set-json and --merge are not");
  if (options.check && !options.expr) {
    result.exitCode = kExitUsage;
    result.err = "tavlo: --check needs --expr\nRun with --help for more information.\n";
    return result;
  }
  // JSONC is JSON plus permission for comments, so it leaves this function as JSON with
  // jsonComments set. The checks above run before this and therefore name both formats.
  if (options.input == InputFormat::JSONC) {
    options.input = InputFormat::JSON;
    options.jsonComments = true;
  }
  result.options = std::move(options);
  return result;
}

// Accepts digits followed by at most one of K, M, G or T in upper case: `2K` is 2048. Empty text,
// zero, a missing number, `1k`, `12KB` and anything too large for size_t give nothing.
std::optional<std::size_t> ParseByteSize(std::string_view text) {
  std::size_t digits = 0;
  std::size_t value = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    const std::size_t digit = std::size_t(text[digits] - '0');
    // Asks before multiplying whether value * 10 + digit still fits. With a 64-bit size_t the
    // largest value is 18446744073709551615: after 1844674407370955161 a 5 is accepted and a 6
    // refused.
    if (value > (SIZE_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  // Allowing at most one character after the digits also makes `text[digits]` valid below, once
  // the case without a unit has returned.
  if (digits == 0 || value == 0 || text.size() > digits + 1) return std::nullopt;
  if (text.size() == digits) return value;
  const std::string_view units = "KMGT";
  const std::size_t unit = units.find(text[digits]);
  if (unit == std::string_view::npos) return std::nullopt;
  // The position in `KMGT` gives the number of steps, one more than the index. For `2G` the index
  // is 2, so 2 becomes 2048, then 2097152, then 2147483648. Each step checks for overflow first,
  // because a number that fits alone may not fit with its unit.
  for (std::size_t i = 0; i <= unit; ++i) {
    if (value > SIZE_MAX / 1024) return std::nullopt;
    value *= 1024;
  }
  return value;
}

// Goes by the last extension only and compares it exactly: `a.tar.json` is JSON, `A.JSON` is
// notation. Notation is also the answer for unknown extensions, so a caller cannot tell the two
// apart.
InputFormat FormatForPath(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a directory: in `conf.d/data` the dot is at 4 and the
  // slash at 6, so the file has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return InputFormat::Notation;
  const std::string_view ext = path.substr(dot);
  if (ext == ".json") return InputFormat::JSON;
  if (ext == ".jsonc") return InputFormat::JSONC;
  if (ext == ".ndjson" || ext == ".jsonl") return InputFormat::NDJSON;
  if (ext == ".yaml" || ext == ".yml") return InputFormat::YAML;
  if (ext == ".cbor") return InputFormat::CBOR;
  return InputFormat::Notation;
}

}  // namespace tavlo::cli
