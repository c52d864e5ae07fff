#include "cli/route.hpp"

#include <algorithm>

#include "cli/option_edits.hpp"
#include "tavlo/json_stream.hpp"
#include "tavlo/lazy_query.hpp"
#include "value/limits.hpp"
#include "value/platform.hpp"
#include "value/sync.hpp"

namespace tavlo::cli {

namespace {

// The fewest cores on which a lazy query checks the text on threads by default.
constexpr std::size_t kMinCoresForQueryCheckThreads = 3;

// Input that the JSON text routes read: notation (of which JSON is a part) or strict JSON.
bool readsJSONText(const Options& options) {
  return options.input == InputFormat::Notation || options.input == InputFormat::JSON;
}

// Output that the streamed conversion writes as the tree writers do.
bool streamsOutput(const Options& options) {
  switch (options.output) {
    case OutputFormat::JSON:
    case OutputFormat::YAML:
    case OutputFormat::CBOR:
      return true;
    default:
      return false;
  }
}

// The row of the table for `route`: whether it can serve the run.
bool routeFits(Route route, const Options& options, const InputFacts& facts) {
  const bool alone = options.text.empty() && !HasOptionEdits(options) && !options.expr &&
                     !options.where && !options.ops && !options.inPlace && !options.keepLayout;
  switch (route) {
    case Route::Operations:
      return options.ops;
    case Route::InPlace:
      return options.inPlace.has_value();
    case Route::KeepLayout:
      return options.keepLayout && !options.inPlace;
    case Route::Tree:
      return !options.ops && !options.inPlace && !options.keepLayout;
    case Route::NDJSONLines:
      return options.input == InputFormat::NDJSON && !options.ops && !options.inPlace;
    case Route::NDJSONFilter:
      return options.input == InputFormat::NDJSON && options.where && options.text.empty() &&
             !HasOptionEdits(options) && !options.ops && !options.inPlace;
    case Route::YAMLDocuments:
      return options.input == InputFormat::YAML && facts.present && !options.ops &&
             !options.inPlace;
    case Route::LazyQuery:
      return alone && facts.present && readsJSONText(options) && options.query;
    case Route::StreamedConversion:
      return alone && facts.present && readsJSONText(options) && !options.query && !options.each &&
             !options.keys && streamsOutput(options);
    case Route::StreamedPatch:
      return !options.text.empty() && !HasOptionEdits(options) && !options.expr && !options.where &&
             !options.ops && !options.inPlace && !options.keepLayout && facts.present &&
             readsJSONText(options) && !options.query && !options.each && !options.keys &&
             streamsOutput(options);
  }
  return false;
}

// The route every other one is compared with, for a run of `options`.
Route referenceRoute(const Options& options) {
  if (options.ops) return Route::Operations;
  if (options.inPlace) return Route::InPlace;
  if (options.keepLayout) return Route::KeepLayout;
  return Route::Tree;
}

}  // namespace

std::optional<Route> RouteNamed(std::string_view name) {
  for (const RouteName& r : kRoutes)
    if (r.name == name) return r.route;
  return std::nullopt;
}

const RouteName& NameOf(Route route) {
  for (const RouteName& r : kRoutes)
    if (r.route == route) return r;
  return kRoutes.front();
}

Route ChooseRoute(const Options& options, const InputFacts& facts) {
  const Route reference = referenceRoute(options);
  if (options.route) return routeFits(*options.route, options, facts) ? *options.route : reference;
  // The first row that fits, faster routes first.
  for (Route route : {Route::NDJSONFilter, Route::NDJSONLines, Route::YAMLDocuments,
                      Route::LazyQuery, Route::StreamedConversion, Route::StreamedPatch})
    if (routeFits(route, options, facts)) return route;
  return reference;
}

std::size_t UsableCores() { return sync::UsableCores(); }

std::size_t RouteThreads(Route route, const Options& options, std::size_t textBytes,
                         std::size_t cores) {
  // A system without threads runs every route on this one, whatever --threads asks.
  if constexpr (!platform::kHasThreads) return 1;
  switch (route) {
    case Route::NDJSONLines:
    case Route::NDJSONFilter:
      // Traces come in the order of the steps, which one thread keeps.
      if (options.debug) return 1;
      if (options.threads) return options.threads;
      return std::clamp<std::size_t>(cores, 1, kMaxStreamThreads);
    case Route::LazyQuery:
      // A short text is checked by the walk itself; starting threads costs more.
      if (textBytes < kMinThreadedQueryBytes) return 1;
      if (options.threads) return options.threads;
      // The check on threads costs about a quarter more CPU than the walk checking alone,
      // and the walk needs a core of its own: on two cores it gains nothing and loses under
      // load.
      return cores < kMinCoresForQueryCheckThreads ? 1 : cores;
    case Route::StreamedConversion:
    case Route::StreamedPatch:
      if (textBytes < kMinThreadedStreamBytes && options.cuts.streamPieceBytes == 0) return 1;
      if (options.threads) return options.threads;
      return std::min(cores, kMaxDefaultStreamThreads);
    default:
      return 1;
  }
}

std::string RouteLine(Route route, std::size_t threads, std::string_view note) {
  std::string line = "tavlo: route: ";
  line += RouteDescription(route);
  if (route == Route::NDJSONLines || route == Route::NDJSONFilter || route == Route::LazyQuery ||
      route == Route::StreamedConversion || route == Route::StreamedPatch)
    line += ", " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
  if (!note.empty()) line.append(" (").append(note).append(")");
  return line;
}

}  // namespace tavlo::cli
