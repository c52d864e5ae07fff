// Tests: every combination of the interpreter's switches, for runs that must agree in each.
#pragma once

#include <vector>

#include "kesso/options.hpp"

namespace kesso::testing {

inline const std::vector<InterpreterOptions>& AllOptionModes() {
  static const std::vector<InterpreterOptions> modes = {
      {}, {StrictMode}, {UnquotedStrings}, {StrictMode, UnquotedStrings}};
  return modes;
}

}  // namespace kesso::testing
