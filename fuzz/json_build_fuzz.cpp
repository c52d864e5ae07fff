// The builders of the JSON shortcut against the general path: the On-Demand build and the
// structural walk (whole chunks and small ones, on the heap or in an arena). Any builder
// that takes a text must give, in the same order, the value that parsing the text as
// notation and applying it gives, and the walk's value must also be the strict JSON reader's
// (which builds large texts over the walk); the input is the text, and also picks a document
// generated from its hash, since spliced text is rarely JSON.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavlo/document.hpp"
#include "tavlo/json/internal/plain_json.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/testing/json_documents.hpp"
#include "tavlo/testing/json_tokens.hpp"

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = tavlo::testing::JSONTokens();

namespace {

constexpr std::size_t kNoArena = std::numeric_limits<std::size_t>::max();

void compare(std::string_view text, std::size_t salt) {
  const tavlo::PaddedText padded(text);
  for (bool floats : {false, true}) {
    tavlo::ParseOptions options;
    options.ForceFloat64Numbers = floats;
    // The general path runs only for texts a builder takes: most spliced inputs are not JSON.
    std::optional<tavlo::UnmarshalResult> general;
    const auto check = [&](const std::optional<tavlo::Value>& built) {
      if (!built) return;
      if (!general) general = tavlo::Document(options).Unmarshal(text);
      if (general->error || !tavlo::SameValueInOrder(general->value, *built)) std::abort();
    };
    // One input in four builds in an arena: each arena costs a fresh region.
    const std::size_t arenaFrom = salt % 4 == 0 ? 0 : kNoArena;
    check(tavlo::detail::BuildPlainJSON(tavlo::detail::paddedView(padded), options, arenaFrom));
    const std::optional<tavlo::Value> walked =
        tavlo::detail::BuildWalkedJSON(padded, options, arenaFrom);
    check(walked);
    // Strict JSON reading of a large text takes the walk's value where the walk takes it.
    if (walked) {
      const tavlo::JSONReadResult strict = tavlo::JSONReader({floats}).ReadPadded(padded.view());
      if (strict.error || !tavlo::SameValueInOrder(strict.value, *walked)) std::abort();
    }
    check(tavlo::detail::BuildWalkedJSON(padded, options, arenaFrom, 1 + salt / 4 % 61));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t hash = std::hash<std::string_view>{}(input);
  compare(input, hash);
  compare(tavlo::testing::JSONDocuments::ForBytes(input), hash >> 8);
  return 0;
}
