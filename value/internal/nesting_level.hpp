// The one depth guard of every recursive walk over text, values or expression trees.
//
//   NestingLevel level(depth_);
//   if (level.tooDeep()) return error(NestingTooDeep("the text"));
//
// Constructing it enters a level of the walk's own counter and destroying it leaves the
// level again, on every return path.
#pragma once

#include <cstddef>

#include "value/limits.hpp"

namespace tavlo {

class [[nodiscard]] NestingLevel {
 public:
  explicit NestingLevel(std::size_t& depth) noexcept : depth_(depth) { ++depth_; }
  ~NestingLevel() { --depth_; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;

  // True when this level lies beyond kMaxNestingDepth: the walk must not go on from here.
  bool tooDeep() const noexcept { return depth_ > kMaxNestingDepth; }

 private:
  std::size_t& depth_;
};

}  // namespace tavlo
