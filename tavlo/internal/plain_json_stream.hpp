// Converting piped JSON to JSON without building the tree: one walk checks the whole text as
// building it would, a second writes it out in the sink's chunks, so the output is never held
// whole. The result is what WriteJSON writes for the value Unmarshal gives.
#pragma once

#include "tavlo/document.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/output_sink.hpp"
#include "tavlo/padded_text.hpp"

namespace tavlo {

// Above this many members an object whose names are out of order is not reordered while
// streaming (each member costs a walk over the ones before it); such texts take the tree.
inline constexpr std::size_t kMaxStreamReorderedMembers = 64;

// Writes the value that Unmarshal(text, options) gives to `sink` as WriteJSON(sink, value,
// layout, order) does. False, with nothing written, when that is not
// certain (text the JSON shortcut does not take, a scalar document, an object too large to
// reorder); the caller then takes the tree path. Never used when a trace is wanted.
[[nodiscard]] bool StreamPlainJSON(const PaddedText& text, const ParseOptions& options,
                                   JSONLayout layout, KeyOrder order, OutputSink& sink);

}  // namespace tavlo
