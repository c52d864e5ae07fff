// Reading a stream one line at a time in bounded memory: the buffer holds the current line
// and one chunk, however long the stream is. Each line is followed in memory by at least
// PaddedText::kPadding readable bytes, so the JSON parser can read it where it lies.
//
//   tavlo::LineReader lines(STDIN_FILENO);
//   while (auto line = lines.Next()) { use(line.text, line.number); }
//   if (lines.error()) ...
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "value/limits.hpp"

namespace tavlo {

struct Line {
  // Without its line feed (and without the carriage return of a CRLF ending). Valid until
  // the next call of Next().
  std::string_view text;
  std::size_t number = 0;  // 1-based
  // The line has more bytes before its line feed than the reader's limit: `text` is empty.
  // It is reported as soon as it passes the limit; the next call skips the rest of it.
  bool tooLong = false;
  bool present = false;

  explicit operator bool() const noexcept { return present; }
};

class LineReader {
 public:
  // Reads `fd` (which stays open). `beforeWait`, when given, runs before each read of the
  // stream, so a caller can write out what it holds before the reader may block.
  explicit LineReader(int fd, std::size_t maxLine = kMaxStreamLineBytes,
                      std::function<void()> beforeWait = {});

  // The next line; an empty result at the end of the stream or on a read error.
  [[nodiscard]] Line Next();
  // The read failure that ended the stream, if any.
  const std::error_code& error() const noexcept { return error_; }

 private:
  // Reads more bytes after end_; false at the end of the stream or on an error.
  bool fill();

  int fd_;
  std::size_t maxLine_;
  std::function<void()> beforeWait_;
  std::string buf_;  // bytes [start_, end_) not yet handed out, then room and padding
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  std::size_t number_ = 0;
  bool eof_ = false;
  bool skipping_ = false;  // the bytes up to the next line feed belong to a line too long
  std::error_code error_;
};

}  // namespace tavlo
