// Streaming conversion written on several threads against the same conversion on one
// thread: the input's first byte picks the thread count and the second the output form and
// how often the writing is cut (down to after every item), on the rest of the input
// and on a document generated from a hash of it. Both must take the same texts and write
// the same bytes; and writing a text that changed after the check must stay within it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tavlo/document.hpp"
#include "tavlo/json/internal/plain_json_stream.hpp"
#include "tavlo/testing/json_documents.hpp"
#include "tavlo/testing/json_tokens.hpp"
#include "tavlo/testing/stream_forms.hpp"

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = tavlo::testing::JSONTokens();

namespace {

void compare(std::string_view text, const tavlo::ParseOptions& options,
             const tavlo::StreamOutput& form, const tavlo::StreamThreads& threads) {
  const tavlo::PaddedText padded(text);
  tavlo::OutputSink one(-1, 64);
  const bool took = tavlo::StreamPlainJSON(padded, options, form, one);
  tavlo::OutputSink many(-1, 64);
  if (tavlo::StreamPlainJSON(padded, options, form, many, threads) != took) std::abort();
  if (many.text() != one.text()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte: the threads, how often the check is cut and whether every number is a
  // Float; the second: the form and how often the writing is cut.
  tavlo::ParseOptions options;
  options.ForceFloat64Numbers = (data[0] & 0x80) != 0;
  const std::vector<tavlo::StreamOutput> forms = tavlo::testing::StreamForms();
  const tavlo::StreamOutput& form = forms[data[1] % forms.size()];
  // Bits 3 to 6 of the first byte: how long the pieces of the check are (0: too long to cut).
  const tavlo::StreamThreads threads{2 + std::size_t(data[0] & 7),
                                     1 + std::size_t(data[1] / forms.size() % 32),
                                     std::size_t(data[0] >> 3 & 15) * 3};
  const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
  compare(input, options, form, threads);
  const std::string document = tavlo::testing::JSONDocuments::ForBytes(input);
  compare(document, options, form, threads);
  // The document as checked, written on threads after it changed into the input (a mapped
  // file can change under the walk): the output means nothing, but every piece must stay
  // within the text and end.
  std::string changed(input.substr(0, document.size()));
  changed.resize(document.size(), '\0');
  tavlo::OutputSink ignored(-1, 64);
  tavlo::detail::StreamChangedText(tavlo::PaddedText(document), tavlo::PaddedText(changed), options,
                                   form, ignored, threads);
  return 0;
}
