// JSON laid out as json.dumps lays it out with `indent`: each item and member on a line of
// its own, indented by `unit` once per level, `": "` after each name, empty containers as
// `[]` and `{}`.
#pragma once

#include <string>
#include <string_view>

namespace tavlo::python {

// `compact` is JSON without white space (as the compact writer gives it).
std::string IndentJSON(std::string_view compact, std::string_view unit);

}  // namespace tavlo::python
