// Stopping a fuzz target with the facts of a failed comparison, so the finding can be replayed
// and understood from the log alone.
#pragma once

#include <string_view>

#include "value/value.hpp"

namespace tavlo::fuzzing {

// When `ok` is false: prints `what`, the input (escaped) and abort()s.
void Require(bool ok, std::string_view what, std::string_view input);
// The same, with two values that were expected to agree.
void RequireSame(bool ok, std::string_view what, std::string_view input, const Value& expected,
                 const Value& actual);
// Kind and printed form, for messages; containers that hold themselves print safely.
std::string Show(const Value& v);

}  // namespace tavlo::fuzzing
