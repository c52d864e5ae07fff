// The strict JSON reader (simdjson) against the plain syntax checker: whatever the bytes,
// both accept or both refuse, a refusal has a position, and an accepted document reads the
// same when read again by a reused reader.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tavlo/json/internal/json_syntax.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/testing/json_tokens.hpp"
#include "value/limits.hpp"

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = tavlo::testing::JSONTokens();

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static tavlo::JSONReader reader;
  const tavlo::JSONReadResult first = reader.Read(text);
  const std::string_view body = text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
  const bool valid = !tavlo::FindJSONSyntaxError(body, tavlo::kMaxNestingDepth).has_value();
  if (valid == bool(first.error)) std::abort();
  if (first.error && first.error.line == 0) std::abort();
  if (!first.error) {
    const tavlo::JSONReadResult again = reader.Read(text);
    if (again.error || !tavlo::SameValue(first.value, again.value)) std::abort();
  }
  return 0;
}
