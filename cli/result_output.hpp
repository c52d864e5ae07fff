// A result as the program writes it, in the format the options ask for.
#pragma once

#include <string>

#include "cli/options.hpp"
#include "tavlo/output_sink.hpp"
#include "value/value.hpp"

namespace tavlo::cli {

// Appends `v` to `sink` in the chosen format, followed by a line feed (except for binary
// CBOR and raw bytes); `colors` marks JSON up for a terminal. Returns the message for a
// value nested too deep to write (and then appends nothing), or an empty text.
std::string WriteResultTo(OutputSink& sink, const Value& v, const Options& options, bool colors);

}  // namespace tavlo::cli
