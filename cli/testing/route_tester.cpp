/*
 * Checks one route against the tree by running the same options and input through both.
 * CompareWithTree runs the tree once for the expected result, then repeats the run for each
 * reading, and RunInProcess reports through `taken` which route served it. Only runs served by the
 * route under test are compared, and the first mismatch ends the work with a message that names
 * the reading. OptionsOf turns a list of arguments into the options such a comparison needs.
 */
#include "cli/testing/route_tester.hpp"

#include "cli/testing/in_process.hpp"

namespace tavlo::cli::testing {

namespace {

std::string describe(const RouteReading& r) {
  return std::to_string(r.threads) + " threads, query chunks " +
         std::to_string(r.cuts.queryChunkBytes) + ", stream pieces " +
         std::to_string(r.cuts.streamPieceBytes) + ", check pieces " +
         std::to_string(r.cuts.checkPieceBytes) + ", blocks " + std::to_string(r.streamBlockBytes) +
         ", " +
         (r.pipePieceBytes ? "a pipe in writes of " + std::to_string(r.pipePieceBytes)
                           : std::string("a file"));
}

// The first place where `got` and `want` differ, shown briefly.
std::string firstDifference(std::string_view what, const std::string& got,
                            const std::string& want) {
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  // Up to 40 bytes before the difference are shown for context: a difference at byte 100 shows
  // bytes 60 to 179, one at byte 10 starts from 0. As `from` never exceeds `at`, and `at` never
  // exceeds either length, both substr calls stay in range even when one text is a prefix of the
  // other.
  const std::size_t from = at > 40 ? at - 40 : 0;
  return std::string(what) + " differs at byte " + std::to_string(at) + " (of " +
         std::to_string(got.size()) + ", the tree's " + std::to_string(want.size()) +
         "):\n  route: " + got.substr(from, 120) + "\n  tree:  " + want.substr(from, 120);
}

}  // namespace

RouteVerdict CompareWithTree(const Options& options, Route route,
                             std::optional<std::string_view> input,
                             std::span<const RouteReading> readings) {
  RouteVerdict verdict;
  Options tree = options;
  tree.route = Route::Tree;
  // The reference is taken on one thread and without a pipe, whatever threads the caller's options
  // ask for.
  tree.threads = 1;
  const InProcessRun want = RunInProcess(tree, input);
  Options routed = options;
  routed.route = route;
  for (const RouteReading& reading : readings) {
    routed.threads = reading.threads;
    routed.cuts = reading.cuts;
    routed.streamBlockBytes = reading.streamBlockBytes;
    RouteTaken taken;
    const InProcessRun got = RunInProcess(routed, input, reading.pipePieceBytes, &taken);
    ++verdict.runs;
    // A run served by another route counts in `runs` but not in `served`, so an empty difference
    // says something about the route only when `served` is above 0.
    if (taken.route != route) continue;
    ++verdict.served;
    std::string difference;
    // Only the first mismatch is described, in the order exit code, messages, output: a failed run
    // is then reported by its code or message rather than by the output it lacks.
    if (got.exitCode != want.exitCode)
      difference = "exit code " + std::to_string(got.exitCode) + ", the tree's " +
                   std::to_string(want.exitCode);
    else if (got.err != want.err)
      difference = firstDifference("standard error", got.err, want.err);
    else if (got.out != want.out)
      difference = firstDifference("standard output", got.out, want.out);
    if (!difference.empty()) {
      verdict.difference =
          std::string(RouteDescription(route)) + " (" + describe(reading) + "): " + difference;
      // The remaining readings are not run, so after a difference the counts cover the readings up
      // to and including this one.
      return verdict;
    }
  }
  return verdict;
}

std::optional<Options> OptionsOf(const std::vector<std::string>& args, std::string* error) {
  // The parser expects a program name in front, which `args` does not hold.
  std::vector<const char*> argv{"tavlo"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  CommandLine cmd = ParseCommandLine(int(argv.size()), argv.data());
  if (!cmd.options && error) *error = cmd.err;
  return cmd.options;
}

}  // namespace tavlo::cli::testing
