// Streaming conversion of JSON text against the tree writers, in every output form (JSON in
// both layouts and in colour, YAML, CBOR; both key orders), on the input itself and on a
// document generated from a hash of it (spliced text is rarely JSON), for both streams: the
// notation's (StreamPlainJSON, against the notation's tree) and the strict JSON reader's
// (StreamStrictJSON, against that reader's tree). Whenever a stream takes a text it must
// write exactly what the writer writes from its tree, and nothing at all when it does not
// take it.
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

const std::vector<tavlo::StreamOutput> kForms = tavlo::testing::StreamForms();

// The stream under test and the tree it follows: null when the reader rejects the text.
std::optional<tavlo::Value> tree(std::string_view text, const tavlo::ParseOptions& options,
                                 bool strict) {
  if (strict) {
    tavlo::JSONReadResult read = tavlo::ReadJSON(text, {options.ForceFloat64Numbers});
    if (read.error) return std::nullopt;
    return std::move(read.value);
  }
  tavlo::UnmarshalResult parsed = tavlo::Unmarshal(text, options);
  if (parsed.error) return std::nullopt;
  return std::move(parsed.value);
}
bool stream(std::string_view text, const tavlo::ParseOptions& options,
            const tavlo::StreamOutput& form, tavlo::OutputSink& sink, bool strict) {
  if (strict)
    return tavlo::StreamStrictJSON(tavlo::PaddedText(text), {options.ForceFloat64Numbers}, form,
                                   sink);
  return tavlo::StreamPlainJSON(tavlo::PaddedText(text), options, form, sink);
}

void compare(std::string_view text, const tavlo::ParseOptions& options) {
  for (bool strict : {false, true}) {
    const std::optional<tavlo::Value> built = tree(text, options, strict);
    for (const tavlo::StreamOutput& form : kForms) {
      tavlo::OutputSink streamed(-1, 64);
      if (!stream(text, options, form, streamed, strict)) {
        if (!streamed.text().empty()) std::abort();
        continue;
      }
      if (!built) std::abort();
      if (tavlo::testing::TreeOutput(*built, form) != streamed.text()) std::abort();
    }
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
  for (const tavlo::StreamOutput& form : kForms) {
    tavlo::OutputSink ignored(-1, 64);
    tavlo::detail::StreamChangedText(tavlo::PaddedText(document), tavlo::PaddedText(changed),
                                     options, form, ignored);
  }
  return 0;
}
