// A pool of parked threads that jobs are offered to: the library's parallel work (the
// checks on pieces, the stream writers) and a program's own run on the same threads, which
// are started once and kept.
//
//   tavlo::PoolTasks tasks(runs.size(), threads, [&](std::size_t i) { run(runs[i]); });
//   tasks.Wait();  // every task has run, here when no thread of the pool took it
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "value/sync.hpp"

namespace tavlo {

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

  // Offers `job` to up to `wanted` threads, starting the ones missing. Returns false when
  // no thread will join it (none is parked and none could be started): the caller then does
  // the work itself, after withdraw().
  bool offer(PoolJob* job, std::size_t wanted) {
    std::size_t missing = 0;
    std::size_t parked = 0;
    {
      const sync::lock_guard lock(mutex_);
      offered_.push_back({job, wanted});
      missing = wanted > idle_ ? wanted - idle_ : 0;
      parked = std::min(idle_, wanted);
      idle_ -= parked;
    }
    work_.notify_all();
    // One new thread starts the others, so that the caller goes on at once.
    const bool started = missing > 0 && start(missing);
    return parked > 0 || started;
  }

  // Takes `job` back (every offer of it): no thread joins it from now on. Returns once the
  // ones that joined have left it.
  void withdraw(PoolJob* job);

 private:
  struct Offer {
    PoolJob* job;
    std::size_t wanted;  // threads it still takes
  };

  // False when not even the first thread could start.
  bool start(std::size_t count) noexcept {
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
      return true;
    } catch (...) {
      return false;  // no thread: the waiting thread works alone
    }
  }

  void serve() noexcept;

  sync::mutex mutex_;
  sync::condition_variable work_;  // an offer was made
  sync::condition_variable left_;  // a thread left a job
  std::vector<Offer> offered_;
  std::size_t idle_ = 0;  // parked threads no offer has counted on yet
};

// Tasks 0 to count - 1 run on up to `threads` threads of the pool and on the calling thread
// in Wait: each task runs once, on whichever thread takes it first, so that the tasks are
// all done even when no thread of the pool could come.
//
//   PoolTasks tasks(runs.size(), threads, [&](std::size_t i) { run(runs[i]); });
//   tasks.Wait();
class PoolTasks final : public PoolJob {
 public:
  template <class Task>
  PoolTasks(std::size_t count, std::size_t threads, Task&& task)
      : count_(count), task_(std::forward<Task>(task)) {
    if (threads > 0 && count > 0) (void)WorkerPool::get().offer(this, std::min(threads, count));
  }
  PoolTasks(const PoolTasks&) = delete;
  PoolTasks& operator=(const PoolTasks&) = delete;
  ~PoolTasks() { Wait(); }

  // Runs the tasks no thread has taken, and returns once every task has run.
  void Wait() noexcept {
    help();
    if (!withdrawn_) {
      withdrawn_ = true;
      WorkerPool::get().withdraw(this);
    }
  }

  void help() noexcept override {
    for (std::size_t i; (i = next_.fetch_add(1)) < count_;) task_(i);
  }

 private:
  const std::size_t count_;
  std::function<void(std::size_t)> task_;
  std::atomic<std::size_t> next_{0};
  bool withdrawn_ = false;
};

}  // namespace tavlo
