// Limits that keep hostile input from exhausting the stack or memory.
//
// Public header of the value library; value/value.hpp lists the others.
#pragma once

#include <cstddef>

namespace tavlo {

// How deep any recursion over text or data may go: nested objects and lists in notation,
// the levels of one path, queries, key conversion, rendering and expression trees.
inline constexpr std::size_t kMaxNestingDepth = 1000;

// How many items one operation may add to a list by indexing past its end.
inline constexpr std::size_t kMaxListGrowth = 1'000'000;

}  // namespace tavlo
