// The evaluator behind GetPath. A query has no syntax tree: it is evaluated while it is
// scanned, and a step that meets a list scans the rest of its pipe stage again for every
// item. One scanner over the path text serves every per-item run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kesso/interpreter.hpp"
#include "tavlo/get.hpp"
#include "tavlo/notation/internal/scanner.hpp"

namespace tavlo {

// A backslash before path syntax (IsPathSyntax) stands for the character; nothing else is
// touched.
std::string unescapePropPath(std::string_view s);

namespace detail {

// GetPath for a query nested `depth` levels inside another (a field of a selection).
GetResult getPathAtDepth(std::string_view path, const Value& input, const GetOptions& options,
                         std::size_t depth);

// What a query and the queries nested in it (the fields of selections) may use and have used
// so far.
struct QueryBudget {
  std::size_t maxResults;
  std::size_t maxSteps;
  std::size_t results = 0;
  std::size_t steps = 0;
};

class PathQuery {
 public:
  // `budget` is the budget of the query this one is nested in; a top-level query has its own.
  PathQuery(std::string_view path, const GetOptions& options, std::size_t depth,
            QueryBudget* budget = nullptr);
  ~PathQuery();
  PathQuery(const PathQuery&) = delete;
  PathQuery& operator=(const PathQuery&) = delete;
  // The pipe loop: one stage after another, each on the previous stage's result.
  GetResult run(const Value& input);
  // Runs the query again from the start of its path, `depth` levels deep.
  GetResult rerun(const Value& input, std::size_t depth);
  // The pipe loop from the current position, as if the stages before it had given
  // `current` and `found`.
  GetResult runFrom(Value current, bool found);

  // The stage loop of the current stage from the current position, as if the steps before
  // it had given `current` and `found`.
  GetResult continueStage(Value current, bool found);

 private:
  // Evaluates the first stage while walking JSON text, on these same steps.
  friend class LazyQuery;

  struct [[nodiscard]] Scan {
    bool quoted = false;
    bool canSlice = true;
    Error error;
  };
  struct [[nodiscard]] Name {
    Value value;
    Error error;
    bool quoted = false;
  };
  struct [[nodiscard]] IndexSpec {
    bool isSlice = false;
    bool isFilter = false;
    std::int64_t start = 0;
    std::int64_t stop = 0;
    std::string_view filter;  // into the path text, or into `ownedFilter`
    std::string ownedFilter;
    std::size_t closePos = 0;  // byte offset of the closing `]`
    Error error;
  };
  // A field selection as scanned once: every later run at the same position reuses its
  // fields and their compiled queries instead of scanning the text again.
  struct Field {
    std::string key;
    std::string path;
    std::unique_ptr<PathQuery> query;
  };
  struct FieldSelection {
    std::size_t start = 0;  // just after `{`
    std::size_t end = 0;    // just after the closing `}`
    std::vector<Field> fields;
  };
  // A filter as parsed once: later runs at the same position reuse its interpreter.
  struct Filter {
    std::size_t closePos = 0;
    kesso::Interpreter interpreter;
  };
  struct [[nodiscard]] ParsedFilter {
    kesso::Interpreter interpreter{nullptr, false, false};
    Error error;
  };
  struct [[nodiscard]] ScannedFields {
    FieldSelection* selection = nullptr;
    Error error;
  };

  GetResult getPath(const Value& input);
  GetResult project(const Value& list);
  GetResult getProp(const Value& input);
  Name parseGetProp();
  GetResult getPropRecursive(const Value& input);
  Error findPropRecursive(const Value& key, const Value& input, List& out);
  Value flatten(const Value& input);
  IndexSpec parsePathIndex();
  GetResult getPathIndex(const Value& input);
  GetResult getFiltered(std::string_view expr, std::size_t closePos, const Value& input);
  ParsedFilter parseFilter(std::string_view expr, std::size_t closePos);
  GetResult getFields(const Value& input);
  ScannedFields scanFields();

  Scan parseUntil(std::int32_t open, std::string_view terminators, bool unescapeQuoted = false);
  Scan parseUntilNoReset(std::int32_t open, std::string_view terminators,
                         bool unescapeQuoted = false);
  // Moves past the rest of the stage that starts at `from`, without evaluating it.
  void skipStage(std::size_t from);
  // Counts `steps` values visited and `results` list items built against the budget; the
  // error once either bound is passed.
  Error spend(std::size_t steps, std::size_t results);

  Scanner scan_;
  std::string buf_;  // scratch for the name, index or field being read
  std::size_t depth_;
  std::size_t dataDepth_ = 0;  // the containers a recursive search is inside
  std::vector<std::unique_ptr<FieldSelection>> fieldSelections_;
  std::vector<Filter> filters_;
  QueryBudget ownBudget_;
  QueryBudget* budget_;
};

// The code points `start` to `stop` of `s`, both inclusive; each invalid UTF-8 byte counts
// as one code point. Both must lie within the text.
std::string_view stringRuneSlice(std::string_view s, std::size_t start, std::size_t stop);

}  // namespace detail
}  // namespace tavlo
