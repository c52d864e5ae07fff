/*
 * Writes messages to a stream, flushing after each, and colors the marked span of error pictures.
 * ColorPicture works on the finished text: it reads the span's display columns back from the last
 * line's stops and carets, then maps them to bytes in the line above.
 */
#include "cli/error_report.hpp"

#include <unistd.h>
#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "value/utf8.hpp"

namespace tavlo::cli {

namespace {
constexpr std::string_view kSpanColor = "\x1b[1;31m";  // bold red
constexpr std::string_view kReset = "\x1b[0m";

// The byte where display column `column` of a picture line starts (or the line's end).
std::size_t byteAtColumn(std::string_view line, std::size_t column) {
  std::size_t col = 0, pos = 0, width = 0;
  for (; pos < line.size(); pos += width) {
    const std::int32_t r = DecodeRune(line, pos, width);
    const int w = utf8proc_charwidth(r);
    // Zero-width characters never match, so a combining mark stays with the character before it. A
    // column inside a wide character gives the next one: column 1 of `日x` is the byte of x.
    if (w > 0 && col >= column) return pos;
    col += static_cast<std::size_t>(std::max(0, w));
  }
  return pos;
}
}  // namespace

bool ErrorReport::ColorWanted(std::FILE* stream) {
  const char* noColor = std::getenv("NO_COLOR");
  return ::isatty(fileno(stream)) == 1 && (noColor == nullptr || *noColor == '\0');
}

std::string ColorPicture(std::string_view pretty) {
  const std::size_t markerStart = pretty.rfind('\n');
  // Leaving here when the only line feed is at 0 also keeps markerStart - 1 below from wrapping.
  if (markerStart == pretty.npos || markerStart == 0) return std::string(pretty);
  const std::string_view marker = pretty.substr(markerStart + 1);
  const std::size_t dots = marker.find_first_not_of('.');
  // A marker line is zero or more stops, then at least one caret and nothing else. An empty last
  // line or one of stops alone fails this test.
  if (dots == marker.npos || marker.find_first_not_of('^', dots) != marker.npos)
    return std::string(pretty);
  const std::size_t carets = marker.size() - dots;
  const std::size_t lineStart = pretty.rfind('\n', markerStart - 1);
  const std::size_t from = lineStart == pretty.npos ? 0 : lineStart + 1;
  const std::string_view errorLine = pretty.substr(from, markerStart - from);

  std::string out(pretty.substr(0, from));
  const std::size_t spanStart = byteAtColumn(errorLine, dots);
  const std::size_t spanEnd = byteAtColumn(errorLine, dots + carets);
  // When the error is at the end of the line there is no character to color, so only the carets
  // get it.
  if (spanStart < errorLine.size()) {
    out += errorLine.substr(0, spanStart);
    out += kSpanColor;
    out += errorLine.substr(spanStart, spanEnd - spanStart);
    out += kReset;
    out += errorLine.substr(spanEnd);
  } else {
    out += errorLine;
  }
  out.push_back('\n');
  out += marker.substr(0, dots);
  out += kSpanColor;
  out += marker.substr(dots);
  out += kReset;
  return out;
}

void ErrorReport::picture(std::string_view pretty) const {
  // The string from ColorPicture lives until the end of this full expression, so the view stays
  // valid while line() writes it.
  line(color_ ? std::string_view(ColorPicture(pretty)) : pretty);
}

void ErrorReport::message(std::string_view text) const {
  std::fputs("tavlo: ", stream_);
  line(text);
}

void ErrorReport::line(std::string_view text) const {
  std::fwrite(text.data(), 1, text.size(), stream_);
  std::fputc('\n', stream_);
  std::fflush(stream_);
}

}  // namespace tavlo::cli
