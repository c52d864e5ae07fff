// Editing a JSON text by splicing: the text of `before` becomes a text of `after` in which
// every value, entry and item that did not change keeps its bytes (number spelling, escapes,
// white space, comments of a text with comments), and the new ones follow the layout around
// them (indentation, line ends, one line or one entry a line).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tavlo/edits/internal/span_tree.hpp"
#include "value/value.hpp"

namespace tavlo::detail {

// The JSON text `text`, which the strict reader read from `strict` as `before`, edited to
// hold `after` with its layout kept, over the span tree of `strict`. For a text
// with comments, `strict` is BlankJSONC's strict form and `plain` its form without comments;
// for JSON all three are the same text. None when the spans cannot be read or a new value
// cannot be written: the caller then writes `after` as a whole.
std::optional<std::string> SpliceJSONText(const PaddedText& strict, std::string_view text,
                                          std::string_view plain, const Value& before,
                                          const Value& after);

}  // namespace tavlo::detail
