/*
 * Reads a descriptor to its end into one growing buffer, and tells character devices from other
 * input; a failed read discards what came before it.
 */
#include "cli/stdin_reader.hpp"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace tavlo::cli {

bool IsCharacterDevice(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
}

ReadResult ReadAll(int fd) {
  ReadResult result;
  std::size_t size = 0;
  struct stat st {};
  // A regular file tells its size, so the buffer is allocated once.
  std::size_t capacity = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0
                             ? std::size_t(st.st_size) + 1
                             : std::size_t(1) << 16;
  // The spare byte lets the last read of a 100-byte file ask for 1 byte and get 0, without
  // doubling.
  result.bytes.resize(capacity);
  for (;;) {
    // A full buffer must grow first: a read of zero bytes returns 0, like end of file.
    if (size == result.bytes.size()) result.bytes.resize(result.bytes.size() * 2);
    const ssize_t n = ::read(fd, result.bytes.data() + size, result.bytes.size() - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.error = errno;
      result.bytes.clear();
      return result;
    }
    if (n == 0) break;
    size += std::size_t(n);
  }
  result.bytes.resize(size);
  return result;
}

}  // namespace tavlo::cli
