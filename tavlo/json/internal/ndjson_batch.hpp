// The expression of an NDJSON filter decided for many lines in one pass: the parser's
// batched reading of a stream of documents (one index of a large span of lines, then each
// document in turn) instead of one parser run per line, and the named members taken from
// the parsed document. It answers a line only where its answer is sure to be the line
// reader's: the line holds one object and nothing else, the parser took all of it, every
// member the expression reads is of a kind both read alike; any other line (and every line
// up to a span after one it could not follow) is left to the line reader, which stays the
// reference.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "kesso/flat_program.hpp"

namespace tavlo::detail {

// The parser indexes this many bytes of lines at a time; a longer line is left to the line
// reader, and so are the lines of this many bytes after one the batch could not follow.
inline constexpr std::size_t kNDJSONBatchBytes = std::size_t{256} << 10;

class NDJSONBatch {
 public:
  // Decides lines of `region` (whole lines, PaddedText::kPadding readable bytes after it)
  // with `program`, whose names are the top-level members it reads, indexing `batchBytes`
  // at a time (tests make it small).
  NDJSONBatch(const kesso::FlatProgram& program, std::string_view region,
              std::size_t batchBytes = kNDJSONBatchBytes);
  NDJSONBatch(NDJSONBatch&&) noexcept;
  ~NDJSONBatch();

  // Whether the expression keeps `line` (a line of the region without its line feed, not
  // blank, asked in order), or nullopt when the line is left to the line reader.
  std::optional<bool> Decide(std::string_view line);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavlo::detail
