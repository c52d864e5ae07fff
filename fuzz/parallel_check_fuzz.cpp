// The parallel whole-text check against the sequential structural walk on any text: the
// first byte chooses the threads (mostly one, which cuts the text all the same and runs
// fastest), the next two the piece and chunk sizes, the rest is the text; the check also runs on a
// document generated from a hash of the input, since spliced text is rarely JSON. The verdicts must
// agree, and a true verdict's pieces must start right after a ','.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/testing/check.hpp"
#include "tavlo/json/internal/parallel_check.hpp"
#include "tavlo/json/internal/structural_walk.hpp"
#include "tavlo/testing/json_documents.hpp"
#include "tavlo/testing/json_tokens.hpp"

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds =
    tavlo::testing::WithJSONTokens({"\x03\x05\x07", "\x04\x01\x01"});

namespace {

void compare(std::string_view text, std::size_t threads, std::size_t pieceBytes,
             std::size_t chunkBytes, std::string_view input) {
  const tavlo::PaddedText padded(text);
  for (const bool floats : {false, true}) {
    tavlo::ParseOptions options;
    options.ForceFloat64Numbers = floats;
    tavlo::detail::StructuralWalk walk(options, std::size_t{256} << 10);
    const bool expected = walk.start(padded) && walk.skip(0) && walk.atEnd();
    tavlo::detail::ParallelCheck check(padded, options, threads, {pieceBytes, chunkBytes});
    const bool verdict = check.Wait();
    tavlo::fuzzing::Require(verdict == expected,
                            expected ? "the parallel check rejects a text the walk takes"
                                     : "the parallel check takes a text the walk rejects",
                            input);
    if (!verdict) continue;
    for (std::size_t i = 1; i < check.Pieces().size(); ++i)
      tavlo::fuzzing::Require(text[check.Pieces()[i].offset - 1] == ',',
                              "a piece starts elsewhere than after a ','", input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto at = [&](std::size_t i) -> std::size_t {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : 0;
  };
  const std::size_t threads = at(0) % 8 == 7 ? 2 + at(0) / 8 % 4 : 1;
  const std::size_t pieceBytes = 1 + at(1) % 97;
  const std::size_t chunkBytes = at(2) % 4 == 0 ? std::size_t{256} << 10 : 1 + at(2) % 67;
  compare(input.substr(std::min<std::size_t>(3, input.size())), threads, pieceBytes, chunkBytes,
          input);
  compare(tavlo::testing::JSONDocuments::ForBytes(input), threads, pieceBytes, chunkBytes, input);
  return 0;
}
