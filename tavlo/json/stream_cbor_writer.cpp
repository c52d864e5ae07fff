// The streamed conversion's CBOR writer: the walk of the text driving the CBOR writer that
// the tree's WriteCBOR drives too.
#include <memory>

#include "tavlo/formats/internal/cbor_event_writer.hpp"
#include "tavlo/json/internal/stream_walk.hpp"

namespace tavlo::detail::stream {

std::unique_ptr<StreamWriter> NewCBORStreamWriter(const PaddedText& text, ChunkTarget& target,
                                                  bool forceFloat, bool sorted,
                                                  const ConversionPlan& plan) {
  return std::make_unique<TextWalk<CBOREventWriter>>(text, target, forceFloat, sorted, plan);
}

}  // namespace tavlo::detail::stream
