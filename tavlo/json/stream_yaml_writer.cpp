// The streamed conversion's YAML writer: the walk of the text driving the YAML writer that
// the tree's WriteYAML drives too.
#include <memory>

#include "tavlo/formats/internal/yaml_event_writer.hpp"
#include "tavlo/json/internal/stream_walk.hpp"

namespace tavlo::detail::stream {

namespace {
// YAML heads need no counts.
const ConversionPlan kNoCounts;
}  // namespace

std::unique_ptr<StreamWriter> NewYAMLStreamWriter(const PaddedText& text, ChunkTarget& target,
                                                  bool forceFloat, bool sorted) {
  return std::make_unique<TextWalk<YAMLEventWriter>>(text, target, forceFloat, sorted, kNoCounts);
}

}  // namespace tavlo::detail::stream
