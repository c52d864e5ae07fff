// Which engine serves a run. Every run takes one Route, chosen by ChooseRoute from the options
// and the facts of the input; the tree is the reference every other route must match byte
// for byte (output, exit code and messages), and every other route hands a text it cannot
// take to the tree.
//
//   options                               input                        route
//   ------------------------------------  ---------------------------  -------------------
//   --ops                                 (none is read)               operations
//   -i FILE                               a JSON, YAML or CBOR file    in-place
//   --keep-layout                         JSON text                    keep layout
//   --input ndjson --where EXPR (no TEXT, lines                        NDJSON filter
//     --set, --merge)
//   --input ndjson                        lines                        NDJSON lines
//   --input yaml                          a YAML stream                YAML documents
//   -q PATH alone (no TEXT, --expr,       notation or JSON text        lazy query
//     --where, --set, --merge)
//   nothing but the output form:          notation or JSON text        streamed conversion
//     -o json/yaml/cbor, -c, -S, -C
//     (no TEXT, -q, --expr, --where,
//     --set, --merge)
//   TEXT alone (no --set, --merge, -q,    JSON text                    streamed patch
//     --expr, --where, --each, --keys),
//     output -o json/yaml/cbor
//   anything else                         anything                     tree
//
// The streamed patch applies TEXT to a skeleton of the text (only the containers its paths
// walk through are read) and converts the spliced text as the streamed conversion does; it
// leaves to the tree what it is not certain of (swaps, values JSON cannot carry, text the
// stream does not take).
// The lazy query and the streamed conversion take objects and arrays whose value they are
// certain of (see QueryPlainJSON and StreamPlainJSON); any other text goes to the tree,
// which reports its errors. NDJSON lines run on threads; the tree reads them one at a time.
// The NDJSON filter is the lines route deciding --where on the members the expression names,
// without building the document where it can (NDJSONFilter), and writing a kept line as it
// came when nothing else changes it; a line it cannot decide on takes the document's way.
// Each document of a YAML stream goes through the tree's steps; the tree route alone reads
// exactly one document.
// `--route NAME` forces a route where its row fits the run (the tree where it does not),
// `--route tree` the reference; `--debug` names the route taken on standard error.
//
// Adding a route: a value of Route (with its name in kRoutes), a row in the table above, a
// branch in ChooseRoute (and in routeFits, for --route), and its run in app.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cli/options.hpp"

namespace tavlo::cli {

struct RouteName {
  Route route;
  std::string_view name;         // for --route
  std::string_view description;  // for --debug
};

inline constexpr std::array kRoutes{
    RouteName{Route::Tree, "tree", "tree"},
    RouteName{Route::LazyQuery, "lazy-query", "lazy query"},
    RouteName{Route::StreamedConversion, "streamed", "streamed conversion"},
    RouteName{Route::StreamedPatch, "streamed-patch", "streamed patch"},
    RouteName{Route::NDJSONLines, "ndjson-lines", "NDJSON lines"},
    RouteName{Route::NDJSONFilter, "ndjson-filter", "NDJSON filter"},
    RouteName{Route::YAMLDocuments, "yaml-documents", "YAML documents"},
    RouteName{Route::InPlace, "in-place", "in-place"},
    RouteName{Route::KeepLayout, "keep-layout", "keep layout"},
    RouteName{Route::Operations, "ops", "operations"},
};

// The route named `name` for --route; none for an unknown name.
std::optional<Route> RouteNamed(std::string_view name);
const RouteName& NameOf(Route route);
inline std::string_view RouteDescription(Route route) { return NameOf(route).description; }

// The route that served a run and the threads it ran on.
struct RouteTaken {
  Route route = Route::Tree;
  std::size_t threads = 1;
};

// What is known of the input before it is read.
struct InputFacts {
  bool present = false;  // a file or pipe to read (not -n, not a terminal)
  // The bytes still to come when the input is a regular file; 0 when unknown (a pipe).
  std::size_t size = 0;
};

// The route for `options` over input with `facts`: the table above, or options.route
// where it fits.
Route ChooseRoute(const Options& options, const InputFacts& facts);

// The cores this process may run on (its affinity mask), at least 1.
std::size_t UsableCores();

// The threads `route` runs on for a text of `textBytes` (for NDJSON lines, the input's size
// when it is a file, else 0): --threads when given, else what pays on `cores` cores. One
// for routes that do not run on threads.
std::size_t RouteThreads(Route route, const Options& options, std::size_t textBytes,
                         std::size_t cores);

// The line --debug prints: "tavlo: route: streamed conversion, 6 threads".
std::string RouteLine(Route route, std::size_t threads, std::string_view note = {});

}  // namespace tavlo::cli
