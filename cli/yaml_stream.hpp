// YAML input (--input yaml): each document of the stream goes through the steps of a
// document (TEXT applied, the query, the expression), as each line of an NDJSON stream does.
// One document gives one result, exactly as a single input does; several give one result
// each, in order, and YAML output then separates them with `---`.
#pragma once

#include <string>

#include "cli/app.hpp"
#include "cli/error_report.hpp"
#include "cli/options.hpp"
#include "tavlo/document.hpp"

namespace tavlo::cli {

// Reads the YAML stream from `fd` (`name`: the file, empty for standard input), applies
// `text` (nullptr for none) and writes the results to `streams.out`. A stream that cannot be
// read writes nothing. `keep`, when given, receives what a single document's run leaves for
// the caller to drop. Returns the exit code.
int RunYAMLStream(int fd, const std::string& name, const Options& options, const Streams& streams,
                  const ErrorReport& report, const std::string* text,
                  const ParseOptions& textOptions, Value* keep);

}  // namespace tavlo::cli
