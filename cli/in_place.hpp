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

}  // namespace tavlo::cli
