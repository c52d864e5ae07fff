// Keys chosen so that one hash gives them all the same low bits: what a hash-flooding attack
// sends to a table that takes its slots from those bits of a hash it can compute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo::testing {

// The first `count` keys `prefix` + a number whose `hash` has its low `bits` bits all zero.
// About count << bits hashes are computed.
template <class Hash>
std::vector<std::string> KeysSharingLowBits(std::size_t count, unsigned bits, Hash&& hash,
                                            std::string_view prefix = "k") {
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  std::vector<std::string> keys;
  std::string key(prefix);
  for (std::uint64_t i = 0; keys.size() < count; ++i) {
    key.resize(prefix.size());
    key += std::to_string(i);
    if ((std::uint64_t(hash(std::string_view(key))) & mask) == 0) keys.push_back(key);
  }
  return keys;
}

}  // namespace tavlo::testing
