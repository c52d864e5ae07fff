// The first pass of the streamed conversion: whether building the tree from a text is
// certain to give what the second pass writes, and what the writers need to know (the split
// points, the containers' counts). On one thread it is the text walk (json_text_walk.hpp)
// with the rules of stream_first_pass.cpp; on several, the parallel check walks the text's
// pieces by the same rules.
#pragma once

#include <cstddef>

#include "tavlo/document.hpp"
#include "tavlo/json/internal/parallel_check.hpp"
#include "tavlo/json/internal/plain_json_stream.hpp"
#include "tavlo/padded_text.hpp"

namespace tavlo::detail::stream {

// The first pass on one thread: the text's UTF-8 (beside the walk, on a thread of its own,
// when `beside`), then the grammar and the number and name rules.
FirstPass CheckOnOneThread(const PaddedText& text, const ParseOptions& options, StreamOutput output,
                           std::size_t splitEvery, bool beside);

// The first pass on pieces of the text, by the parallel check, which checks UTF-8 too; on
// one thread when the pieces cannot tell. The containers' offsets, which writing in the
// text's order does not read, are kept with `offsets`.
FirstPass CheckOnPieces(const PaddedText& text, const ParseOptions& options, StreamOutput output,
                        std::size_t splitEvery, std::size_t threads,
                        const ParallelCheckLayout& layout, bool offsets = false);

// The same by a check started with a recording of `splitEvery` on the text as it arrived,
// now whole as `text`.
FirstPass CheckedOnPieces(ParallelCheck& check, const PaddedText& text, const ParseOptions& options,
                          StreamOutput output, std::size_t splitEvery, std::size_t threads);

}  // namespace tavlo::detail::stream
