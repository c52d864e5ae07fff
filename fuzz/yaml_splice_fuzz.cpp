// Splicing edits into YAML text against the tree route (fuzz/testing/yaml_splice_check.hpp):
// generated documents in the layouts people write, generated operations on their paths.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/testing/yaml_splice_check.hpp"

using namespace std::string_literals;

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = {
    "\x05\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c"s,
    "\x10\x20\x30\x40\x50\x60\x70\x80\x90\xa0\xb0\xc0\xd0\xe0\xf0"s,
    "\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\xf7\xf6\xf5\xf4\xf3\xf2\xf1\xf0"s,
    std::string(40, '\x03'),
    std::string(40, '\x07'),
    std::string(64, '\x11'),
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavlo::fuzzing::CheckYAMLSplice(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
