// Test helper (tavlo::testing): the streamed conversion's first pass on pieces of a text
// against the same pass on one thread, its reference. They must take the same texts; on a
// text taken, the containers' offsets and counts joined from the pieces' blocks must be the
// one thread's, every split point must be one the one thread finds at the same offset (it
// records one after every ','), with the same containers open and the same number of
// containers before it, and each block must end at a split point.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tavlo/json/internal/plain_json_stream.hpp"

namespace tavlo::testing {

// Empty when the two passes agree on `text`, else what differs. Unsorted forms only: sorted
// order checks on one thread.
inline std::string FirstPassDifference(std::string_view text, const ParseOptions& options,
                                       StreamOutput form, std::size_t threads,
                                       std::size_t pieceBytes, std::size_t chunkBytes,
                                       std::size_t splitEvery) {
  const PaddedText padded(text);
  const detail::FirstPass one = detail::FirstPassOnOneThread(padded, options, form, 1);
  const detail::FirstPass pieces =
      detail::FirstPassOnPieces(padded, options, form, splitEvery, threads, pieceBytes, chunkBytes);
  if (one.taken != pieces.taken)
    return one.taken ? "taken on one thread only" : "taken on pieces only";
  if (!one.taken || pieces.undecided) return {};
  const detail::ConversionPlan& want = one.plan;
  const detail::ConversionPlan& got = pieces.plan;
  // The blocks joined, and where each starts in the containers' numbering.
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> counts;
  std::vector<std::size_t> firsts;
  for (const detail::ContainerBlock& b : got.blocks) {
    firsts.push_back(offsets.size());
    if (b.offsets.size() != b.counts.size()) return "a block with offsets and counts apart";
    offsets.insert(offsets.end(), b.offsets.begin(), b.offsets.end());
    counts.insert(counts.end(), b.counts.begin(), b.counts.end());
  }
  if (offsets != want.blocks[0].offsets) return "container offsets differ";
  if (counts != want.blocks[0].counts) {
    std::size_t at = 0;
    while (at < counts.size() && at < want.blocks[0].counts.size() &&
           counts[at] == want.blocks[0].counts[at])
      ++at;
    return "container counts differ, first at container " + std::to_string(at);
  }
  const auto kinds = [](const detail::ConversionPlan& plan, const detail::SplitPoint& s) {
    return std::string(plan.kinds.data() + s.kinds, s.depth);
  };
  std::size_t w = 0;
  for (std::size_t i = 0; i < got.splits.size(); ++i) {
    const detail::SplitPoint& s = got.splits[i];
    const std::string where = "split point at " + std::to_string(s.offset);
    if (s.block >= got.blocks.size()) return where + ": no such block";
    while (w < want.splits.size() && want.splits[w].offset < s.offset) ++w;
    if (w == want.splits.size() || want.splits[w].offset != s.offset)
      return where + ": not after a ','";
    if (kinds(got, s) != kinds(want, want.splits[w]))
      return where + ": open " + kinds(got, s) + " instead of " + kinds(want, want.splits[w]);
    if (firsts[s.block] + s.container != want.splits[w].container)
      return where + ": wrong number of containers before it";
    // Writing from one split point to the next reads one block only.
    if (i > 0 && s.block != got.splits[i - 1].block &&
        (s.block != got.splits[i - 1].block + 1 || s.container != 0))
      return where + ": a block that does not end at a split point";
  }
  if (splitEvery == 1 && got.splits.size() != want.splits.size())
    return "split points missing after some ','";
  return {};
}

}  // namespace tavlo::testing
