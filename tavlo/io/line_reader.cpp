#include "tavlo/line_reader.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tavlo/io/internal/pipe_size.hpp"
#include "tavlo/padded_text.hpp"

namespace tavlo {

namespace {

constexpr std::size_t kChunk = 256 * 1024;

}  // namespace

LineReader::LineReader(int fd, std::size_t maxLine, std::function<void()> beforeWait)
    : fd_(fd), maxLine_(maxLine), beforeWait_(std::move(beforeWait)) {
  buf_.resize(kChunk + PaddedText::kPadding);
  // A pipe that holds more than a chunk: each read takes a whole chunk.
  WidenPipe(fd_, kWidePipeBytes);
}

bool LineReader::fill() {
  if (eof_) return false;
  // Move the unread bytes to the front, and grow when they fill the buffer.
  if (start_ > 0) {
    std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  if (buf_.size() - PaddedText::kPadding - end_ < kChunk / 2) {
    // Doubling stops a chunk past the limit, in one step: enough to see a line pass it.
    const std::size_t least = end_ + kChunk + PaddedText::kPadding;
    std::size_t grown = std::max(buf_.size() * 2, least);
    if (grown - PaddedText::kPadding >= maxLine_)
      grown = std::max(maxLine_ + kChunk + PaddedText::kPadding, least);
    buf_.resize(grown);
  }
  if (beforeWait_) beforeWait_();
  for (;;) {
    const ssize_t got = ::read(fd_, buf_.data() + end_, buf_.size() - PaddedText::kPadding - end_);
    if (got > 0) {
      end_ += static_cast<std::size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error_ = std::error_code(errno, std::generic_category());
    eof_ = true;
    return false;
  }
}

Line LineReader::Next() {
  if (skipping_) {
    // The rest of the line that was reported too long.
    skipping_ = false;
    for (;;) {
      const void* skip = std::memchr(buf_.data() + start_, '\n', end_ - start_);
      if (skip) {
        start_ = static_cast<std::size_t>(static_cast<const char*>(skip) - buf_.data()) + 1;
        break;
      }
      start_ = end_;
      if (!fill()) break;
    }
  }
  std::size_t scanned = start_;
  for (;;) {
    if (error_) return {};
    const void* nl = std::memchr(buf_.data() + scanned, '\n', end_ - scanned);
    if (nl != nullptr || (eof_ && start_ < end_)) {
      const std::size_t stop =
          nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - buf_.data()) : end_;
      std::string_view text(buf_.data() + start_, stop - start_);
      start_ = nl ? stop + 1 : end_;
      // Whether a line is too long depends on its length only, not on how much of the
      // stream the reads happened to bring in with it.
      if (text.size() > maxLine_) return Line{{}, ++number_, true, true};
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
      return Line{text, ++number_, false, true};
    }
    if (eof_) return {};
    if (end_ - start_ > maxLine_) {
      // Too long to hold: reported now, before the rest of it is read (it may never end).
      start_ = end_;
      skipping_ = true;
      return Line{{}, ++number_, true, true};
    }
    scanned = end_;
    const std::size_t before = start_;
    fill();
    // fill() moved the unread bytes to the front.
    scanned -= before;
  }
}

}  // namespace tavlo
