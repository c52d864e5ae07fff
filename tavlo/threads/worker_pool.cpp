#include "tavlo/worker_pool.hpp"

namespace tavlo {

void WorkerPool::withdraw(PoolJob* job) {
  sync::unique_lock lock(mutex_);
  for (auto it = offered_.begin(); it != offered_.end();) {
    if (it->job == job) {
      // Threads counted on and not come are idle after all.
      idle_ += it->wanted;
      it = offered_.erase(it);
    } else {
      ++it;
    }
  }
  left_.wait(lock, [&] { return job->joined == 0; });
}

void WorkerPool::serve() noexcept {
  sync::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return !offered_.empty(); });
    Offer& offer = offered_.front();
    PoolJob* job = offer.job;
    ++job->joined;
    if (--offer.wanted == 0) offered_.erase(offered_.begin());
    lock.unlock();
    job->help();
    lock.lock();
    if (--job->joined == 0) left_.notify_all();
    // Counted on by no offer now.
    ++idle_;
  }
}

}  // namespace tavlo
