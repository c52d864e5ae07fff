// Keeping the lines of NDJSON (one JSON document a line) for which an expression is true,
// and projecting each kept line with a path query: the work of `--where EXPR -q PATH` over
// `--input ndjson`, for the program's stream and for blocks of lines held in memory.
//
//   auto filter = tavlo::NDJSONFilter::Make({.where = "status >= 500", .query = "path"});
//   if (!filter) std::cerr << filter.error() << "\n";
//   tavlo::NDJSONBlockResult r = tavlo::FilterNDJSON(bytes, *filter, {.threads = 4});
//   // r.output: the kept lines (or what the query found in them), one a line
//
// The expression decides on what it reads of a line: where it names members only, those
// members are built and the rest of the line is checked but not built. A line is kept when
// the expression gives true; false, any other value and a missing member drop it. Without a
// query a kept line is written byte for byte as it came; with one, what the query finds is
// written as compact JSON (null when it finds nothing), as the program writes it.
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "value/value.hpp"

namespace tavlo {

struct NDJSONFilterOptions {
  std::string where;        // the expression; empty: every line is kept
  std::string query;        // the path applied to a kept line; empty: the line itself
  bool strict = false;      // the expression's strict mode (a missing name fails)
  bool unquoted = false;    // names the input lacks read as text
  bool forceFloat = false;  // every JSON number is a Float
};

// What one line gave.
struct NDJSONLineOutcome {
  enum class Kind {
    Blank,    // white space only: no document, nothing written
    Dropped,  // the expression was not true
    Kept,
    Failed,  // the line is no JSON, or the expression failed on it
  };
  Kind kind = Kind::Blank;
  // Failed: what went wrong, with the byte column in the line where there is one.
  std::string message;
  std::size_t column = 0;
  bool badJSON = false;  // the failure is the line's JSON, not the expression
};

class NDJSONFilter {
 public:
  // The filter, or the reason the expression or the query cannot be read (with its
  // position in that text).
  static std::expected<NDJSONFilter, std::string> Make(const NDJSONFilterOptions& options);

  NDJSONFilter(NDJSONFilter&&) noexcept;
  NDJSONFilter& operator=(NDJSONFilter&&) noexcept;
  ~NDJSONFilter();

  const NDJSONFilterOptions& options() const noexcept;
  // Whether the expression runs on the members it names without the line's document.
  bool readsMembersOnly() const noexcept;

  // The per-thread state of a filter: a parser and the slots of the members it reads.
  class Lines {
   public:
    explicit Lines(const NDJSONFilter& filter);
    Lines(Lines&&) noexcept;
    ~Lines();

    // Decides on `line` (without its line feed), which PaddedText::kPadding readable bytes
    // follow in memory. Where the document had to be built, it is in `document()` until the
    // next call; `wantDocument` builds it for a kept line in any case.
    NDJSONLineOutcome Where(std::string_view line, bool wantDocument = false);
    // The document of the last line Where built, or null when it did not build one.
    Value* document() noexcept;

    // Where, then the query: appends the kept line (or what the query finds, as compact
    // JSON) and a line feed to `out`, or the Value to `values` when `values` is given.
    NDJSONLineOutcome Run(std::string_view line, std::string& out,
                          std::vector<Value>* values = nullptr);

    // Lets Run decide the lines of `region` (whole lines, PaddedText::kPadding readable
    // bytes after it) in one batched pass over them where it can, with the same outcomes.
    // The lines Run is given afterwards are taken in order; those outside `region` are
    // decided one by one.
    void Batch(std::string_view region);

   private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
  };

 private:
  struct Impl;
  explicit NDJSONFilter(std::unique_ptr<Impl> impl) noexcept;
  std::unique_ptr<Impl> impl_;
};

struct NDJSONBlockOptions {
  std::size_t threads = 1;  // the lines are cut into this many runs of whole lines
  bool keepGoing = false;   // a failed line is reported and skipped instead of ending the run
  bool values = false;      // gather Values instead of NDJSON text
  // Fewer bytes than this per thread use fewer threads (tests make it small).
  std::size_t bytesPerThread = std::size_t{256} << 10;
};

struct NDJSONLineFailure {
  std::size_t line = 0;    // 1-based, in the block
  std::size_t column = 0;  // 1-based byte column, 0 when none
  std::string message;
  bool badJSON = false;
};

struct NDJSONBlockResult {
  std::string output;         // the kept lines or query results, one a line
  std::vector<Value> values;  // the same as Values, when asked for
  // The failed lines in order; without keepGoing at most one, the first, and the output
  // then holds what came before it.
  std::vector<NDJSONLineFailure> failures;
};

// Runs `filter` over `bytes`, whole lines (the last may lack its line feed; a line ending in
// CR LF ends before the CR). The output is
// in input order whatever the number of threads. Holding no lock of the caller's, it may run
// on any thread.
NDJSONBlockResult FilterNDJSON(std::string_view bytes, const NDJSONFilter& filter,
                               const NDJSONBlockOptions& options = {});

}  // namespace tavlo
