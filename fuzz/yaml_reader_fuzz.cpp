// The YAML reader on any bytes: a value or an error, never a crash, a hang or unbounded
// memory (aliases and nesting are bounded).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tavlo/yaml_reader.hpp"

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = {
    "a: 1\n",
    "- x\n",
    "&a [1]\n",
    "*a",
    "b: *a\n",
    "---\n",
    "...\n",
    "? ",
    ": ",
    "{",
    "[",
    "'",
    "\"",
    "!!binary ",
    "!!str ",
    "~",
    "0x1F",
    "0o17",
    ".inf",
    "2020-01-01T12:00:00Z",
    "#",
    "|\n",
    ">\n",
    "  ",
    "\t",
    "\xff",
    "a: &x {b: *x}\n",
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tavlo::YAMLReadResult r = tavlo::ReadYAML(text);
  (void)r;
  return 0;
}
