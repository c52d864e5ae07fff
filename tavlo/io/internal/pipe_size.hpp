// Widening a pipe that a stream is read from, so that each read takes a large piece and the
// writer on the other side runs ahead instead of waking the reader every 64 KiB.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>

#include "value/internal/platform.hpp"

namespace tavlo {

// The most a pipe is widened to: an unprivileged process may not go past the system's
// pipe-max-size, 1 MiB by default.
inline constexpr std::size_t kWidePipeBytes = std::size_t{1} << 20;

// Makes the pipe `fd` hold at least min(bytes, kWidePipeBytes), when `fd` is a pipe and the
// system allows it; anything else is left as it was.
inline void WidenPipe([[maybe_unused]] int fd, [[maybe_unused]] std::size_t bytes) {
#if TAVLO_HAS_PIPE_SIZES
  struct stat st;
  const int want = int(std::min(bytes, kWidePipeBytes));
  if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && ::fcntl(fd, F_GETPIPE_SZ) < want)
    (void)::fcntl(fd, F_SETPIPE_SZ, want);
#endif
}

}  // namespace tavlo
