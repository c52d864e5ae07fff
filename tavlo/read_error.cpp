/*
 * Turns a byte offset, or a known line and column, into an error whose picture shows the line
 * above a caret. ReadErrorAt finds the line and passes it to ReadErrorInLine, which cuts the
 * window and leaves offset and length at 0.
 */
#include "tavlo/read_error.hpp"

#include <algorithm>

namespace tavlo {

namespace {

// Bytes of a long line shown on each side of the column.
constexpr std::size_t kPictureContext = 60;

}  // namespace

ReadError ReadErrorInLine(std::string_view lineText, std::size_t line, std::size_t column,
                          std::string message) {
  ReadError err;
  err.line = line;
  err.column = column;
  err.picture = message + " at line " + std::to_string(line) + " col " + std::to_string(column);
  // Moved only now, because the picture above still reads message.
  err.message = std::move(message);
  std::size_t at = std::min(column > 0 ? column - 1 : 0, lineText.size());
  std::string_view shown = lineText;
  // Column 101 of a 200-byte line gives at = 100: the first 40 bytes go, at becomes 60, and 120
  // bytes stay.
  if (at > kPictureContext) {
    shown.remove_prefix(at - kPictureContext);
    at = kPictureContext;
  }
  if (shown.size() > at + kPictureContext) shown = shown.substr(0, at + kPictureContext);
  if (!shown.empty() && shown.back() == '\r') shown.remove_suffix(1);
  err.picture.push_back('\n');
  err.picture += shown;
  err.picture.push_back('\n');
  err.picture.append(at, '.');
  err.picture.push_back('^');
  return err;
}

ReadError ReadErrorAt(std::string_view text, std::size_t offset, std::string message) {
  offset = std::min(offset, text.size());
  const std::size_t lineStart = [&] {
    const std::size_t nl = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    return nl == std::string_view::npos || nl >= offset ? 0 : nl + 1;
  }();
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + lineStart, '\n'));
  std::size_t lineEnd = text.find('\n', offset);
  if (lineEnd == std::string_view::npos) lineEnd = text.size();
  return ReadErrorInLine(text.substr(lineStart, lineEnd - lineStart), line, offset - lineStart + 1,
                         std::move(message));
}

ReadError ReadErrorWithoutPosition(std::string message) {
  ReadError err;
  err.picture = message;
  err.message = std::move(message);
  return err;
}

}  // namespace tavlo
