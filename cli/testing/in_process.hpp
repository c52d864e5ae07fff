// Test helper: the program run in this process on given input, for tests and fuzz targets
// that compare two ways of running it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cli/options.hpp"
#include "cli/route.hpp"

namespace tavlo::cli::testing {

struct InProcessRun {
  int exitCode = -1;
  std::string out;
  std::string err;

  bool operator==(const InProcessRun&) const = default;
};

// Runs `options` with `input` on standard input: a file holding it when `pieceBytes` is 0,
// otherwise a pipe that another thread fills in writes of at most `pieceBytes` bytes; without
// input, standard input is /dev/null. The route that served the run goes to `taken` (when
// given).
InProcessRun RunInProcess(const Options& options, std::optional<std::string_view> input,
                          std::size_t pieceBytes = 0, RouteTaken* taken = nullptr);

}  // namespace tavlo::cli::testing
