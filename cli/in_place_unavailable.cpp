// -i on a system without signal masks (value/internal/platform.hpp): a file replaced there
// could be left half done by a signal, so the option is refused.
#include "cli/in_place.hpp"
#include "value/internal/platform.hpp"

#if !TAVLO_HAS_SIGNALS

#include "cli/app.hpp"

namespace tavlo::cli {

int EditInPlace(const Options&, const std::string&, const ParseOptions&, const ErrorReport& report,
                Value*) {
  report.message("-i is not available in this build");
  return kExitUsage;
}

}  // namespace tavlo::cli

#endif  // !TAVLO_HAS_SIGNALS
