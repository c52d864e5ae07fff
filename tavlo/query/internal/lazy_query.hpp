// The lazy query's parts that tests reach (the public entry point is in tavlo/lazy_query.hpp).
#pragma once

#include <cstddef>
#include <string_view>

#include "tavlo/lazy_query.hpp"

namespace tavlo {

inline constexpr std::size_t kAllItems = static_cast<std::size_t>(-1);

// How many items at the start of a list `rest` reads, when it is the rest of a query after
// a stage that gives that list (`|[2]...` reads three); kAllItems when it may read them all.
std::size_t ItemsTheNextStageReads(std::string_view rest);

}  // namespace tavlo
