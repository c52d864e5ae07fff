// The error of the strict readers (JSON, JSON lines, YAML): a message positioned by line and
// column in the text that was read, with a picture of the error's line.
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavlo {

// Empty on success; test with `if (err)`.
struct ReadError {
  std::string message;
  // The byte offset in the text that was read and the length of the span the error points
  // at; both 0 when the error has no position, or only a line and a column (see line).
  std::size_t offset = 0;
  std::size_t length = 0;
  std::size_t line = 0;    // 1-based; 0 when the error has no position
  std::size_t column = 0;  // 1-based byte column in its line
  // "MESSAGE at line L col C", the error's line and a marker line of full stops and a caret
  // under the column, placed by display width (see internal/picture.hpp); just the message
  // when the error has no position.
  std::string picture;

  explicit operator bool() const noexcept { return !message.empty(); }
};

// The error `message` at byte `offset` of `text` (a span of one byte), with its line, column
// and picture. A long
// line is cut to a window around the column, with `…` marking the cuts.
[[nodiscard]] ReadError ReadErrorAt(std::string_view text, std::size_t offset, std::string message);
// The same with the line and column already known and `lineText` the error's line.
[[nodiscard]] ReadError ReadErrorInLine(std::string_view lineText, std::size_t line,
                                        std::size_t column, std::string message);
// An error without a position.
[[nodiscard]] ReadError ReadErrorWithoutPosition(std::string message);

}  // namespace tavlo
