// What the first pass of a streamed conversion hands to the writers: the places where the
// writing may be cut into pieces, with the containers open at each, and the item count of
// every container (the CBOR writer puts it in the container's head). The first pass runs on
// one thread or on pieces of the text; the containers' counts then come in blocks, one per
// piece of the text, each in document order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavlo::detail {

// Longest number text with a fraction or exponent that the stream reads itself; longer ones
// (and exponents of four digits or more) are left to the tree, whose parser has its own
// limits there.
inline constexpr std::size_t kLongestStreamedDecimal = 64;
inline constexpr std::size_t kLongestStreamedExponent = 3;

// A place where writing can start or stop: the start of an item or member that follows a
// comma.
struct SplitPoint {
  std::uint32_t offset;     // in the text
  std::uint32_t block;      // the block of counts the containers after it are in
  std::uint32_t container;  // how many containers of that block open before it
  std::uint32_t kinds;      // where the brackets of the open containers start in `kinds`
  std::uint32_t depth;      // how many there are
};

// The containers of one stretch of text, in document order.
struct ContainerBlock {
  std::vector<std::uint32_t> offsets;  // of each container's bracket in the text (for sorted order)
  std::vector<std::uint32_t> counts;   // of its items or members
};

struct ConversionPlan {
  // A piece of writing never runs past the end of the block it starts in: a block ends at
  // a split point.
  std::vector<ContainerBlock> blocks;
  std::vector<SplitPoint> splits;  // in document order
  std::vector<char> kinds;         // the brackets of open containers, outermost first
};

}  // namespace tavlo::detail
