// Streaming conversion of JSON text against the tree writer of one format (JSON in both
// layouts, YAML or CBOR, chosen when the target is built), in both key orders, on the input
// itself and on a document generated from a hash of it (spliced text is rarely JSON).
// Whenever the stream takes a text it must write exactly what the writer writes, and nothing
// at all when it does not take it. The tree is the notation's, or with
// TAVLO_STREAM_FUZZ_STRICT the strict JSON reader's (then in every format).
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavlo/document.hpp"
#include "tavlo/json/internal/plain_json_stream.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/testing/json_documents.hpp"
#include "tavlo/testing/json_tokens.hpp"
#include "tavlo/testing/stream_forms.hpp"

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = tavlo::testing::JSONTokens();

namespace {

// The format this build of the target compares; one target per format.
#if defined(TAVLO_STREAM_FUZZ_YAML)
constexpr tavlo::StreamFormat kFormat = tavlo::StreamFormat::YAML;
#elif defined(TAVLO_STREAM_FUZZ_CBOR)
constexpr tavlo::StreamFormat kFormat = tavlo::StreamFormat::CBOR;
#else
constexpr tavlo::StreamFormat kFormat = tavlo::StreamFormat::JSON;
#endif

// The stream under test and the tree it follows: null when the reader rejects the text.
#if defined(TAVLO_STREAM_FUZZ_STRICT)
std::optional<tavlo::Value> tree(std::string_view text, const tavlo::ParseOptions& options) {
  tavlo::JSONReadResult read = tavlo::ReadJSON(text, {options.ForceFloat64Numbers});
  if (read.error) return std::nullopt;
  return std::move(read.value);
}
bool stream(std::string_view text, const tavlo::ParseOptions& options,
            const tavlo::StreamOutput& form, tavlo::OutputSink& sink) {
  return tavlo::StreamStrictJSON(tavlo::PaddedText(text), {options.ForceFloat64Numbers}, form,
                                 sink);
}
const std::vector<tavlo::StreamOutput> kForms = tavlo::testing::StreamForms();
#else
std::optional<tavlo::Value> tree(std::string_view text, const tavlo::ParseOptions& options) {
  tavlo::UnmarshalResult parsed = tavlo::Unmarshal(text, options);
  if (parsed.error) return std::nullopt;
  return std::move(parsed.value);
}
bool stream(std::string_view text, const tavlo::ParseOptions& options,
            const tavlo::StreamOutput& form, tavlo::OutputSink& sink) {
  return tavlo::StreamPlainJSON(tavlo::PaddedText(text), options, form, sink);
}
const std::vector<tavlo::StreamOutput> kForms = tavlo::testing::StreamForms(kFormat);
#endif

void compare(std::string_view text, const tavlo::ParseOptions& options) {
  const std::optional<tavlo::Value> built = tree(text, options);
  for (const tavlo::StreamOutput& form : kForms) {
    tavlo::OutputSink streamed(-1, 64);
    if (!stream(text, options, form, streamed)) {
      if (!streamed.text().empty()) std::abort();
      continue;
    }
    if (!built) std::abort();
    if (tavlo::testing::TreeOutput(*built, form) != streamed.text()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first byte's low bit makes every number a Float.
  tavlo::ParseOptions options;
  options.ForceFloat64Numbers = size > 0 && (data[0] & 1) != 0;
  compare(input, options);
  const std::string document = tavlo::testing::JSONDocuments::ForBytes(input);
  compare(document, options);
  // The document as checked, written after it changed into the input (a mapped file can
  // change under the walk): the output means nothing, but the walk must stay within it.
  std::string changed(input.substr(0, document.size()));
  changed.resize(document.size(), '\0');
  for (const tavlo::StreamOutput& form : tavlo::testing::StreamForms(kFormat)) {
    tavlo::OutputSink ignored(-1, 64);
    tavlo::detail::StreamChangedText(tavlo::PaddedText(document), tavlo::PaddedText(changed),
                                     options, form, ignored);
  }
  return 0;
}
