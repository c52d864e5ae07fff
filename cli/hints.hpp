// Hints for everyday mistakes, written to standard error beside the result or the error:
// a file name given as TEXT, a query or an expression written in another tool's habits,
// several JSON documents read as one, a misspelt option or format name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/options.hpp"

namespace tavlo::cli {

// The candidate closest to `word` when it is close enough to be what was meant (a few
// letters off, or a prefix of it); empty otherwise.
std::string ClosestWord(std::string_view word, const std::vector<std::string>& candidates);

// Hints after a run that succeeded: `notFound` when the query found nothing. `hasInput`:
// data was piped in or read from a file.
std::vector<std::string> HintsForResult(const Options& options, bool notFound, bool hasInput);

// Hints after a failed run whose error picture is `error`.
std::vector<std::string> HintsForError(const Options& options, std::string_view error);

// A message when the output would be binary data on a terminal (-o cbor to a terminal);
// empty otherwise.
std::string BinaryToTerminal(const Options& options, int outFd);

}  // namespace tavlo::cli
