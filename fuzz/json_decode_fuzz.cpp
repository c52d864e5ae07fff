// The decoder of included JSON files against simdjson's DOM read independently: both accept
// the same texts and give the same data, and a generated document decodes to the data it was
// built from (numbers rounded correctly whatever their length, -0 keeping its sign).
#include <simdjson.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/testing/check.hpp"
#include "fuzz/testing/fuzz_input.hpp"
#include "fuzz/testing/json_generator.hpp"
#include "tavlo/notation/internal/include.hpp"
#include "value/limits.hpp"

using namespace tavlo;
using namespace tavlo::fuzzing;

using namespace std::string_literals;

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = {
    "\x00{\"a\": [1, 2.5, \"x\"]}"s,
    "\x00[0.1234567890123456789012345]"s,
    "\x00[-0, -0.0, 0]"s,
    "\x00[18446744073709551615, 18446744073709551616, -9223372036854775809]"s,
    "\x00[1e400]"s,
    "\x00{\"a\": 1, \"a\": 2}"s,
    "\x00[\"\\ud800\"]"s,
    "\x00\xef\xbb\xbf[]"s,
    "\x01\x07\x03\x05\x09\x11\x21\x41\x02\x04"s,
    "\x01\x0a\x03\x0b\x00\x04\x02\x09\x07\x05\x06\x08\x01\x0c"s,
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
    " ",
    "null",
    "true",
    "false",
    "1e22",
    "-0"};

namespace {

// The data simdjson's DOM gives, as Values: every number a double.
Value fromDOM(simdjson::dom::element e, std::size_t depth) {
  using simdjson::dom::element_type;
  switch (e.type()) {
    case element_type::ARRAY: {
      Value out = Value::NewList();
      simdjson::dom::array array;
      if (e.get(array) == simdjson::SUCCESS)
        for (simdjson::dom::element item : array) out.asList().push_back(fromDOM(item, depth + 1));
      return out;
    }
    case element_type::OBJECT: {
      Value out = Value::NewMap();
      simdjson::dom::object object;
      if (e.get(object) == simdjson::SUCCESS)
        for (auto field : object) out.asMap().set(field.key, fromDOM(field.value, depth + 1));
      return out;
    }
    case element_type::INT64:
      return Value(static_cast<double>(e.get_int64().value_unsafe()));
    case element_type::UINT64:
      return Value(static_cast<double>(e.get_uint64().value_unsafe()));
    case element_type::DOUBLE:
      return Value(e.get_double().value_unsafe());
    case element_type::STRING:
      return Value(e.get_string().value_unsafe());
    case element_type::BOOL:
      return Value(e.get_bool().value_unsafe());
    default:
      return Value();
  }
}

std::size_t nesting(simdjson::dom::element e) {
  std::size_t deepest = 0;
  simdjson::dom::array array;
  simdjson::dom::object object;
  if (e.get(array) == simdjson::SUCCESS) {
    for (auto item : array) deepest = std::max(deepest, nesting(item));
    return deepest + 1;
  }
  if (e.get(object) == simdjson::SUCCESS) {
    for (auto field : object) deepest = std::max(deepest, nesting(field.value));
    return deepest + 1;
  }
  return 0;
}

// The DOM reads the text -0 as the integer 0, so the sign of zero is left out of the raw
// comparison (generated documents check it).
Value withoutZeroSign(const Value& v) {
  if (v.isFloat() && v.asFloat() == 0) return Value(0.0);
  if (v.isList()) {
    Value out = Value::NewList();
    for (const Value& item : v.asList()) out.asList().push_back(withoutZeroSign(item));
    return out;
  }
  if (v.isMap()) {
    Value out = Value::NewMap();
    for (const auto& [key, item] : v.asMap().entries()) out.asMap().set(key, withoutZeroSign(item));
    return out;
  }
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.empty()) return 0;
  if (bytes[0] & 1) {
    ByteReader choices(bytes.substr(1));
    const GeneratedJSON built = GenerateJSON(choices);
    const DecodeResult decoded = DecodeJSON(built.text);
    Require(decoded.has_value(),
            "a generated document failed: " + (decoded ? std::string() : decoded.error()),
            built.text);
    RequireSame(SameValue(built.value, *decoded), "generated document decoded", built.text,
                built.value, *decoded);
    return 0;
  }

  // The decoder skips one leading byte-order mark, which the DOM does not.
  std::string_view text = bytes.substr(1);
  if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
  static simdjson::dom::parser parser;
  const simdjson::padded_string padded(text);
  simdjson::dom::element root;
  const simdjson::error_code domError = parser.parse(padded).get(root);
  const DecodeResult decoded = DecodeJSON(text);
  // The DOM rejects integers beyond 64 bits; ours reads them as the nearest double
  // (generated documents check their value).
  if (domError == simdjson::NUMBER_ERROR) return 0;
  if (domError != simdjson::SUCCESS) {
    Require(!decoded.has_value(), "decoded a text simdjson rejects", text);
    return 0;
  }
  if (nesting(root) > kMaxNestingDepth) {
    Require(!decoded.has_value(), "decoded a document nested past the limit", text);
    return 0;
  }
  Require(decoded.has_value(),
          "failed on a text simdjson accepts: " + (decoded ? std::string() : decoded.error()),
          text);
  const Value expected = fromDOM(root, 0);
  RequireSame(SameValue(withoutZeroSign(expected), withoutZeroSign(*decoded)),
              "decoded against the DOM", text, expected, *decoded);
  return 0;
}
