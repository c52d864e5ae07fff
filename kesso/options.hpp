// Switches shared by the interpreter and the type checker.
//
// Public header of the kesso library; kesso/kesso.hpp lists the others.
#pragma once

#include <vector>

namespace kesso {

enum InterpreterOption : int {
  // A missing name or function is an error instead of null, and an error inside a `where`
  // condition aborts the evaluation instead of dropping the item.
  StrictMode = 0,
  // A missing name evaluates to its own text, unless it follows a `.` or is a whole `where`
  // condition.
  UnquotedStrings = 1,
};

using InterpreterOptions = std::vector<InterpreterOption>;

inline bool hasOption(const InterpreterOptions& options, InterpreterOption wanted) noexcept {
  for (InterpreterOption o : options)
    if (o == wanted) return true;
  return false;
}

}  // namespace kesso
