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
#include "tavlo/input.hpp"

namespace tavlo::cli {

// Runs the YAML stream `piped` (read from `name`, empty for standard input): applies `text`
// (nullptr for none) to each document and writes the results to `streams.out`. A stream that
// cannot be read writes nothing. `keep`, when given, receives what a single document's run
// leaves for the caller to drop. Returns the exit code.
int RunYAMLStream(const PipedText& piped, const std::string& name, const Options& options,
                  const Streams& streams, const ErrorReport& report, const std::string* text,
                  const ParseOptions& textOptions, Value* keep);

}  // namespace tavlo::cli
