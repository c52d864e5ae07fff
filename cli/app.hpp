// The tavlo program after its command line is parsed: assemble the input, apply TEXT, run
// the query and the expression, and write the result.
#pragma once

#include <cstdio>

#include "cli/options.hpp"
#include "cli/route.hpp"
#include "value/value.hpp"

namespace tavlo::cli {

inline constexpr int kExitOK = 0;
inline constexpr int kExitNotFound = 1;
inline constexpr int kExitBadInput = 3;
inline constexpr int kExitIO = 4;

struct Streams {
  int in = 0;   // standard input
  int out = 1;  // standard output
  std::FILE* err = stderr;
};

// Whether JSON written to `fd` is coloured: always with -C, never with -M, and otherwise when
// `fd` is a terminal and NO_COLOR is unset or empty.
bool ColorsJSON(const Options& options, int fd);

// Returns the exit code. Standard output stays empty unless the code is 0 or 1. The final
// value (with the input a query ran over, both in a list) is handed to `keep` (when given)
// instead of being destroyed here: a program about to exit need not free a large tree item
// by item. The route that served the run is handed to `taken` (when given).
int Run(const Options& options, const Streams& streams, Value* keep = nullptr,
        RouteTaken* taken = nullptr);

}  // namespace tavlo::cli
