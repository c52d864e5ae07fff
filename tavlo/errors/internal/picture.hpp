// Error pictures for people: the message line(s), the error line with up to three lines
// before it, and a marker line of full stops and carets under the span. Columns are display
// columns (wide characters take two, combining marks none, tabs run to the next multiple of
// eight), controls show as visible symbols, and a long line is cut to a window around the
// error with `…` marking each cut, so a one-line document of megabytes gives a picture of
// one screen width.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavlo::detail {

// The widest source line a picture shows, cut marks included.
inline constexpr std::size_t kPictureColumns = 120;

// `header`, then the picture of the span of `length` bytes at byte `offset` of `source`.
std::string DrawPicture(std::string_view header, std::string_view source, std::size_t offset,
                        std::size_t length);

}  // namespace tavlo::detail
