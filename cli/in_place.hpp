// -i: applying TEXT to a JSON, YAML or CBOR file and replacing it atomically, in its own
// format and (for JSON) layout.
#pragma once

#include <string>

#include "cli/error_report.hpp"
#include "cli/options.hpp"
#include "tavlo/document.hpp"

namespace tavlo::cli {

// Returns the exit code. Prints nothing on standard output; on failure the file is left as
// it was. The edited value is handed to `keep` (when given) rather than freed here.
int EditInPlace(const Options& options, const std::string& text, const ParseOptions& textOptions,
                const ErrorReport& report, Value* keep = nullptr);

// --keep-layout: the input read from `fd` (`name` for messages; empty for standard input),
// TEXT applied, written to `out` as -i would write the file: a JSON text keeps its bytes
// except where the edit changed it.
int WriteKeepingLayout(const Options& options, int fd, const std::string& name,
                       const std::string& text, const ParseOptions& textOptions,
                       const ErrorReport& report, int out);

// --input jsonc: `text` with its comments and trailing commas made white space, every other
// byte where it was (so errors point into the text as it is).
void BlankJSONComments(PaddedText& text);

}  // namespace tavlo::cli
