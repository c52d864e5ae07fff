// Checking a whole JSON text on several threads: the same verdict as a StructuralWalk that
// starts on the text, walks past its root value and reaches its end, so "valid" means the
// tree readers take the text. The check answers true (valid) or false (invalid, or not
// known: the caller then leaves the text to the tree, which gives the exact error).
#pragma once

#include <cstddef>
#include <memory>

#include "tavlo/document.hpp"
#include "tavlo/padded_text.hpp"

namespace tavlo::detail {

// Texts shorter than this are checked on the calling thread: starting threads costs more
// than walking them.
inline constexpr std::size_t kParallelCheckMinBytes = std::size_t{1} << 20;

class ParallelCheck {
 public:
  // Starts checking all of `text` (which must outlive the check) on up to `threads` threads
  // (at least one) and returns at once.
  ParallelCheck(const PaddedText& text, const ParseOptions& options, std::size_t threads);
  // Stops the work early if it still runs, and joins the threads.
  ~ParallelCheck();
  ParallelCheck(const ParallelCheck&) = delete;
  ParallelCheck& operator=(const ParallelCheck&) = delete;

  // Blocks until the check is done. True only when a StructuralWalk over the text would walk
  // all of it: start, skip(0) and atEnd all succeed.
  [[nodiscard]] bool Wait();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tavlo::detail
