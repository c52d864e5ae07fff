// A pool of parked threads that jobs are offered to.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "value/sync.hpp"

namespace tavlo::detail {

// Work that threads of the WorkerPool join.
class PoolJob {
 public:
  // Takes part in the work until it is done.
  virtual void help() noexcept = 0;
  std::size_t joined = 0;  // threads of WorkerPool in the work (under its lock)

 protected:
  ~PoolJob() = default;
};

// Threads started when work first needs them and then kept, parked, until the process ends,
// since starting and ending threads costs a large share of work that takes a few
// milliseconds (each exit flushes the address translations of every core the process runs
// on). A job is offered to as many of them as it wants; whichever come join it, and the
// thread that waits for the job helps too, so a job finishes even when no thread could be
// started or all of them are busy with other jobs. The parallel check runs on them.
class WorkerPool {
 public:
  static WorkerPool& get() {
    // Never destroyed: its threads may still be parked when the process ends.
    static WorkerPool* const threads = new WorkerPool;
    return *threads;
  }

  // Offers `job` to up to `wanted` threads, starting the ones missing.
  void offer(PoolJob* job, std::size_t wanted) {
    std::size_t missing = 0;
    {
      const sync::lock_guard lock(mutex_);
      offered_.push_back({job, wanted});
      missing = wanted > idle_ ? wanted - idle_ : 0;
      idle_ -= std::min(idle_, wanted);
    }
    work_.notify_all();
    // One new thread starts the others, so that the caller goes on at once.
    if (missing > 0) start(missing);
  }

  // Takes `job` back: no thread joins it from now on. Returns once the ones that joined have
  // left it.
  void withdraw(PoolJob* job);

 private:
  struct Offer {
    PoolJob* job;
    std::size_t wanted;  // threads it still takes
  };

  void start(std::size_t count) noexcept {
    try {
      sync::thread([this, count] {
        for (std::size_t i = 1; i < count; ++i) {
          try {
            sync::thread([this] { serve(); }).detach();
          } catch (...) {
            break;  // fewer threads: the others share the work
          }
        }
        serve();
      }).detach();
    } catch (...) {
      // No thread: the waiting thread checks alone.
    }
  }

  void serve() noexcept;

  sync::mutex mutex_;
  sync::condition_variable work_;  // an offer was made
  sync::condition_variable left_;  // a thread left a job
  std::vector<Offer> offered_;
  std::size_t idle_ = 0;  // parked threads no offer has counted on yet
};

}  // namespace tavlo::detail
