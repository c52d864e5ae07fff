// One growing output buffer that goes to a file descriptor in large chunks. Writers append
// to `buffer()` and call maybeFlush() between items, so output of any size needs only a
// bounded buffer and few system calls. A write failure is remembered and later output is
// dropped; the caller checks ok() after finish().
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

namespace tavlo {

class OutputSink {
 public:
  // fd < 0 collects everything in memory (tests, or holding output back).
  explicit OutputSink(int fd, std::size_t chunkSize = 1 << 18) : fd_(fd), chunk_(chunkSize) {
    buf_.reserve(fd >= 0 ? chunkSize + chunkSize / 4 : 0);
  }
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  std::string& buffer() noexcept { return buf_; }
  void maybeFlush() {
    if (fd_ >= 0 && buf_.size() >= chunk_) flush();
  }
  // Writes out whatever is buffered.
  void finish() {
    if (fd_ >= 0) flush();
  }
  bool ok() const noexcept { return error_ == 0; }
  int error() const noexcept { return error_; }
  // What a memory sink collected.
  const std::string& text() const noexcept { return buf_; }

 private:
  void flush();

  int fd_;
  std::size_t chunk_;
  std::string buf_;
  int error_ = 0;
};

}  // namespace tavlo
