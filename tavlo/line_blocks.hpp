// Reading a stream in blocks of whole lines, for readers that hand the lines of one block to
// another thread: each block owns its bytes. The lines a block holds, split by ForEachLine,
// are exactly the lines LineReader gives for the same stream, with the same numbers, line
// endings and too-long lines.
//
//   tavlo::LineBlockReader blocks(fd, kStreamBlockBytes, kMaxStreamLineBytes);
//   tavlo::LineBlock block;
//   while (blocks.Next(block)) {
//     tavlo::ForEachLine(block, kMaxStreamLineBytes, [](std::string_view text, bool tooLong) {});
//   }
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace tavlo {

struct LineBlock {
  // The block's text is bytes[0, size): whole lines, each ending in a line feed but perhaps
  // the last line of the stream. At least PaddedText::kPadding readable bytes follow it.
  std::string bytes;
  std::size_t size = 0;
  // The block is one line that was longer than the limit; its bytes were skipped.
  bool tooLong = false;

  std::string_view text() const noexcept { return {bytes.data(), size}; }
};

class LineBlockReader {
 public:
  // Reads `fd` (which stays open) in blocks of about `blockBytes`; a line longer than
  // `maxLine` becomes a block of its own marked tooLong, given as soon as the line passes
  // the limit (the next call skips the rest of it). When `cancelFd` is given, a read
  // that would wait ends the stream as soon as `cancelFd` becomes readable.
  LineBlockReader(int fd, std::size_t blockBytes, std::size_t maxLine, int cancelFd = -1);

  // The next block; false at the end of the stream, on a read error or when cancelled.
  [[nodiscard]] bool Next(LineBlock& block);
  // The read failure that ended the stream, if any.
  const std::error_code& error() const noexcept { return error_; }

 private:
  // Reads more bytes after end_ (at least one, unless the stream ends); false at the end of
  // the stream, on an error or when cancelled.
  bool fill();
  // Whether a read would not wait; false on an error or a cancel.
  bool waitReadable(bool wait);

  int fd_;
  int cancelFd_;
  std::size_t blockBytes_;
  std::size_t maxLine_;
  std::string buf_;  // bytes [0, end_) not yet handed out, then room and padding
  std::size_t end_ = 0;
  std::size_t scanned_ = 0;  // bytes [0, scanned_) hold no line feed
  bool eof_ = false;
  bool skipping_ = false;  // the bytes up to the next line feed belong to a line too long
  bool cancelled_ = false;
  std::error_code error_;
};

// Calls `line(text, tooLong)` for each line of `block` as LineReader gives it: without its
// line feed and the carriage return before it, and with empty text and tooLong set for a
// line of more than `maxLine` bytes.
template <class LineFn>
void ForEachLine(const LineBlock& block, std::size_t maxLine, LineFn&& line) {
  if (block.tooLong) {
    line(std::string_view(), true);
    return;
  }
  const char* at = block.bytes.data();
  const char* const end = at + block.size;
  while (at < end) {
    const void* nl = std::memchr(at, '\n', std::size_t(end - at));
    const char* stop = nl ? static_cast<const char*>(nl) : end;
    std::string_view text(at, std::size_t(stop - at));
    at = nl ? stop + 1 : end;
    if (text.size() > maxLine) {
      line(std::string_view(), true);
      continue;
    }
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    line(text, false);
  }
}

// How many lines ForEachLine finds in `block`.
std::size_t CountLines(const LineBlock& block);

}  // namespace tavlo
