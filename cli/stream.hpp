// Streams of JSON documents, one a line (--input ndjson): each line goes through the steps of
// a document (RunJSONDocument) and its result is written as one line, in input order. With
// more than one thread, the lines are parsed and evaluated on a pool of threads and written
// in input order all the same: the output, the messages and the exit code are those of the
// single thread.
#pragma once

#include <string>
#include <string_view>

#include "cli/app.hpp"
#include "cli/error_report.hpp"
#include "cli/options.hpp"
#include "tavlo/document.hpp"

namespace tavlo::cli {

// Reads the stream from `fd` (`name`: the file it comes from, empty for standard input),
// applies `text` (nullptr for none) to each document and writes the results to
// `streams.out`, on `threads` threads (1: on this one, the reference). `whereFilter`: the
// NDJSON filter route, which decides --where on the members the expression names. Returns the
// exit code.
int RunStream(int fd, std::string_view name, const Options& options, const Streams& streams,
              const ErrorReport& report, const std::string* text, const ParseOptions& textOptions,
              std::size_t threads, bool whereFilter = false);

}  // namespace tavlo::cli
