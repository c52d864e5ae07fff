// A shortcut for notation text applied to nothing: the value is built while the text is
// read, with no recorded operations and no walk from the top for each leaf.
#pragma once

#include <optional>
#include <string_view>

#include "tavlo/document.hpp"
#include "value/value.hpp"

namespace tavlo::detail {

// The value that parsing `input` with `options` and applying it to nothing gives, for the
// common forms of the notation: objects, lists, names and dotted names that stay text keys,
// quoted names, bare, quoted and escaped values, Base64, comments and object detection.
// Returns nothing, without any effect, for anything else (an error anywhere, invalid UTF-8,
// a name with an index, escape, comment or key that coerces, a swap, a deletion, a file,
// nesting near the limit, a trace logger), so the caller takes the recorded route.
std::optional<Value> BuildNotation(std::string_view input, const ParseOptions& options);

}  // namespace tavlo::detail
