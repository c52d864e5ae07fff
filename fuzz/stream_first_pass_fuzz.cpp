// The streamed conversion's first pass on pieces of a text against the same pass on one
// thread: the first byte chooses the threads (mostly one, which cuts the text all the same
// and runs fastest) and whether every number is a Float, the next two the piece and chunk
// sizes and how often a split point is recorded, the rest is the text; the passes also run
// on a document made to break a cut, generated from a hash of the input, since spliced text
// is rarely JSON. They must take the same texts and, for JSON and CBOR, record the same
// split points and container counts (see FirstPassDifference). A text the pass takes has no
// error for the error positioning, the other consumer of the same text walk.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/testing/check.hpp"
#include "tavlo/json/internal/json_syntax.hpp"
#include "tavlo/testing/cut_documents.hpp"
#include "tavlo/testing/first_pass_compare.hpp"
#include "tavlo/testing/json_tokens.hpp"
#include "value/limits.hpp"

extern const std::vector<std::string> kFuzzSeeds;
// Number texts at the edges of what the stream takes itself (64 bytes, three exponent
// digits), beside the JSON tokens.
const std::vector<std::string> kFuzzSeeds = tavlo::testing::WithJSONTokens(
    {"\x03\x05\x07", "\x87\x01\x01", "1.5e-0005", "1.5e100", "123456789012345678901.5",
     "1.23456789012345678901234567890123456789012345678901234567890123"});

namespace {

void compare(std::string_view text, const tavlo::ParseOptions& options, std::size_t threads,
             std::size_t pieceBytes, std::size_t chunkBytes, std::size_t splitEvery,
             std::string_view input) {
  for (const tavlo::StreamFormat format : {tavlo::StreamFormat::JSON, tavlo::StreamFormat::CBOR}) {
    const std::string difference = tavlo::testing::FirstPassDifference(
        text, options, {format, tavlo::JSONLayout::Compact, tavlo::KeyOrder::Entered}, threads,
        pieceBytes, chunkBytes, splitEvery);
    tavlo::fuzzing::Require(difference.empty(), "the first pass on pieces: " + difference, input);
  }
  // The one-thread pass and the error positioning are the same text walk with other rules:
  // a text the pass takes has no syntax error.
  const tavlo::detail::FirstPass pass = tavlo::detail::FirstPassOnOneThread(
      tavlo::PaddedText(text), options, tavlo::StreamOutput{}, splitEvery);
  tavlo::fuzzing::Require(!pass.taken || !tavlo::FindJSONSyntaxError(text, tavlo::kMaxNestingDepth),
                          "the first pass takes a text with a syntax error", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto at = [&](std::size_t i) -> std::size_t {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : 0;
  };
  tavlo::ParseOptions options;
  options.ForceFloat64Numbers = (at(0) & 0x80) != 0;
  const std::size_t threads = at(0) % 8 == 7 ? 2 + at(0) / 8 % 4 : 1;
  const std::size_t pieceBytes = 1 + at(1) % 97;
  const std::size_t chunkBytes = at(2) % 4 == 0 ? std::size_t{256} << 10 : 1 + at(2) % 67;
  const std::size_t splitEvery = at(2) % 2 == 0 ? 1 : 1 + at(1) % 113;
  compare(input.substr(std::min<std::size_t>(3, input.size())), options, threads, pieceBytes,
          chunkBytes, splitEvery, input);
  tavlo::testing::CutDocuments documents(std::hash<std::string_view>{}(input));
  compare(documents.document(), options, threads, pieceBytes, chunkBytes, splitEvery, input);
  return 0;
}
