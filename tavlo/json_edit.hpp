// Editing JSON text where it lies, for programs that change a file and keep how it was
// written. JSON with comments (as editor settings are written: `//` and `/* */` comments,
// and a comma after the last entry of an object or array) is blanked to strict JSON in
// which every byte stands where it stood, so a strict reader's positions hold for the text
// with comments too. A spliced edit keeps the bytes of every value, entry and item that did
// not change (number spelling, escapes, white space, comments), and writes the new ones in
// the layout around them (indentation, line ends, one line or one entry a line).
//
//   tavlo::BlankedJSONC blanked = tavlo::BlankJSONC(file);
//   tavlo::PaddedText strict(blanked.changed ? blanked.strict : file);
//   tavlo::JSONReadResult before = tavlo::JSONReader().Read(strict);
//   ... after = before.value, edited ...
//   std::optional<std::string> text = tavlo::SpliceJSONText(
//       strict, file, blanked.changed ? blanked.withoutComments : file, before.value, after);
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tavlo/padded_text.hpp"
#include "value/value.hpp"

namespace tavlo {

struct BlankedJSONC {
  // Both empty unless `changed`: the text is then strict JSON as it is.
  std::string withoutComments;  // every comment byte a space, line ends kept
  std::string strict;           // and the trailing commas blanked too
  bool changed = false;         // the text held a comment or a trailing comma
};

// A comment that does not end (`/*` without `*/`) is left as it is: the strict reader then
// reports it where it starts.
[[nodiscard]] BlankedJSONC BlankJSONC(std::string_view text);

// The JSON text `text`, which the strict reader read from `strict` as `before`, edited to
// hold `after` with its layout kept. For a text with comments, `strict` is BlankJSONC's
// strict form and `plain` its form without comments; for JSON all three are the same text.
// None when the spans cannot be read or a new value cannot be written: the caller then
// writes `after` as a whole.
[[nodiscard]] std::optional<std::string> SpliceJSONText(const PaddedText& strict,
                                                        std::string_view text,
                                                        std::string_view plain, const Value& before,
                                                        const Value& after);

}  // namespace tavlo
