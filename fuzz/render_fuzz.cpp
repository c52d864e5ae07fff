// Notation text parsed into a value, then written back in every output form: rendering and
// the program's writers never fail on what the parser produces, the JSON is valid UTF-8,
// the CBOR decodes, and the one-line notation parses again. Values made of the kinds the
// renderer promises to keep (maps, lists, text, numbers, booleans, null) read back from the
// one-line notation, with and without spaces, as the same data.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/testing/check.hpp"
#include "fuzz/testing/data_model.hpp"
#include "tavlo/cbor_writer.hpp"
#include "tavlo/document.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/nesting.hpp"
#include "tavlo/notation/internal/include.hpp"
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

using tavlo::fuzzing::Require;
using tavlo::fuzzing::RequireSame;

namespace {

// Bytes and times print in forms meant for reading, not for parsing; keys other than text,
// NaN and infinities print as their default forms; text that is not UTF-8 prints repaired.
bool renderKeeps(const tavlo::Value& v) {
  using tavlo::Kind;
  switch (v.kind()) {
    case Kind::Bytes:
    case Kind::Time:
    case Kind::Function:
    case Kind::AnyMap:
      return false;
    case Kind::Float:
      return std::isfinite(v.asFloat());
    case Kind::String:
      return tavlo::IsValidUTF8(v.asString());
    case Kind::List:
      for (const tavlo::Value& item : v.asList())
        if (!renderKeeps(item)) return false;
      return true;
    case Kind::Map:
      for (const auto& entry : v.asMap().entries())
        if (!tavlo::IsValidUTF8(entry.first) || !renderKeeps(entry.second)) return false;
      return true;
    default:
      return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tavlo::ParseOptions options;
  options.EnableObjectDetection = true;
  auto [value, err] = tavlo::Unmarshal(text, options);
  if (err || !tavlo::NestsWithin(value, tavlo::kMaxNestingDepth)) return 0;

  const std::string oneLine = tavlo::MarshalCLI(value);
  // The one-line form is notation again (it need not be the same value: times, bytes and
  // long strings print in forms that read back differently).
  Require(!tavlo::Unmarshal(oneLine, options).error || oneLine.find("@file") != std::string::npos,
          "re-reading the one-line form " + oneLine, text);
  if (renderKeeps(value)) {
    // The indented form is for reading only: its list items are not separated by commas.
    for (const std::string& rendered :
         {tavlo::Marshal(value, tavlo::MarshalOptions{"", " ", false}), tavlo::Marshal(value)}) {
      auto [back, backErr] = tavlo::Unmarshal(rendered, options);
      Require(!backErr, "re-reading " + rendered + ": " + backErr.Message(), text);
      RequireSame(tavlo::fuzzing::SameData(value, back), "rendered and read back: " + rendered,
                  text, value, back);
    }
  }

  tavlo::OutputSink json(-1);
  tavlo::WriteJSON(json, value, tavlo::JSONLayout::Compact);
  Require(tavlo::IsValidUTF8(json.text()), "valid UTF-8 JSON", text);

  tavlo::OutputSink cbor(-1);
  tavlo::WriteCBOR(cbor, value);
  Require(tavlo::DecodeCBOR(cbor.text()).has_value(), "decoding the CBOR", text);

  tavlo::OutputSink yaml(-1);
  tavlo::WriteYAML(yaml, value);
  return 0;
}
