// JSON with comments, as editor settings and compiler configurations are written: `//` and
// `/* */` comments and a comma after the last entry of an object or array. Blanking them to
// spaces leaves strict JSON in which every byte stands where it stood, so a strict reader's
// positions and a span tree hold for the text with comments too.
#pragma once

#include <string>
#include <string_view>

namespace tavlo::detail {

struct BlankedJSONC {
  // Both empty unless `changed`: the text is then strict JSON as it is.
  std::string withoutComments;  // every comment byte a space, line ends kept
  std::string strict;           // and the trailing commas blanked too
  bool changed = false;         // the text held a comment or a trailing comma
};

// A comment that does not end (`/*` without `*/`) is left as it is: the strict reader then
// reports it where it starts.
BlankedJSONC BlankJSONC(std::string_view text);

}  // namespace tavlo::detail
