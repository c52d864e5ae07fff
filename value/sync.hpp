// Threads, locks and waits: the standard ones where the system has threads, and one-thread
// stand-ins with the same names where it has none. Code that may start threads names them
// as sync::thread, sync::mutex... and, on a system without threads, never takes the routes
// that start one (platform::kHasThreads): there a stand-in that would start a thread, or wait
// for another one, ends the program with a message instead of hanging.
//
// Public header of the value library, for programs built for both kinds of system.
#pragma once

#include "value/platform.hpp"

#if TAVLO_HAS_THREADS
#include <condition_variable>
#include <mutex>
#include <thread>
#if defined(__linux__)
#include <sched.h>
#endif

namespace tavlo::sync {
using std::condition_variable;
using std::jthread;
using std::lock_guard;
using std::mutex;
using std::thread;
using std::unique_lock;

// The cores this process may run on (its affinity, where the system tells), at least 1.
inline unsigned UsableCores() noexcept {
#if defined(__linux__)
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return unsigned(CPU_COUNT(&set));
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}
}  // namespace tavlo::sync

#else
#include <chrono>

namespace tavlo::sync {

// Ends the program: a route that needs a second thread was taken on a system without any.
[[noreturn]] void NoThreads(const char* what) noexcept;

// With one thread a lock is always free.
class mutex {
 public:
  void lock() noexcept {}
  bool try_lock() noexcept { return true; }
  void unlock() noexcept {}
};

template <class M>
class lock_guard {
 public:
  explicit lock_guard(M&) noexcept {}
  lock_guard(const lock_guard&) = delete;
  lock_guard& operator=(const lock_guard&) = delete;
};

template <class M>
class unique_lock {
 public:
  explicit unique_lock(M&) noexcept {}
  void lock() noexcept {}
  void unlock() noexcept {}
  bool owns_lock() const noexcept { return true; }
};

// Nothing else can make a condition true while this thread waits: a wait whose condition
// does not already hold would never end.
class condition_variable {
 public:
  void notify_one() noexcept {}
  void notify_all() noexcept {}
  template <class M>
  void wait(unique_lock<M>&) noexcept {
    NoThreads("wait for another thread");
  }
  template <class M, class Pred>
  void wait(unique_lock<M>&, Pred ready) {
    if (!ready()) NoThreads("wait for another thread");
  }
  template <class M, class Rep, class Period, class Pred>
  bool wait_for(unique_lock<M>&, const std::chrono::duration<Rep, Period>&, Pred ready) {
    return ready();
  }
};

class thread {
 public:
  thread() noexcept = default;
  template <class F, class... Args>
  explicit thread(F&&, Args&&...) {
    NoThreads("start a thread");
  }
  bool joinable() const noexcept { return false; }
  void join() noexcept {}
  void detach() noexcept {}
};
using jthread = thread;

inline unsigned UsableCores() noexcept { return 1; }

}  // namespace tavlo::sync
#endif
