// The streamed conversion's JSON writer: the walk of the text driving the JSON writer that
// the tree's WriteJSON drives too.
#include <memory>

#include "tavlo/formats/internal/json_event_writer.hpp"
#include "tavlo/json/internal/stream_walk.hpp"

namespace tavlo::detail::stream {

namespace {
// JSON heads need no counts.
const ConversionPlan kNoCounts;
}  // namespace

std::unique_ptr<StreamWriter> NewJSONStreamWriter(const PaddedText& text, ChunkTarget& target,
                                                  bool forceFloat, JSONLayout layout, bool sorted,
                                                  JSONColor color) {
  return std::make_unique<TextWalk<JSONEventWriter>>(text, target, forceFloat, sorted, kNoCounts,
                                                     layout, color);
}

}  // namespace tavlo::detail::stream
