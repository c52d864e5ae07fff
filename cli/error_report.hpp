// Error messages on standard error: the error picture of notation and expression errors,
// with the marked span in color when standard error is a terminal and NO_COLOR is unset.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tavlo::cli {

class ErrorReport {
 public:
  // `color` decides whether spans are marked with terminal colors.
  ErrorReport(std::FILE* stream, bool color) : stream_(stream), color_(color) {}
  // Color when `stream` is a terminal and NO_COLOR is not set.
  static bool ColorWanted(std::FILE* stream);

  // A picture as errors print it: message line(s), source lines, and a last line of full
  // stops followed by carets under the span.
  void picture(std::string_view pretty) const;
  // A one-line message, prefixed with the program name.
  void message(std::string_view text) const;
  // A plain line as it is (trace messages).
  void line(std::string_view text) const;

 private:
  std::FILE* stream_;
  bool color_;
};

// Marks the span that the marker line points at (by display column), in the line above it,
// and the carets themselves, with ANSI colors. Text without a marker line comes back
// unchanged.
std::string ColorPicture(std::string_view pretty);

}  // namespace tavlo::cli
