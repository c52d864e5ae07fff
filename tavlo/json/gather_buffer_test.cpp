// The buffer a container's items wait in: every item comes out once, in order, however many
// blocks it took; items left in it (also after a failed drain) are destroyed, not leaked
// (the sanitizer build checks that).
#include "tavlo/json/internal/gather_buffer.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "value/value.hpp"

namespace tavlo::detail {
namespace {

using Buffer = GatherBuffer<Value>;
constexpr std::size_t kBlock = Buffer::kBlockItems;

// A text long enough to live on the heap, different for each item.
Value item(std::size_t i) { return Value("item number " + std::to_string(i) + " on the heap"); }

void fill(Buffer& buffer, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) buffer.push_back(item(i));
}

TEST(GatherBuffer, DrainsEveryItemOnceInOrderAndCanBeReused) {
  Buffer buffer;
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock,
                        3 * kBlock + 5, std::size_t{2}}) {
    fill(buffer, n);
    ASSERT_EQ(buffer.size(), n);
    std::vector<Value> out;
    buffer.drain([&](Value&& v) { out.push_back(std::move(v)); });
    EXPECT_EQ(buffer.size(), 0u) << n;
    ASSERT_EQ(out.size(), n);
    for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(SameValue(out[i], item(i))) << n << " " << i;
  }
}

TEST(GatherBuffer, ItemsLeftBehindAreDestroyed) {
  for (std::size_t n : {kBlock / 2, 2 * kBlock + 3}) {
    Buffer cleared;
    fill(cleared, n);
    cleared.clear();
    EXPECT_EQ(cleared.size(), 0u);
    fill(cleared, 3);
    EXPECT_EQ(cleared.size(), 3u);

    // A drain stopped by an exception midway, in the vector and in a block.
    for (std::size_t stopAt : {std::size_t{1}, kBlock + 7}) {
      if (stopAt >= n) continue;
      Buffer stopped;
      fill(stopped, n);
      std::size_t taken = 0;
      EXPECT_THROW(stopped.drain([&](Value&& v) {
        if (taken == stopAt) throw std::runtime_error("stop");
        Value kept = std::move(v);
        ++taken;
      }),
                   std::runtime_error);
      EXPECT_EQ(taken, stopAt);
    }

    // Moved with items in it: the new one holds them.
    Buffer from;
    fill(from, n);
    std::vector<Buffer> moved;
    moved.push_back(std::move(from));
    EXPECT_EQ(moved[0].size(), n);
  }
}

}  // namespace
}  // namespace tavlo::detail
