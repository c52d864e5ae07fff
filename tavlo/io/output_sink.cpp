/*
 * Sends the buffered bytes to the file descriptor in full, or discards them once intact_ has
 * reported false or a write has failed.
 */
#include "tavlo/output_sink.hpp"

#include <unistd.h>

namespace tavlo {

void OutputSink::flush() {
  if (!cut_ && intact_ && !intact_()) cut_ = true;
  if (cut_) {
    buf_.clear();
    return;
  }
  std::size_t done = 0;
  while (error_ == 0 && done < buf_.size()) {
    const ssize_t n = ::write(fd_, buf_.data() + done, buf_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
    } else if (n == 0) {
      error_ = EIO;
    } else {
      done += std::size_t(n);
    }
  }
  buf_.clear();
}

void OutputSink::endCut(std::string_view mark) {
  cut_ = true;
  // With the check gone, flush() cannot set cut_ again and discard the mark.
  intact_ = nullptr;
  buf_.assign(mark);
  if (fd_ < 0) return;
  cut_ = false;  // the mark itself goes out
  flush();
  cut_ = true;
}

}  // namespace tavlo
