// The streamed conversion's writers: the walk of the text driving the writer of each format,
// the same writers the tree's WriteJSON, WriteYAML and WriteCBOR drive.
#include <memory>

#include "tavlo/formats/internal/cbor_event_writer.hpp"
#include "tavlo/formats/internal/json_event_writer.hpp"
#include "tavlo/formats/internal/yaml_event_writer.hpp"
#include "tavlo/json/internal/stream_walk.hpp"

namespace tavlo::detail::stream {

namespace {
// JSON and YAML heads need no counts.
const ConversionPlan kNoCounts;
}  // namespace

std::unique_ptr<StreamWriter> NewJSONStreamWriter(const PaddedText& text, ChunkTarget& target,
                                                  bool forceFloat, JSONLayout layout, bool sorted,
                                                  JSONColor color) {
  return std::make_unique<TextWalk<JSONEventWriter>>(text, target, forceFloat, sorted, kNoCounts,
                                                     layout, color);
}

std::unique_ptr<StreamWriter> NewYAMLStreamWriter(const PaddedText& text, ChunkTarget& target,
                                                  bool forceFloat, bool sorted) {
  return std::make_unique<TextWalk<YAMLEventWriter>>(text, target, forceFloat, sorted, kNoCounts);
}

std::unique_ptr<StreamWriter> NewCBORStreamWriter(const PaddedText& text, ChunkTarget& target,
                                                  bool forceFloat, bool sorted,
                                                  const ConversionPlan& plan) {
  return std::make_unique<TextWalk<CBOREventWriter>>(text, target, forceFloat, sorted, plan);
}

}  // namespace tavlo::detail::stream
