// Streaming conversion of JSON text against the JSON writer on the tree built from it, on
// the input itself and on a document generated from a hash of it (spliced text is rarely
// JSON). Whenever the stream takes a text it must write exactly what the writer writes, and
// nothing at all when it does not take it.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tavlo/document.hpp"
#include "tavlo/internal/plain_json_stream.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/testing/json_documents.hpp"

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

void compare(std::string_view text) {
  const tavlo::UnmarshalResult parsed = tavlo::Unmarshal(text, tavlo::ParseOptions{});
  for (tavlo::JSONLayout layout : {tavlo::JSONLayout::Compact, tavlo::JSONLayout::Indented})
    for (tavlo::KeyOrder order : {tavlo::KeyOrder::Entered, tavlo::KeyOrder::Sorted}) {
      tavlo::OutputSink streamed(-1, 64);
      if (!tavlo::StreamPlainJSON(tavlo::PaddedText(text), tavlo::ParseOptions{}, layout, order,
                                  streamed)) {
        if (!streamed.text().empty()) std::abort();
        continue;
      }
      if (parsed.error) std::abort();
      tavlo::OutputSink written(-1);
      tavlo::WriteJSON(written, parsed.value, layout, order);
      if (written.text() != streamed.text()) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  compare(input);
  tavlo::testing::JSONDocuments documents(std::hash<std::string_view>{}(input));
  compare(documents.document());
  return 0;
}
