// Queries answered while walking JSON text against GetPath on the tree built from it: the
// input is a path, a line feed, then the text; the path also runs on a document generated
// from a hash of the input, since spliced text is rarely JSON. Whenever the walk answers,
// the tree must parse the text, run the query and give the same value, `found` flag and key
// order. The walk that stops at its answer while other threads check the text must answer
// exactly when the walk of the whole text does, with the same answer. A second generated
// document mostly holds its faults late, after what a query reads first, which is where
// stopping early could miss them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tavlo/document.hpp"
#include "tavlo/get.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/query/internal/lazy_query.hpp"
#include "tavlo/testing/json_documents.hpp"
#include "tavlo/testing/json_tokens.hpp"

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = tavlo::testing::WithJSONTokens(
    {"items", "a",   "id",      ".",    "..",   "*",    "[0]",        "[-1]",    "[1:]",
     "[:2]",  "[]",  "[ ]",     "[0 ]", "|",    "|[0]", "{a, b: id}", "[@ > 1]", "[id]",
     "\"1\"", "\\.", "\\u0061", "1",    "true", "\n",   "\n",         "\n"});

namespace {

// The text is also walked in small chunks, which must answer exactly when whole chunks do.
void compare(std::string_view path, std::string_view text) {
  const tavlo::PaddedText padded(text);
  for (bool floats : {false, true}) {
    tavlo::ParseOptions options;
    options.ForceFloat64Numbers = floats;
    const std::optional<tavlo::GetResult> lazy = tavlo::QueryPlainJSON(path, padded, options);
    const std::optional<tavlo::GetResult> chunked =
        tavlo::QueryPlainJSON(path, padded, options, {}, 1 + text.size() % 61);
    if (lazy.has_value() != chunked.has_value()) std::abort();
    const std::size_t threads = 1 + text.size() % 3;
    const std::optional<tavlo::GetResult> early =
        tavlo::QueryPlainJSON(path, padded, options, {}, 1 + text.size() % 29, threads);
    if (lazy.has_value() != early.has_value()) std::abort();
    if (!lazy) continue;
    if (chunked->found != lazy->found || !tavlo::SameValue(chunked->value, lazy->value))
      std::abort();
    if (early->found != lazy->found || !tavlo::SameValue(early->value, lazy->value) ||
        tavlo::ToJSON(early->value, tavlo::JSONLayout::Compact) !=
            tavlo::ToJSON(lazy->value, tavlo::JSONLayout::Compact))
      std::abort();
    const tavlo::UnmarshalResult parsed = tavlo::Unmarshal(text, options);
    if (parsed.error) std::abort();
    const tavlo::GetResult tree = tavlo::GetPath(path, parsed.value);
    if (tree.error || tree.found != lazy->found) std::abort();
    if (!tavlo::SameValue(tree.value, lazy->value)) std::abort();
    if (tavlo::ToJSON(tree.value, tavlo::JSONLayout::Compact) !=
        tavlo::ToJSON(lazy->value, tavlo::JSONLayout::Compact))
      std::abort();
    // Strict JSON input is answered by the same walk.
    const tavlo::JSONReadResult strict = tavlo::JSONReader({floats}).Read(padded);
    if (strict.error) std::abort();
    const tavlo::GetResult strictTree = tavlo::GetPath(path, strict.value);
    if (strictTree.error || strictTree.found != lazy->found) std::abort();
    if (!tavlo::SameValue(strictTree.value, lazy->value)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view path = input.substr(0, newline);
  if (newline != std::string_view::npos) compare(path, input.substr(newline + 1));
  for (bool lateFaults : {false, true})
    compare(path, tavlo::testing::JSONDocuments::ForBytes(input, lateFaults));
  return 0;
}
