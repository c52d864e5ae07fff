// Test helper: a route against the tree, in the manner of a tester that runs every engine of
// a regular expression library against a simple one. The tree is the reference; every run
// that another route serves (at any thread count, cut of its work and way of feeding the
// input) must give exactly the tree's output, messages and exit code. Runs that the route
// leaves to the tree are counted, so that a test can see that its corpus reaches the route.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.hpp"
#include "cli/route.hpp"
#include "value/limits.hpp"

namespace tavlo::cli::testing {

// One way of running a route.
struct RouteReading {
  std::size_t threads = 1;
  RouteCuts cuts;
  std::size_t streamBlockBytes = kStreamBlockBytes;  // NDJSON lines: blocks of this size
  std::size_t pipePieceBytes = 0;                    // input from a pipe in such writes; 0: a file
};

struct RouteVerdict {
  std::string difference;  // the first run that differs from the tree; empty when none does
  std::size_t runs = 0;
  std::size_t served = 0;  // runs the route served itself
};

// Runs `options` over `input` (none: no input) by the tree, then by `route` in each of
// `readings`, and compares.
RouteVerdict CompareWithTree(const Options& options, Route route,
                             std::optional<std::string_view> input,
                             std::span<const RouteReading> readings);

// The options of a command line (after the program name); none, with the message, when it
// does not parse.
std::optional<Options> OptionsOf(const std::vector<std::string>& args,
                                 std::string* error = nullptr);

}  // namespace tavlo::cli::testing
