// Hashes for the tables that index keys from input: seeded once per process with random
// bits, so that no key set prepared in advance collides in every process (hash flooding).
// Code that keeps its own tables of keys from input (the Python module's key cache, for one)
// uses TextHash so that it is as safe as the value library's maps.
//
// Public header of the value library; value/value.hpp lists the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavlo {

// The process's random seed, drawn on first use.
std::uint64_t HashSeed() noexcept;

// XXH3 of `size` bytes at `data` with HashSeed().
std::uint64_t HashBytes(const void* data, std::size_t size) noexcept;

// A 64-bit integer mixed with HashSeed() (the finaliser of MurmurHash3): every bit of the
// result depends on every bit of `value` and of the seed. Inline, for integer keys.
inline std::uint64_t HashWord(std::uint64_t value) noexcept {
  std::uint64_t x = value ^ HashSeed();
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

// For std::unordered_set<std::string_view> and the like.
struct TextHash {
  std::size_t operator()(std::string_view text) const noexcept {
    return HashBytes(text.data(), text.size());
  }
};

}  // namespace tavlo

// The names as the library's own code spells them.
namespace tavlo::detail {
using tavlo::HashBytes;
using tavlo::HashSeed;
using tavlo::HashWord;
using tavlo::TextHash;
}  // namespace tavlo::detail
