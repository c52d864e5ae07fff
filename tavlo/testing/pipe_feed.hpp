// Test helper: a text written into a pipe in small writes from a thread of its own, while
// the code under test reads the other end as it comes.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <thread>

namespace tavlo::testing {

// Writes `text` into a pipe in writes of 1 to `most` bytes (at random, from `seed`) and
// closes it, while `read(fd)` reads the other end; returns what `read` returns.
template <class Read>
auto ThroughPipe(const std::string& text, std::size_t most, std::uint64_t seed, Read&& read) {
  int ends[2] = {-1, -1};
  if (::pipe(ends) != 0) ends[0] = ends[1] = -1;
  std::thread writer([&] {
    std::mt19937_64 rng(seed);
    for (std::size_t at = 0; at < text.size() && ends[1] >= 0;) {
      const std::size_t n = std::min<std::size_t>(text.size() - at, 1 + rng() % most);
      const ssize_t put = ::write(ends[1], text.data() + at, n);
      if (put <= 0) break;
      at += std::size_t(put);
    }
    if (ends[1] >= 0) ::close(ends[1]);
  });
  auto result = read(ends[0]);
  writer.join();
  if (ends[0] >= 0) ::close(ends[0]);
  return result;
}

}  // namespace tavlo::testing
