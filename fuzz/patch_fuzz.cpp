// Notation patches applied one after another onto the value of a first text: whatever the
// texts, each result is a value or a positioned error; a value never contains itself or
// shares a part between two places (so a change through one path cannot appear at another),
// one document adds at most kMaxListGrowth list items by indexing past the end, and its
// swaps copy at most kMaxSwapCopies values.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/testing/check.hpp"
#include "fuzz/testing/data_model.hpp"
#include "fuzz/testing/fuzz_input.hpp"
#include "tavlo/document.hpp"
#include "value/limits.hpp"

using namespace tavlo;
using namespace tavlo::fuzzing;

using namespace std::string_literals;

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = {
    "a: {c: {d: 1}}\0a ^ a.c"s,
    "a: {c: {d: 1}}, a ^ a.c"s,
    "a: {c: {d: 1}}, a.c ^ a"s,
    "x: [1, [2, 3]]\0x[1] ^ x\0x[1][0]: 9"s,
    "\" sp \": 1\0\" sp \" ^ b"s,
    "\"*\": 1, \"a|b\": 2, \"a,b\": 3\0\"*\" ^ s, \"a|b\" ^ t, \"a,b\" ^ u"s,
    "k0[9]: 1, k1[99]: 2\0k0[5]: x"s,
    "a: [1, 2]\0a[]: 3, a[0] ^ a[1], a[-1]: 0"s,
    "m: {}\0m.x: 1, m.y ^ m.x, m.y.z: 2"s,
    "a",
    "b",
    "c",
    ".",
    "[0]",
    "[]",
    "[-1]",
    "[^0]",
    " ^ ",
    ": ",
    ", ",
    "{",
    "}",
    "[",
    "]",
    "\"",
    "x",
    "1",
    "null",
    "undefined",
    std::string(1, '\0'),
    "[99]",
    "\\.",
    "\\u0020"};

namespace {

void checkShape(const Value& v, std::string_view what, std::string_view input) {
  Require(IsAcyclic(v), std::string(what) + ": the value contains itself", input);
  Require(IsTree(v), std::string(what) + ": a part of the value is shared by two places", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> texts = SplitInput(bytes, 3);
  ParseOptions options;
  options.EnableObjectDetection = true;

  Value value;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0 && texts[i].empty()) continue;
    const std::size_t before = CountItems(value);
    auto [patched, err] = Unmarshal(texts[i], options, value);
    if (err) {
      (void)err.Pretty();
      checkShape(value, "the value a failed patch left", bytes);
      continue;
    }
    checkShape(patched, "after a patch", bytes);
    // Every byte of text makes at most one item; indexing past a list's end and the copies
    // swaps store make more, each within its own bound.
    Require(CountItems(patched) <= before + 2 * texts[i].size() + kMaxListGrowth + kMaxSwapCopies,
            "one patch added more list items than the limit allows", bytes);
    value = std::move(patched);
  }
  return 0;
}
