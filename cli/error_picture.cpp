/*
 * Turns an error position into a header with 1-based line and column, then has DrawPicture draw
 * the text below it. DrawPicture gets byte positions, so expression errors, which count code
 * points, are converted first.
 */
#include "cli/error_picture.hpp"

#include <algorithm>

#include "value/utf8.hpp"

namespace tavlo::cli {

namespace {

// The byte offset of the code point `count` code points into `s` (or its end).
std::size_t byteOfRune(std::string_view s, std::size_t count) {
  std::size_t pos = 0, width = 0;
  for (std::size_t i = 0; i < count && pos < s.size(); ++i, pos += width) DecodeRune(s, pos, width);
  return pos;
}

}  // namespace

std::string NotationPicture(const tavlo::Error& err) {
  std::string_view source = err.Source();
  std::size_t offset = std::min(err.Offset(), source.size());
  if (err.WrappedInBraces() && source.size() >= 2) {
    // Without the opening brace every position moves back by one; 0 stays 0, and an offset on the
    // closing brace becomes the end of the text.
    source = source.substr(1, source.size() - 2);
    offset = std::min(offset > 0 ? offset - 1 : 0, source.size());
  }
  // When no line feed precedes the error, rfind gives npos and adding 1 wraps to 0. Offset 0 needs
  // its own case because offset - 1 would wrap and search the whole text.
  const std::size_t lineStart = offset == 0 ? 0 : source.rfind('\n', offset - 1) + 1;
  const std::size_t lineNo = 1 + std::count(source.begin(), source.begin() + offset, '\n');
  const std::string header = err.Message() + " at line " + std::to_string(lineNo) + " col " +
                             std::to_string(offset - lineStart + 1);
  return DrawPicture(header, source, offset, err.Length());
}

std::string ExpressionPicture(const kesso::Error& err, std::string_view expr) {
  // In `größe + ` code point 8 is byte 10, as ö and ß take two bytes each, yet the header says col
  // 9.
  const std::size_t offset = byteOfRune(expr, err.Offset());
  const std::size_t end = byteOfRune(expr, std::size_t(err.Offset()) + err.Length());
  const std::size_t lineStart = offset == 0 ? 0 : expr.rfind('\n', offset - 1) + 1;
  const std::size_t lineNo = 1 + std::count(expr.begin(), expr.begin() + offset, '\n');
  const std::size_t column = RuneCount(expr.substr(lineStart, offset - lineStart));
  const std::string header =
      err.Message() + " at line " + std::to_string(lineNo) + " col " + std::to_string(column + 1);
  return DrawPicture(header, expr, offset, end - offset);
}

}  // namespace tavlo::cli
