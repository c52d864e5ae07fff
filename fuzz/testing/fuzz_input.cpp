/*
 * Cuts texts off the front until only the last is left to fill; the results are views, so the
 * caller's bytes must outlive them.
 */
#include "fuzz/testing/fuzz_input.hpp"

namespace tavlo::fuzzing {

std::vector<std::string_view> SplitInput(std::string_view bytes, std::size_t count) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    const std::size_t nul = bytes.find('\0');
    if (nul == std::string_view::npos) break;
    parts.push_back(bytes.substr(0, nul));
    bytes.remove_prefix(nul + 1);
  }
  parts.push_back(bytes);
  while (parts.size() < count) parts.emplace_back();
  return parts;
}

}  // namespace tavlo::fuzzing
