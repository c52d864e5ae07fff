// The entries of a large container of checked JSON text, found on threads: the places where
// the stream's check may cut the text (split points, each at the start of an item or member
// with the containers open there) let each thread start its stretch of the container outside
// any string at a known depth, and the commas at the container's own depth separate its
// entries.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "tavlo/edits/internal/span_tree.hpp"
#include "tavlo/json/internal/conversion_plan.hpp"

namespace tavlo::detail {

// The root container of `text` (JSON the stream's check took: one value, white space
// around it, nothing else).
SpanNode RootSpan(std::string_view text);

// The entries of the root container `root` of `text`, on up to `threads` threads, cut at the
// split points of `splits` that lie at its entries or inside them. None when they cannot be
// told apart (the caller then walks the container).
std::optional<std::vector<SpanEntry>> RootEntries(std::string_view text, const SpanNode& root,
                                                  std::span<const SplitPoint> splits,
                                                  std::size_t threads);

}  // namespace tavlo::detail
