// Reading a pipe into room reserved up front while threads work on what has arrived.
#include "tavlo/io/internal/arriving_text.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <system_error>

#include "tavlo/io/internal/pipe_size.hpp"
#include "value/platform.hpp"

#if TAVLO_HAS_MMAP
#include <sys/mman.h>
#endif

namespace tavlo::detail {

namespace {

// The waiters are told of new bytes at least this many at a time (and of the end): each
// telling takes the lock.
constexpr std::size_t kWakeBytes = std::size_t{64} << 10;
// A limit this high is no limit to reserve room for: such a text is read as it comes.
constexpr std::size_t kMaxDocumentBytesSeen = std::numeric_limits<std::size_t>::max() / 4;
// The most taken from the pipe in one read.
constexpr std::size_t kReadBytes = std::size_t{1} << 20;

}  // namespace

std::size_t ArrivingText::WaitFor(std::size_t bytes) const {
  std::size_t have = Arrived();
  if (have >= bytes || Ended()) return have;
  Waiter waiter{bytes, {}};
  sync::unique_lock lock(mutex_);
  waiters_.push_back(&waiter);
  waiter.ready.wait(lock, [&] { return Arrived() >= bytes || Ended(); });
  std::erase(waiters_, &waiter);
  return Arrived();
}

void ArrivingText::publish(std::size_t bytes, bool ended) {
  const sync::lock_guard lock(mutex_);
  arrived_.store(bytes, std::memory_order_release);
  if (ended) ended_.store(true, std::memory_order_release);
  for (Waiter* w : waiters_)
    if (ended || w->bytes <= bytes) w->ready.notify_one();
}

std::optional<PipedText> ReadArriving(int fd, std::size_t maxBytes, std::size_t startBytes,
                                      ArrivingText& text,
                                      const std::function<void(const ArrivingText&)>& started) {
  if constexpr (!platform::kHasThreads) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || maxBytes >= kMaxDocumentBytesSeen)
    return std::nullopt;
  // Room for the limit and a byte past it (to see the input pass it), then the padding.
  const std::size_t room = maxBytes + 1;
  std::string bytes;
  try {
    bytes.reserve(room + PaddedText::kPadding);
  } catch (const std::bad_alloc&) {
    return std::nullopt;  // no address space for it (a memory limit): read as usual
  } catch (const std::length_error&) {
    return std::nullopt;
  }
  WidenPipe(fd, kWidePipeBytes);
#if TAVLO_HAS_MMAP
  // Large pages for the room: a fault per 4 KiB page written would cost more than the
  // reading itself.
  {
    const auto at = reinterpret_cast<std::uintptr_t>(bytes.data());
    const std::uintptr_t huge = std::uintptr_t{2} << 20;
    const std::uintptr_t from = (at + huge - 1) & ~(huge - 1);
    const std::uintptr_t to = (at + room) & ~(huge - 1);
    if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
#endif
  std::error_code error;
  bool tooLarge = false;
  // The whole read runs inside the one call that sizes the string, so the bytes are written
  // in its own room and the string then holds them as they are.
  bytes.resize_and_overwrite(room + PaddedText::kPadding, [&](char* data, std::size_t) {
    text.data_ = data;
    text.capacity_ = room;
    std::size_t used = 0;
    std::size_t told = 0;  // bytes the waiters were last told of
    bool begun = false;
    for (;;) {
      const ssize_t got = ::read(fd, data + used, std::min(kReadBytes, room - used));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error = std::error_code(errno, std::generic_category());
        break;
      }
      if (got == 0) break;
      used += std::size_t(got);
      if (used > maxBytes) {
        tooLarge = true;
        break;
      }
      if (!begun && used >= startBytes) {
        begun = true;
        told = used;
        text.publish(used, false);
        try {
          started(text);
        } catch (...) {
          // Nothing more started: the caller finds its work as it was left.
        }
      } else if (begun && used - told >= kWakeBytes) {
        told = used;
        text.publish(used, false);
      }
    }
    std::memset(data + used, 0, PaddedText::kPadding);
    text.publish(used, true);
    return used + PaddedText::kPadding;
  });
  // The string still holds the bytes the work may be reading; past the limit they are what
  // was read before it.
  return PipedText{PaddedText::AdoptPadded(std::move(bytes)), tooLarge ? ErrInputTooLarge : error};
}

}  // namespace tavlo::detail
