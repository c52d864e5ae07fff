// The YAML splice on generated documents and edits, as the fuzz target checks them (see
// fuzz/testing/yaml_splice_check.hpp): a bounded round of pseudo-random inputs of every
// length, so that every build runs the comparison with the tree route.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fuzz/testing/yaml_splice_check.hpp"

namespace tavlo::detail {
namespace {

TEST(YAMLSplice, GeneratedEditsReadBackAsTheTreeRouteGives) {
  std::mt19937 random(21);
  for (int round = 0; round < 4000; ++round) {
    std::string bytes(random() % 300, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    fuzzing::CheckYAMLSplice(bytes);
  }
}

}  // namespace
}  // namespace tavlo::detail
