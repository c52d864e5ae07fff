// Error pictures as the program shows them to people: the message line(s), the error line
// with up to three lines before it, and a marker line of full stops and carets under the
// span. Unlike the libraries' own pictures, columns are display columns (wide characters
// take two, combining marks none, tabs run to the next multiple of eight), controls show as
// visible symbols, and a long line is cut to a window around the error with `…` marking
// each cut, so a one-line document of megabytes prints a picture of one screen width.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kesso/error.hpp"
#include "tavlo/error.hpp"

namespace tavlo::cli {

// The widest source line a picture shows, cut marks included.
inline constexpr std::size_t kPictureColumns = 120;

// `header`, then the picture of the span of `length` bytes at byte `offset` of `source`.
std::string DrawPicture(std::string_view header, std::string_view source, std::size_t offset,
                        std::size_t length);

// A notation error: "MESSAGE at line L col C" (bytes, as the library counts them), then the
// picture. When object detection wrapped the text in braces, the text shows as it was given
// and lines and columns count from its start.
std::string NotationPicture(const tavlo::Error& err);

// An expression error: "MESSAGE at offset N" and "MESSAGE at line L col C" (code points, as
// the expression language counts them), then the picture of `expr`.
std::string ExpressionPicture(const kesso::Error& err, std::string_view expr);

}  // namespace tavlo::cli
