// The streamed conversion's parts that tests reach (the public entry points are in
// tavlo/json_stream.hpp).
#pragma once

#include <cstddef>

#include "tavlo/json/internal/conversion_plan.hpp"
#include "tavlo/json_stream.hpp"

namespace tavlo::detail {

// What the first pass found: whether the stream takes the text, and the plan for writing it.
struct FirstPass {
  bool taken = false;
  bool undecided = false;  // on pieces: the pieces could not tell, and one thread checked
  ConversionPlan plan;
};
// For tests: the first pass as the stream runs it on one thread, with a split point about
// every `splitEvery` bytes (0: none), and as it runs on pieces of about `pieceBytes` bytes
// (indexed `chunkBytes` at a time) on `threads` threads, keeping the containers' offsets.
FirstPass FirstPassOnOneThread(const PaddedText& text, const ParseOptions& options,
                               StreamOutput output, std::size_t splitEvery);
FirstPass FirstPassOnPieces(const PaddedText& text, const ParseOptions& options,
                            StreamOutput output, std::size_t splitEvery, std::size_t threads,
                            std::size_t pieceBytes, std::size_t chunkBytes);

// For tests: checks `checked` as StreamPlainJSON does and, when it takes it, writes
// `changed` (of the same size) as if the text had changed into it after the check, as a
// mapped file can. The output then means nothing, but writing it must stay within the text
// and end. With `threads` (and its pieceBytes), on threads as StreamPlainJSON writes.
void StreamChangedText(const PaddedText& checked, const PaddedText& changed,
                       const ParseOptions& options, StreamOutput output, OutputSink& sink,
                       const StreamThreads& threads = {});

}  // namespace tavlo::detail
