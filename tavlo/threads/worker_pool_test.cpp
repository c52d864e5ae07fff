// Tasks on the pool: every task runs exactly once, whether threads of the pool take it or the
// waiting thread does, with several groups offered at once.
#include "tavlo/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tavlo {
namespace {

TEST(PoolTasks, EveryTaskRunsOnceWhoeverTakesIt) {
  for (const std::size_t threads : {0, 1, 3, 16}) {
    for (const std::size_t count : {0, 1, 2, 7, 100}) {
      std::vector<std::atomic<int>> ran(count);
      {
        PoolTasks tasks(count, threads, [&](std::size_t i) { ++ran[i]; });
        tasks.Wait();
      }
      for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(ran[i].load(), 1) << "task " << i << " of " << count << ", " << threads;
    }
  }
}

TEST(PoolTasks, GroupsOfferedAtOnceFromSeveralThreads) {
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (int c = 0; c < 6; ++c) {
    callers.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        std::vector<std::atomic<int>> ran(13);
        PoolTasks tasks(ran.size(), 4, [&](std::size_t i) { ++ran[i]; });
        tasks.Wait();
        for (const std::atomic<int>& r : ran) wrong += r.load() != 1;
      }
    });
  }
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace tavlo
