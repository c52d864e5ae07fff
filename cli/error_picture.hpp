// Error pictures as the program shows them to people (see tavlo/errors/internal/picture.hpp):
// unlike the pictures of Error::Pretty() and kesso::Error::Pretty(), columns are display
// columns, controls show as visible symbols and long lines are cut to a window.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kesso/error.hpp"
#include "tavlo/error.hpp"
#include "tavlo/errors/internal/picture.hpp"

namespace tavlo::cli {

using detail::DrawPicture;
using detail::kPictureColumns;

// A notation error: "MESSAGE at line L col C" (bytes, as the library counts them), then the
// picture. When object detection wrapped the text in braces, the text shows as it was given
// and lines and columns count from its start.
std::string NotationPicture(const tavlo::Error& err);

// An expression error: "MESSAGE at offset N" and "MESSAGE at line L col C" (code points, as
// the expression language counts them), then the picture of `expr`.
std::string ExpressionPicture(const kesso::Error& err, std::string_view expr);

}  // namespace tavlo::cli
