// Maps indexed by hash against keys chosen to collide: keys that share the low bits of a
// hash an attacker can compute (the standard library's, or XXH3 without a seed), integer
// keys that are multiples of a large power of two, and NaN keys, which all hash alike. The
// lookup of any key must stay a few slots long, as for keys of no pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "value/hash.hpp"
#include "value/testing/colliding_keys.hpp"
#include "value/value.hpp"

namespace tavlo {
namespace {

// Linear probing at half load: the longest probe of a few thousand keys of no pattern is
// some tens of slots; keys that collide would make it their count.
constexpr std::size_t kShortProbe = 100;
#if defined(__SANITIZE_ADDRESS__)
// Finding the keys computes kKeys << kBits hashes: fewer under the sanitizer.
constexpr std::size_t kKeys = 500;  // in a table of 1024 slots
constexpr unsigned kBits = 10;
#else
constexpr std::size_t kKeys = 2000;  // in a table of 4096 slots
constexpr unsigned kBits = 12;
#endif

std::size_t longestProbeOf(const std::vector<std::string>& keys) {
  Value v = Value::NewMap();
  for (const std::string& k : keys) v.asMap().set(k, Value(std::int64_t(1)));
  EXPECT_EQ(v.asMap().size(), keys.size());
  for (const std::string& k : keys) EXPECT_NE(v.asMap().find(k), nullptr) << k;
  return v.asMap().longestProbe();
}

std::size_t longestProbeOf(const std::vector<Value>& keys) {
  Value v = Value::NewAnyMap();
  for (const Value& k : keys) v.asAnyMap().set(k, Value(std::int64_t(1)));
  EXPECT_EQ(v.asAnyMap().size(), keys.size());
  return v.asAnyMap().longestProbe();
}

TEST(HashFlood, TextKeysThatShareTheLowBitsOfAKnownHash) {
  const std::vector<std::string> ordinary =
      testing::KeysSharingLowBits(kKeys, 0, [](std::string_view) { return 0; });
  const std::size_t usual = longestProbeOf(ordinary);
  EXPECT_LT(usual, kShortProbe);

  const auto standard = [](std::string_view k) { return std::hash<std::string_view>{}(k); };
  const auto unseeded = [](std::string_view k) { return XXH3_64bits(k.data(), k.size()); };
  EXPECT_LT(longestProbeOf(testing::KeysSharingLowBits(kKeys, kBits, standard)), kShortProbe);
  EXPECT_LT(longestProbeOf(testing::KeysSharingLowBits(kKeys, kBits, unseeded)), kShortProbe);
}

TEST(HashFlood, ScalarKeysOfOnePattern) {
  std::vector<Value> multiples, unsignedMultiples, floats, nans;
  for (std::size_t i = 0; i < kKeys; ++i) {
    multiples.emplace_back(std::int64_t(i) << 17);
    unsignedMultiples.emplace_back(std::uint64_t(i) << 40);
    floats.emplace_back(double(i) * 131072.0);
    nans.emplace_back(std::nan(""));
  }
  EXPECT_LT(longestProbeOf(multiples), kShortProbe);
  EXPECT_LT(longestProbeOf(unsignedMultiples), kShortProbe);
  EXPECT_LT(longestProbeOf(floats), kShortProbe);
  // NaN matches nothing: every one is a new entry, and none is found.
  EXPECT_LT(longestProbeOf(nans), kShortProbe);
  Value withNaN = Value::NewAnyMap();
  for (const Value& k : nans) withNaN.asAnyMap().set(k, Value(true));
  EXPECT_EQ(withNaN.asAnyMap().find(nans[0]), nullptr);
  EXPECT_FALSE(withNaN.asAnyMap().erase(nans[0]));
  // The entries stay in order, and the map goes on working around them.
  withNaN.asAnyMap().set(Value(std::int64_t(7)), Value(false));
  ASSERT_NE(withNaN.asAnyMap().find(Value(std::int64_t(7))), nullptr);
  EXPECT_TRUE(withNaN.asAnyMap().erase(Value(std::int64_t(7))));
  EXPECT_EQ(withNaN.asAnyMap().size(), kKeys);
}

TEST(HashFlood, TheSeedIsDrawnOnce) {
  const std::uint64_t seed = detail::HashSeed();
  EXPECT_EQ(detail::HashSeed(), seed);
  EXPECT_EQ(detail::HashBytes("key", 3), XXH3_64bits_withSeed("key", 3, seed));
}

}  // namespace
}  // namespace tavlo
