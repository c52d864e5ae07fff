#include "cli/error_report.hpp"

#include <unistd.h>

#include <cstdlib>

namespace tavlo::cli {

namespace {
constexpr std::string_view kSpanColor = "\x1b[1;31m";  // bold red
constexpr std::string_view kReset = "\x1b[0m";
}  // namespace

bool ErrorReport::ColorWanted(std::FILE* stream) {
  const char* noColor = std::getenv("NO_COLOR");
  return ::isatty(fileno(stream)) == 1 && (noColor == nullptr || *noColor == '\0');
}

std::string ColorPicture(std::string_view pretty) {
  const std::size_t markerStart = pretty.rfind('\n');
  if (markerStart == pretty.npos || markerStart == 0) return std::string(pretty);
  const std::string_view marker = pretty.substr(markerStart + 1);
  const std::size_t dots = marker.find_first_not_of('.');
  if (dots == marker.npos || marker.find_first_not_of('^', dots) != marker.npos)
    return std::string(pretty);
  const std::size_t carets = marker.size() - dots;
  const std::size_t lineStart = pretty.rfind('\n', markerStart - 1);
  const std::size_t from = lineStart == pretty.npos ? 0 : lineStart + 1;
  const std::string_view errorLine = pretty.substr(from, markerStart - from);

  std::string out(pretty.substr(0, from));
  if (dots <= errorLine.size()) {
    const std::string_view span = errorLine.substr(dots, carets);
    out += errorLine.substr(0, dots);
    out += kSpanColor;
    out += span;
    out += kReset;
    out += errorLine.substr(dots + span.size());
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
