// Notation text parsed into a value, then written back in every output form: rendering and
// the program's writers never fail on what the parser produces, the JSON is valid UTF-8,
// the CBOR decodes, and the one-line notation parses again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tavlo/cbor_writer.hpp"
#include "tavlo/document.hpp"
#include "tavlo/internal/include.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/nesting.hpp"
#include "tavlo/render.hpp"
#include "tavlo/yaml_writer.hpp"
#include "value/internal/utf8.hpp"
#include "value/limits.hpp"

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = {
    "a: 1",
    "{",
    "}",
    "[",
    "]",
    ",",
    ":",
    "^",
    ".",
    "\"",
    "\\",
    "//",
    "\n",
    " ",
    "[]",
    "undefined",
    "null",
    "true",
    "1.5e3",
    "-0",
    "1e400",
    "%wg==",
    "@x",
    "2020-01-01T12:00:00Z",
    "foo.bar",
    "a[0].b",
    "\"\"",
    "\"1\"",
    "\"a.b\"",
    "é",
    "\xff",
    "\u2028",
    "<&>",
    "{}",
    "[1, [2, {c: 3}]]",
    "a{b: c}",
    "a.b.c: {}",
    "x: [k: v]",
    "\"null\": 1",
};

namespace {
// Shows the input and what went wrong before stopping, so a failure can be replayed.
void require(bool ok, std::string_view what, std::string_view input) {
  if (ok) return;
  std::fprintf(stderr, "%.*s failed for input: %.*s\n", int(what.size()), what.data(),
               int(input.size()), input.data());
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tavlo::ParseOptions options;
  options.EnableObjectDetection = true;
  auto [value, err] = tavlo::Unmarshal(text, options);
  if (err || !tavlo::NestsWithin(value, tavlo::kMaxNestingDepth)) return 0;

  const std::string oneLine = tavlo::MarshalCLI(value);
  (void)tavlo::MarshalPretty(value);
  // The one-line form is notation again (it need not be the same value: times, bytes and
  // long strings print in forms that read back differently).
  require(!tavlo::Unmarshal(oneLine, options).error || oneLine.find("@file") != std::string::npos,
          "re-reading the one-line form " + oneLine, text);

  tavlo::OutputSink json(-1);
  tavlo::WriteJSON(json, value, tavlo::JSONLayout::Compact);
  require(tavlo::IsValidUTF8(json.text()), "valid UTF-8 JSON", text);

  tavlo::OutputSink cbor(-1);
  tavlo::WriteCBOR(cbor, value);
  require(tavlo::DecodeCBOR(cbor.text()).has_value(), "decoding the CBOR", text);

  tavlo::OutputSink yaml(-1);
  tavlo::WriteYAML(yaml, value);
  return 0;
}
