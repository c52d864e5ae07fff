// Text read from a pipe while work on it has already begun. The bytes are read into room
// reserved up front, where they stay once read, so threads can take them as they arrive;
// at the end the same bytes become the PaddedText, without a copy.
//
//   ArrivingText arriving;  // outlives the work started on it
//   std::optional<PipedText> read = ReadArriving(fd, maxBytes, kStartBytes, arriving,
//       [&](const ArrivingText& text) { /* start threads that call text.WaitFor(...) */ });
//   if (!read) read = ReadPiped(fd, maxBytes);  // no room: nothing was read
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "tavlo/input.hpp"
#include "value/sync.hpp"

namespace tavlo::detail {

class ArrivingText {
 public:
  ArrivingText() = default;
  ArrivingText(const ArrivingText&) = delete;
  ArrivingText& operator=(const ArrivingText&) = delete;

  // The text's first byte; bytes [0, Arrived()) hold what was read so far.
  const char* data() const noexcept { return data_; }
  // Bytes read so far; once Ended(), the whole text's size, followed by PaddedText::kPadding
  // zero bytes.
  std::size_t Arrived() const noexcept { return arrived_.load(std::memory_order_acquire); }
  bool Ended() const noexcept { return ended_.load(std::memory_order_acquire); }
  // Blocks until at least `bytes` bytes have arrived or the text has ended; returns the bytes
  // arrived then. With `bytes` past the text's end, what follows the text is its padding.
  std::size_t WaitFor(std::size_t bytes) const;
  // The most the text may hold: the room reserved for it.
  std::size_t capacity() const noexcept { return capacity_; }

 private:
  friend std::optional<PipedText> ReadArriving(int, std::size_t, std::size_t, ArrivingText&,
                                               const std::function<void(const ArrivingText&)>&);
  // Tells the waiters that the text holds `bytes` now (and with `ended`, that it is whole).
  void publish(std::size_t bytes, bool ended);

  const char* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::atomic<std::size_t> arrived_{0};
  std::atomic<bool> ended_{false};
  // A thread waiting for bytes: woken alone once they are in, so that a thread per piece can
  // wait without every arrival waking all of them.
  struct Waiter {
    std::size_t bytes;
    sync::condition_variable ready;
  };
  mutable sync::mutex mutex_;
  mutable std::vector<Waiter*> waiters_;  // under mutex_
};

// Reads the pipe `fd` to its end as ReadPiped does (the same limit, errors and text), into
// room reserved for `maxBytes`, as it arrives into `text` (fresh, used once). Once
// `startBytes` bytes are in (not when the pipe ends before), `started(text)` is called on the
// calling thread (it must not throw), which then reads on while the work it started takes
// the bytes as they arrive; `text` and the returned text must outlive that work. Nothing,
// with nothing read, when `fd` is not a pipe or the room cannot be reserved (the caller then
// reads with ReadPiped).
std::optional<PipedText> ReadArriving(int fd, std::size_t maxBytes, std::size_t startBytes,
                                      ArrivingText& text,
                                      const std::function<void(const ArrivingText&)>& started);

}  // namespace tavlo::detail
