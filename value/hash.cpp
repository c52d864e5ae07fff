#include "value/hash.hpp"

#include <unistd.h>

#include <chrono>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tavlo {

namespace {

std::uint64_t drawSeed() noexcept {
  std::uint64_t seed = 0;
  if (::getentropy(&seed, sizeof seed) == 0) return seed;
  // No entropy to be had: still different in each run (the clock) and, with address space
  // layout randomisation, in each process.
  const auto now = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  const auto here = std::uint64_t(reinterpret_cast<std::uintptr_t>(&seed));
  return XXH3_64bits_withSeed(&here, sizeof here, now);
}

}  // namespace

std::uint64_t HashSeed() noexcept {
  static const std::uint64_t seed = drawSeed();
  return seed;
}

std::uint64_t HashBytes(const void* data, std::size_t size) noexcept {
  return XXH3_64bits_withSeed(data, size, HashSeed());
}

}  // namespace tavlo
