#include "tavlo/line_blocks.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tavlo/io/internal/pipe_size.hpp"
#include "tavlo/padded_text.hpp"

namespace tavlo {

LineBlockReader::LineBlockReader(int fd, std::size_t blockBytes, std::size_t maxLine, int cancelFd)
    : fd_(fd),
      cancelFd_(cancelFd),
      blockBytes_(std::max<std::size_t>(blockBytes, 1)),
      maxLine_(maxLine) {
  buf_.resize(blockBytes_ + PaddedText::kPadding);
  // A pipe's buffer holds a block, so that each read takes a block rather than a piece.
  WidenPipe(fd_, blockBytes_);
}

bool LineBlockReader::waitReadable(bool wait) {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {cancelFd_, POLLIN, 0}};
  const nfds_t count = cancelFd_ >= 0 ? 2 : 1;
  for (;;) {
    const int ready = ::poll(fds, count, wait ? -1 : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      error_ = std::error_code(errno, std::generic_category());
      return false;
    }
    if (count == 2 && fds[1].revents != 0) {
      cancelled_ = true;
      return false;
    }
    return fds[0].revents != 0;
  }
}

bool LineBlockReader::fill() {
  if (eof_ || cancelled_ || error_) return false;
  if (buf_.size() - PaddedText::kPadding - end_ < blockBytes_ / 2 + 1) {
    // Doubling stops a block past the limit, in one step: enough to see a line pass it.
    const std::size_t least = end_ + blockBytes_ + PaddedText::kPadding;
    std::size_t grown = std::max(buf_.size() * 2, least);
    if (grown - PaddedText::kPadding >= maxLine_)
      grown = std::max(maxLine_ + blockBytes_ + PaddedText::kPadding, least);
    buf_.resize(grown);
  }
  // Wait for the stream only when a cancel could come; then take what is there at once,
  // so a pipe's small pieces join into one block.
  if (cancelFd_ >= 0 && !waitReadable(true)) return false;
  bool got = false;
  while (end_ + PaddedText::kPadding < buf_.size()) {
    const ssize_t n = ::read(fd_, buf_.data() + end_, buf_.size() - PaddedText::kPadding - end_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = std::error_code(errno, std::generic_category());
      return false;
    }
    if (n == 0) {
      eof_ = true;
      break;
    }
    end_ += std::size_t(n);
    got = true;
    if (!waitReadable(false)) break;
  }
  return got;
}

bool LineBlockReader::Next(LineBlock& block) {
  while (skipping_) {
    // The rest of the line that was reported too long.
    if (const void* skip = std::memchr(buf_.data(), '\n', end_)) {
      const std::size_t rest = std::size_t(static_cast<const char*>(skip) - buf_.data()) + 1;
      std::memmove(buf_.data(), buf_.data() + rest, end_ - rest);
      end_ -= rest;
      scanned_ = 0;
      skipping_ = false;
      break;
    }
    end_ = 0;
    scanned_ = 0;
    if (!fill()) {
      skipping_ = false;
      if (cancelled_ || error_) return false;
    }
  }
  for (;;) {
    if (cancelled_ || error_) return false;
    const char* data = buf_.data();
    const void* nl = end_ > scanned_ ? ::memrchr(data + scanned_, '\n', end_ - scanned_) : nullptr;
    std::size_t cut = 0;  // the block is buf_[0, cut)
    if (nl != nullptr) {
      cut = std::size_t(static_cast<const char*>(nl) - data) + 1;
    } else if (eof_) {
      if (end_ == 0) return false;
      cut = end_;
    } else if (end_ > maxLine_) {
      // Too long to hold: given now, before the rest of it is read (it may never end).
      end_ = 0;
      scanned_ = 0;
      skipping_ = true;
      block.size = 0;
      block.tooLong = true;
      return true;
    } else {
      scanned_ = end_;
      fill();
      continue;
    }
    // Hand the block over and carry the rest into the caller's old buffer (or a new one).
    std::string next = std::move(block.bytes);
    const std::size_t rest = end_ - cut;
    const std::size_t want = rest + blockBytes_ + PaddedText::kPadding;
    if (next.size() < want) next.resize(want);
    std::memcpy(next.data(), data + cut, rest);
    block.bytes = std::move(buf_);
    block.size = cut;
    block.tooLong = false;
    buf_ = std::move(next);
    end_ = rest;
    scanned_ = rest;  // what is carried follows the last line feed
    return true;
  }
}

std::size_t CountLines(const LineBlock& block) {
  if (block.tooLong) return 1;
  const char* at = block.bytes.data();
  const char* const end = at + block.size;
  std::size_t lines = 0;
  while (at < end) {
    const void* nl = std::memchr(at, '\n', std::size_t(end - at));
    ++lines;
    at = nl ? static_cast<const char*>(nl) + 1 : end;
  }
  return lines;
}

}  // namespace tavlo
