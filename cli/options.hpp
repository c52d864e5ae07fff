// The command line of the tavlo program: what the user asked for, or what to print and the
// exit code when parsing ends early (help, version, usage errors).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "value/limits.hpp"

namespace tavlo::cli {

enum class OutputFormat { JSON, CLI, Pretty, YAML, CBOR, Lines };
// JSONC (JSON with comments and trailing commas) is only named on the command line: it is
// read as JSON with `jsonComments`.
enum class InputFormat { Notation, JSON, JSONC, NDJSON, YAML, CBOR, Lines };
enum class ColorChoice { Auto, Always, Never };
// The engine that serves a run; see cli/route.hpp.
enum class Route {
  Tree,
  LazyQuery,
  StreamedConversion,
  StreamedPatch,
  NDJSONLines,
  NDJSONFilter,
  YAMLDocuments,
  InPlace,
  KeepLayout,
  Operations
};

// Where the routes cut their work, for tests that cut it at every kind of place; 0 leaves
// the choice to the route.
struct RouteCuts {
  std::size_t queryChunkBytes = 0;   // lazy query: text indexed at a time
  std::size_t streamPieceBytes = 0;  // streamed conversion: text written a piece at a time
  std::size_t checkPieceBytes = 0;   // streamed conversion: text checked a piece at a time

  bool operator==(const RouteCuts&) const = default;
};

// One --set PATH VALUE (literal text) or --set-json PATH JSON.
struct ValueEdit {
  std::string path;
  std::string value;
  bool json = false;  // --set-json: `value` is strict JSON

  bool operator==(const ValueEdit&) const = default;
};

struct Options {
  OutputFormat output = OutputFormat::JSON;
  InputFormat input = InputFormat::Notation;
  // Where the input comes from and how a stream is read.
  std::optional<std::string> file;     // -f: read this file instead of standard input
  std::optional<std::string> inPlace;  // -i: edit this file
  bool force = false;                  // --force: -i may change a container's kind
  bool keepLayout = false;             // --keep-layout: the input's text, spliced
  std::optional<std::size_t> doc;      // --doc: with -i or --keep-layout, the YAML document
  bool jsonComments = false;           // --input jsonc: comments in JSON are white space
  bool nullInput = false;              // -n: read no input at all
  bool keepGoing = false;              // --keep-going: skip bad lines of a stream
  std::size_t threads = 0;             // --threads: for a stream or a check; 0: one per core
  // --max-document-size: the largest input document (a stream: line), in bytes.
  std::size_t maxDocumentBytes = kMaxDocumentBytes;
  // How a stream read on several threads is cut into blocks; tests make the blocks small.
  std::size_t streamBlockBytes = kStreamBlockBytes;
  std::optional<Route> route;  // --route: forced where it fits the run
  RouteCuts cuts;
  bool compact = false;
  std::optional<std::string> query;
  std::optional<std::string> expr;
  std::optional<std::string> where;  // --where: keep only the documents for which it is true
  bool exitStatus = false;
  bool strict = false;
  bool unquoted = false;
  bool check = false;
  bool ops = false;
  bool forceFloat = false;
  bool stringKeys = false;
  bool noDetect = false;
  bool noFiles = false;
  bool debug = false;
  // Output.
  bool sortKeys = false;
  bool raw = false;                       // a String or Bytes result as it is
  bool each = false;                      // each item (map member) of the result a line
  bool keys = false;                      // the keys of the result instead of the result
  ColorChoice color = ColorChoice::Auto;  // JSON colour: on a terminal unless NO_COLOR is set
  // Edits named by options: --merge files (before TEXT), --set and --set-json (after it).
  std::vector<std::string> merges;
  std::vector<ValueEdit> sets;
  // Notation text, one argument each; joined with single spaces.
  std::vector<std::string> text;

  bool operator==(const Options&) const = default;
};

struct CommandLine {
  // Set when the program should run; otherwise print `out` and `err` and exit with `exitCode`.
  std::optional<Options> options;
  int exitCode = 0;
  std::string out;
  std::string err;
};

inline constexpr int kExitUsage = 2;

CommandLine ParseCommandLine(int argc, const char* const* argv);

// Setting up the argument parser costs more than the rest of a small run, and most runs name
// no option at all, or only a flag such as -c or -n. ParseCommandLine gives the options of
// such a command line (plain notation text after at most one each of -c, -S, -n and -r,
// short or long) from PlainTextOptions, and hands any other to ParseWithArgumentParser, the
// reference for both.
std::optional<Options> PlainTextOptions(int argc, const char* const* argv);
CommandLine ParseWithArgumentParser(int argc, const char* const* argv);

// The few lines printed when the program is started with nothing to work on.
extern const char* const kShortUsage;

// A size such as 1000, 64K, 512M or 2G (K, M, G and T are powers of 1024); nothing when the
// text is none, zero, or too large to count.
std::optional<std::size_t> ParseByteSize(std::string_view text);

// The format a file name stands for: .json, .jsonc, .ndjson/.jsonl, .yaml/.yml, .cbor, else
// notation.
InputFormat FormatForPath(std::string_view path);

}  // namespace tavlo::cli
