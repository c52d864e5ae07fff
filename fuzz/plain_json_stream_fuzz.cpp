// Streaming conversion of JSON text against the tree writer of one format (JSON in both
// layouts, YAML or CBOR, chosen when the target is built), in both key orders, on the input
// itself and on a document generated from a hash of it (spliced text is rarely JSON).
// Whenever the stream takes a text it must write exactly what the writer writes, and nothing
// at all when it does not take it.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tavlo/document.hpp"
#include "tavlo/internal/plain_json_stream.hpp"
#include "tavlo/testing/json_documents.hpp"
#include "tavlo/testing/stream_forms.hpp"

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = {"{",
                                             "}",
                                             "[",
                                             "]",
                                             ",",
                                             ":",
                                             "\"a\"",
                                             "\"b\":",
                                             "\"id\":",
                                             "\".5\":",
                                             "\"\\u0061\":",
                                             "1e400",
                                             "-0",
                                             "0.5",
                                             "-0.0",
                                             "12345678901234567890123",
                                             "18446744073709551615",
                                             "9223372036854775808",
                                             "null",
                                             "true",
                                             "false",
                                             "\"\\u00e9\"",
                                             "\"\\ud83d\\ude08\"",
                                             "\"\\ud800\"",
                                             "\"x\\ny\"",
                                             "\xC3\xA9",
                                             "\xFF",
                                             " ",
                                             "\n",
                                             "{\"b\": [1, {\"id\": 2}], \"a\": {\"id\": null}}",
                                             "[{\"id\": 1}, {\"id\": 1, \"id\": 2}]"};

namespace {

// The format this build of the target compares; one target per format.
#if defined(TAVLO_STREAM_FUZZ_YAML)
constexpr tavlo::StreamFormat kFormat = tavlo::StreamFormat::YAML;
#elif defined(TAVLO_STREAM_FUZZ_CBOR)
constexpr tavlo::StreamFormat kFormat = tavlo::StreamFormat::CBOR;
#else
constexpr tavlo::StreamFormat kFormat = tavlo::StreamFormat::JSON;
#endif

void compare(std::string_view text, const tavlo::ParseOptions& options) {
  const tavlo::UnmarshalResult parsed = tavlo::Unmarshal(text, options);
  for (const tavlo::StreamOutput& form : tavlo::testing::StreamForms(kFormat)) {
    tavlo::OutputSink streamed(-1, 64);
    if (!tavlo::StreamPlainJSON(tavlo::PaddedText(text), options, form, streamed)) {
      if (!streamed.text().empty()) std::abort();
      continue;
    }
    if (parsed.error) std::abort();
    if (tavlo::testing::TreeOutput(parsed.value, form) != streamed.text()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first byte's low bit makes every number a Float.
  tavlo::ParseOptions options;
  options.ForceFloat64Numbers = size > 0 && (data[0] & 1) != 0;
  compare(input, options);
  tavlo::testing::JSONDocuments documents(std::hash<std::string_view>{}(input));
  const std::string document = documents.document();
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
