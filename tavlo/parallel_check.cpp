// The whole-text check, run on a thread of its own.
#include "tavlo/internal/parallel_check.hpp"

#include <system_error>
#include <thread>

#include "tavlo/internal/structural_walk.hpp"

namespace tavlo::detail {

namespace {

constexpr std::size_t kCheckChunkBytes = std::size_t{256} << 10;

// The order matters: each step runs only if the one before succeeded, and a true verdict also
// needs the walk to be at its end.
bool walkWhole(const PaddedText& text, const ParseOptions& options) {
  StructuralWalk walk(options, kCheckChunkBytes);
  return walk.start(text) && walk.skip(0) && walk.atEnd();
}

}  // namespace

// Holds the text by reference, so the caller must keep it alive until the check is destroyed.
struct ParallelCheck::State {
  const PaddedText& text;
  ParseOptions options;
  bool verdict = false;
  bool done = false;
  std::thread worker;
};

ParallelCheck::ParallelCheck(const PaddedText& text, const ParseOptions& options,
                             std::size_t threads)
    : state_(new State{text, options}) {
  // Short texts get no worker; Wait then does the walk itself.
  if (text.size() < kParallelCheckMinBytes) return;
  try {
    state_->worker =
        std::thread([s = state_.get()] { s->verdict = walkWhole(s->text, s->options); });
  } catch (const std::system_error&) {
    // No thread: Wait checks on the calling thread.
  }
}

// The worker still uses the state and the text, and destroying a joinable std::thread would
// terminate the program.
ParallelCheck::~ParallelCheck() {
  if (state_->worker.joinable()) state_->worker.join();
}

bool ParallelCheck::Wait() {
  if (!state_->done) {
    if (state_->worker.joinable()) {
      // Joining also makes the worker's plain write to `verdict` visible here.
      state_->worker.join();
    } else {
      state_->verdict = walkWhole(state_->text, state_->options);
    }
    state_->done = true;
  }
  return state_->verdict;
}

}  // namespace tavlo::detail
