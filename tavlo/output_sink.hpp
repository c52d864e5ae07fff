// One growing output buffer that goes to a file descriptor in large chunks. Writers append
// to `buffer()` and call maybeFlush() between items, so output of any size needs only a
// bounded buffer and few system calls. A write failure is remembered and later output is
// dropped; the caller checks ok() after finish().
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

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
  // For output made from an input that may be cut short while it is read (a mapped file):
  // before each write `intact` is asked whether the input is still whole. Once it is not,
  // what is buffered is dropped (it may come from the lost bytes) and nothing more is
  // written, so the output ends where it was still true to the input.
  void guardInput(std::function<bool()> intact) { intact_ = std::move(intact); }
  // True once the guard found the input cut.
  bool inputCut() const noexcept { return cut_; }
  // Ends output whose input was cut: drops what is buffered and writes `mark` instead, a
  // byte that no reader of the format accepts, so that the output cannot pass for whole.
  void endCut(std::string_view mark);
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
  std::function<bool()> intact_;
  bool cut_ = false;
};

}  // namespace tavlo
