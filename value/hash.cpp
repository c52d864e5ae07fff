#include "value/internal/hash.hpp"

#include <sys/random.h>
#include <unistd.h>

#include <chrono>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tavlo::detail {

namespace {

std::uint64_t drawSeed() noexcept {
  std::uint64_t seed = 0;
  if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) == ssize_t(sizeof seed)) return seed;
  // No entropy yet (early boot): still different in each process and each run.
  const auto now = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  const auto here = std::uint64_t(reinterpret_cast<std::uintptr_t>(&seed));
  return XXH3_64bits_withSeed(&here, sizeof here, now ^ (std::uint64_t(::getpid()) << 32));
}

}  // namespace

std::uint64_t HashSeed() noexcept {
  static const std::uint64_t seed = drawSeed();
  return seed;
}

std::uint64_t HashBytes(const void* data, std::size_t size) noexcept {
  return XXH3_64bits_withSeed(data, size, HashSeed());
}

}  // namespace tavlo::detail
