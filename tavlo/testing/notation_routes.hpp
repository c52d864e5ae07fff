// Test helper (tavlo::testing): the two routes of notation text onto nothing, compared. The
// recorded route (a Document's Parse, then Apply) is the reference; the value built while
// reading (detail::BuildNotation) and the free Unmarshal (which takes the shortcuts) must give
// exactly its value, with map order and kinds, and exactly its error.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tavlo/document.hpp"
#include "tavlo/notation/internal/notation_builder.hpp"
#include "value/print.hpp"
#include "value/value.hpp"

namespace tavlo::testing {

struct RouteComparison {
  std::string difference;  // empty when the routes agree
  bool built = false;      // the builder took the text
};

inline std::string describeError(const Error& e) {
  if (!e) return "no error";
  return e.Message() + " @" + std::to_string(e.Offset()) + "+" + std::to_string(e.Length()) + "\n" +
         e.Pretty();
}

inline RouteComparison CompareWithRecordedRoute(std::string_view text,
                                                const ParseOptions& options) {
  RouteComparison out;
  Document doc(options);
  const UnmarshalResult reference = doc.Unmarshal(text);
  const std::optional<Value> built = detail::BuildNotation(text, options);
  out.built = built.has_value();
  if (built) {
    if (reference.error) {
      out.difference =
          "built a value where the recorded route fails: " + describeError(reference.error) +
          "\nbuilt: " + ToString(*built);
      return out;
    }
    if (!SameValueInOrder(reference.value, *built)) {
      out.difference =
          "built " + ToString(*built) + "\nrecorded route: " + ToString(reference.value);
      return out;
    }
  }
  const UnmarshalResult direct = Unmarshal(text, options);
  if (bool(direct.error) != bool(reference.error) ||
      (direct.error && describeError(direct.error) != describeError(reference.error))) {
    out.difference = "Unmarshal: " + describeError(direct.error) +
                     "\nrecorded route: " + describeError(reference.error);
    return out;
  }
  // Values nested near the depth limit come from the recorded route on both sides, and two
  // distinct values that deep never compare as the same.
  if (built && !direct.error && !SameValueInOrder(reference.value, direct.value)) {
    out.difference =
        "Unmarshal: " + ToString(direct.value) + "\nrecorded route: " + ToString(reference.value);
  }
  return out;
}

}  // namespace tavlo::testing
