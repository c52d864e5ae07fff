// The three ways JSON text becomes a value: the JSON shortcut, the general notation path and
// the piped-input path, with every combination of the options that change how JSON reads.
// All three give the same value (or the same failure), and a generated document reads as the
// data it was built from.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/testing/check.hpp"
#include "fuzz/testing/data_model.hpp"
#include "fuzz/testing/fuzz_input.hpp"
#include "fuzz/testing/json_generator.hpp"
#include "tavlo/document.hpp"
#include "tavlo/input.hpp"
#include "tavlo/json/internal/json_fast_path.hpp"
#include "tavlo/json/internal/plain_json.hpp"
#include "value/internal/utf8.hpp"

using namespace tavlo;
using namespace tavlo::fuzzing;

using namespace std::string_literals;

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = {
    "\x01{\"a\": [1, 2.5, \"x\"]}"s,
    "\x00{\"a\": 1}"s,
    "\x02[0.1234567890123456789012345]",
    "\x00[-0]"s,
    "\x02[-0.0]",
    "\x00"
    "falsex"s,
    "\x00truex"s,
    "\x00[nullx]"s,
    "\x01{\".5\": 1, \"0.5\": 2}"s,
    "\x04{\"1\": 2}",
    "\x00\xef\xbb\xbf{\"a\": 1}"s,
    "\x00[18446744073709551615, 18446744073709551616, -9223372036854775809]"s,
    "\x00[1e400, 1e-400, 123456789012345678901234567890e-10]"s,
    "\x00{\"a\": {\"b\": 1}, \"a\": {\"c\": 2}}"s,
    "\x00[\"\\ud83d\\ude00\", \"\\u0000\", \"\\ud800\"]"s,
    "\x00{\" sp \": 1, \"*\": 2, \"a,b\": 3, \"a|b\": 4, \"a.b\": 5}"s,
    "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d\x8e\x8f",
    "\x81\x07\x03\x05\x09\x11\x21\x41",
    "[",
    "]",
    "{",
    "}",
    ",",
    ":",
    "\"",
    "0",
    "1",
    "-",
    ".",
    "e",
    "E+",
    "9",
    "\\u00e9",
    "\\\"",
    " ",
    "\n",
    "null",
    "true",
    "false",
    "1e22",
    "0.30000000000000004",
    "-0"};

namespace {

ParseOptions optionsFrom(std::uint8_t bits) {
  ParseOptions options;
  options.EnableObjectDetection = bits & 1;
  options.ForceFloat64Numbers = bits & 2;
  options.ForceStringKeys = bits & 4;
  return options;
}

constexpr std::string_view kBOM = "\xef\xbb\xbf";

// The general path holds the generated data: integers exactly, other numbers as the correctly
// rounded double of their text, or kept as that very text (numbers out of every number
// kind's range stay text).
bool readsAs(const Value& expected, const Value& literal, const Value& actual) {
  if (expected.isFloat()) {
    const std::string_view text = literal.asString();
    if (actual.isString()) return actual.asString() == text;
    if (actual.isFloat()) return SameNumber(expected, actual);
    // An integer kind holds the text's integer exactly.
    if (text.find_first_of(".eE") != std::string_view::npos) return false;
    if (actual.isInt()) {
      std::int64_t n = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      return ec == std::errc() && end == text.data() + text.size() && n == actual.asInt();
    }
    if (actual.isUint()) {
      std::uint64_t n = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      return ec == std::errc() && end == text.data() + text.size() && n == actual.asUint();
    }
    return false;
  }
  if (expected.isList()) {
    if (!actual.isList() || actual.asList().size() != expected.asList().size()) return false;
    for (std::size_t i = 0; i < expected.asList().size(); ++i)
      if (!readsAs(expected.asList()[i], literal.asList()[i], actual.asList()[i])) return false;
    return true;
  }
  if (expected.isMap()) {
    if (!actual.isMap() || actual.asMap().size() != expected.asMap().size()) return false;
    for (const auto& [key, item] : expected.asMap().entries()) {
      const Value* found = actual.asMap().find(key);
      if (!found || !readsAs(item, *literal.asMap().find(key), *found)) return false;
    }
    return true;
  }
  return SameValue(expected, actual);
}

void sameOutcome(const UnmarshalResult& expected, const UnmarshalResult& actual,
                 std::string_view what, std::string_view input) {
  Require(bool(expected.error) == bool(actual.error),
          std::string(what) + ": one failed, the other did not: " +
              std::string(expected.error ? expected.error.Message() : actual.error.Message()),
          input);
  if (!expected.error)
    RequireSame(SameValue(expected.value, actual.value), what, input, expected.value, actual.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.empty()) return 0;
  const ParseOptions options = optionsFrom(std::uint8_t(bytes[0]));
  // A first byte with the high bit set asks for a generated document.
  const bool generated = std::uint8_t(bytes[0]) & 0x80;
  std::optional<GeneratedJSON> built;
  std::string text;
  if (generated) {
    ByteReader choices(bytes.substr(1));
    built = GenerateJSON(choices);
    text = built->text;
  } else {
    text = std::string(bytes.substr(1));
  }

  Document doc(options);
  const UnmarshalResult general = doc.Unmarshal(text);
  sameOutcome(general, Unmarshal(text, options), "Unmarshal and Document::Unmarshal", text);
  sameOutcome(general, Unmarshal(PaddedText(text), options), "Unmarshal of padded text", text);

  // Also built in an arena, which only large texts get otherwise.
  const PaddedText padded(text);
  std::optional<Value> inArena;
  if (detail::canStartJSON(text))
    inArena = detail::BuildPlainJSON(detail::paddedView(padded), options, 0);
  for (const std::optional<Value>& fast :
       {UnmarshalPlainJSON(text, options), UnmarshalPlainJSON(padded, options), inArena}) {
    if (!fast) continue;
    Require(!general.error, "the shortcut took a text the general path rejects", text);
    RequireSame(SameValue(general.value, *fast), "shortcut against the general path", text,
                general.value, *fast);
  }

  // Piped text is checked as UTF-8 first and loses one leading byte-order mark.
  if (IsValidUTF8(text)) {
    const std::string_view body = std::string_view(text).starts_with(kBOM)
                                      ? std::string_view(text).substr(kBOM.size())
                                      : std::string_view(text);
    // Piped text never includes files, and its numbers never stay text.
    ParseOptions pipedOptions = options;
    pipedOptions.EnableFileInput = false;
    pipedOptions.WideNumbersAsFloats = true;
    const UnmarshalResult reference = Document(pipedOptions).Unmarshal(body);
    if (const std::optional<Value> fast = UnmarshalPlainJSON(body, pipedOptions)) {
      Require(!reference.error, "the shortcut took a piped text the general path rejects", text);
      RequireSame(SameValue(reference.value, *fast), "shortcut against the general path, piped",
                  text, reference.value, *fast);
    }
    for (const InputResult& piped :
         {ParsePipedText(text, options), ParsePipedText(PaddedText(text), options)}) {
      sameOutcome(reference, UnmarshalResult{piped.value, piped.error.notation()},
                  "piped path against the general path", text);
      Require(!piped.error.code(), "piped text refused as not UTF-8", text);
    }
  }

  if (built) {
    Require(!general.error, "a generated document failed: " + general.error.Message(), text);
    RequireSame(readsAs(built->value, built->literal, general.value),
                "generated document read back", text, built->value, general.value);
  }
  return 0;
}
