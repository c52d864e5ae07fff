/*
 * Turns a message and a place in some text into a ReadError with a drawn picture. ReadErrorAt
 * works out line and column from a byte offset and hands over to ReadErrorInLine, then adds the
 * offset and length that the latter does not set.
 */
#include "tavlo/read_error.hpp"

#include <algorithm>

#include "tavlo/picture.hpp"

namespace tavlo {

ReadError ReadErrorInLine(std::string_view lineText, std::size_t line, std::size_t column,
                          std::string message) {
  ReadError err;
  err.line = line;
  err.column = column;
  if (!lineText.empty() && lineText.back() == '\r') lineText.remove_suffix(1);
  // Columns count from 1. Column 0 is drawn as the first, and one past the end is drawn after the
  // last byte, though the header keeps the number given.
  const std::size_t at = std::min(column > 0 ? column - 1 : 0, lineText.size());
  err.picture =
      DrawPicture(message + " at line " + std::to_string(line) + " col " + std::to_string(column),
                  lineText, at, 1);
  err.message = std::move(message);
  return err;
}

ReadError ReadErrorAt(std::string_view text, std::size_t offset, std::string message) {
  offset = std::min(offset, text.size());
  const std::size_t lineStart = [&] {
    // At offset 0 the search can still match a newline at 0, which is not before the offset; `nl
    // >= offset` rejects it.
    const std::size_t nl = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    return nl == std::string_view::npos || nl >= offset ? 0 : nl + 1;
  }();
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + lineStart, '\n'));
  std::size_t lineEnd = text.find('\n', offset);
  if (lineEnd == std::string_view::npos) lineEnd = text.size();
  ReadError err = ReadErrorInLine(text.substr(lineStart, lineEnd - lineStart), line,
                                  offset - lineStart + 1, std::move(message));
  err.offset = offset;
  err.length = 1;
  return err;
}

ReadError ReadErrorWithoutPosition(std::string message) {
  ReadError err;
  // The picture copies the message before the next line moves it away.
  err.picture = message;
  err.message = std::move(message);
  return err;
}

}  // namespace tavlo
