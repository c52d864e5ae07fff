// Values carved from an arena: they behave like heap values, may outlive the build and each
// other in any order, and the arena goes with the last of them. Under the sanitizers, room
// used after its region is returned faults.
#include "value/internal/arena.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "value/value.hpp"

namespace tavlo {
namespace {

using detail::Arena;
using detail::ArenaBuilder;

const std::string kLong = "a text too long to be held inside the value";

// A list of `n` maps {"name": <long text n>, "items": [n, <long text>]}, all in `arena`.
Value buildRecords(Arena& arena, std::size_t n) {
  Value out = Value::FromList(List::WithCapacity(n, &arena));
  for (std::size_t i = 0; i < n; ++i) {
    Value record = Value::FromMap(Map::WithCapacity(2, &arena));
    record.asMap().insertNew("name", Value(kLong + std::to_string(i), &arena));
    Value items = Value::FromList(List::WithCapacity(2, &arena));
    items.asList().push_back(Value(std::int64_t(i)));
    items.asList().push_back(Value(kLong, &arena));
    record.asMap().insertNew("items", std::move(items));
    out.asList().push_back(std::move(record));
  }
  return out;
}

Value heapRecords(std::size_t n) {
  Value out = Value::NewList();
  for (std::size_t i = 0; i < n; ++i) {
    Value record = Value::NewMap();
    record.asMap().set("name", Value(kLong + std::to_string(i)));
    Value items = Value::NewList();
    items.asList().push_back(Value(std::int64_t(i)));
    items.asList().push_back(Value(kLong));
    record.asMap().set("items", std::move(items));
    out.asList().push_back(std::move(record));
  }
  return out;
}

TEST(Arena, ValuesOutliveTheBuildAndEachOther) {
  // Enough records for several regions; part kept, part dropped, in every order.
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{50'000}}) {
    Value root;
    {
      ArenaBuilder arena;
      root = buildRecords(arena.get(), n);
    }
    EXPECT_TRUE(SameValueInOrder(root, heapRecords(n))) << n;
    if (n == 0) continue;
    EXPECT_EQ(root.asList()[0].asMap().useCount(), 1u) << "the arena mark is not a reference";
    Value kept = root.asList()[n - 1].asMap().find("items")->asList()[1];
    Value keptRecord = root.asList()[0];
    root = Value();  // the rest of the tree goes; the arena stays for the kept values
    EXPECT_EQ(kept.asString(), kLong);
    EXPECT_EQ(keptRecord.asMap().find("name")->asString(), kLong + "0");
    keptRecord = Value();
    EXPECT_EQ(kept.asString(), kLong);
  }
}

TEST(Arena, ContainersGrowAndShrinkOutOfTheirRoom) {
  Value root;
  {
    ArenaBuilder arena;
    root = buildRecords(arena.get(), 20);
  }
  // Growth moves the items to the heap; the room they leave stays with the arena.
  List& list = root.asList();
  for (int i = 0; i < 100; ++i) list.push_back(Value(kLong + "more"));
  list.erase(0);
  list.insert(3, Value::NewMap());
  Map& record = list[0].asMap();
  for (int i = 0; i < 40; ++i) record.set("key " + std::to_string(i), Value(i));
  EXPECT_TRUE(record.erase("name"));
  EXPECT_EQ(record.size(), 41u);
  EXPECT_EQ(list.size(), 120u);
  Value copy = DeepCopy(root);
  EXPECT_TRUE(SameValueInOrder(copy, root));
}

TEST(Arena, LargeAndEmptyContainersAndTexts) {
  Value big, empty, text;
  {
    ArenaBuilder arena;
    // Larger than a region: a region of its own.
    big =
        Value::FromList(List::WithCapacity(Arena::kRegionBytes / sizeof(Value) + 7, &arena.get()));
    for (std::size_t i = 0; i < Arena::kRegionBytes / sizeof(Value) + 7; ++i)
      big.asList().push_back(Value(std::int64_t(i)));
    empty = Value::FromMap(Map::WithCapacity(0, &arena.get()));
    text = Value(std::string(Arena::kLargeBytes + 1, 'x'), &arena.get());
    // Objects released while the builder still holds the arena.
    Value dropped = Value::FromList(List::WithCapacity(0, &arena.get()));
  }
  EXPECT_EQ(big.asList().size(), Arena::kRegionBytes / sizeof(Value) + 7);
  EXPECT_EQ(big.asList().items().back().asInt(),
            std::int64_t(Arena::kRegionBytes / sizeof(Value) + 6));
  empty.asMap().set("a", Value(1));
  EXPECT_EQ(empty.asMap().size(), 1u);
  EXPECT_EQ(text.asString().size(), Arena::kLargeBytes + 1);
  { ArenaBuilder unused; }  // an arena nothing was carved from goes with its builder
}

TEST(Arena, ValuesReleasedOnSeveralThreads) {
  Value root;
  {
    ArenaBuilder arena;
    root = buildRecords(arena.get(), 4000);
  }
  std::vector<Value> parts;
  for (std::size_t i = 0; i < root.asList().size(); i += 1000) parts.push_back(root.asList()[i]);
  root = Value();
  std::vector<std::thread> threads;
  for (Value& part : parts)
    threads.emplace_back([p = std::move(part)]() mutable {
      for (int k = 0; k < 100; ++k) {
        Value copy = p;
        EXPECT_EQ(copy.asMap().size(), 2u);
      }
      p = Value();
    });
  for (std::thread& t : threads) t.join();
}

}  // namespace
}  // namespace tavlo
