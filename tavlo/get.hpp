// Path queries: read values out of a Value by a short path text.
//
//   auto [value, found, err] = tavlo::GetPath("items[price > 10]|[0].name", data);
//   if (err) std::cerr << err.Pretty() << "\n";
//
// A missing key, a wrong kind or an index out of range is "not found" (or null), never an
// error; errors are reserved for path texts that cannot be read and for queries that would
// build or visit too much (GetOptions::MaxResults, MaxSteps). The input is never modified.
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <cstddef>
#include <string_view>

#include "tavlo/error.hpp"
#include "value/format.hpp"
#include "value/limits.hpp"
#include "value/value.hpp"

namespace tavlo {

struct GetOptions {
  // Receives the query's trace messages when set.
  tavlo::DebugLogger DebugLogger;
  // Bounds on the list items one query builds and the values it visits; a query that
  // would pass either fails with an error that names the bound.
  std::size_t MaxResults = kMaxQueryResults;
  std::size_t MaxSteps = kMaxQuerySteps;
};

struct [[nodiscard]] GetResult {
  Value value;
  bool found = false;
  Error error;
};

// Evaluates `path` against `input`. On error the value is null and `found` false; error
// offsets are byte offsets into `path`.
GetResult GetPath(std::string_view path, const Value& input, const GetOptions& options = {});

}  // namespace tavlo
