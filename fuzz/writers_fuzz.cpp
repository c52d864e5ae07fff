// Values written as JSON, CBOR and YAML and read back by independent readers (simdjson's DOM
// for validity, the notation parser for the JSON data, the CBOR decoder, yaml-cpp) hold the
// same data, as far as each format can say it. The values come from notation text or, with
// the first byte odd, from CBOR (keys of any kind, times, bytes, big numbers).
#include <simdjson.h>
#include <yaml-cpp/yaml.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <regex>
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
#include "tavlo/yaml_writer.hpp"
#include "value/internal/utf8.hpp"
#include "value/limits.hpp"
#include "value/print.hpp"

using namespace tavlo;
using namespace tavlo::fuzzing;

using namespace std::string_literals;

// Each input becomes one value, which three round trips then check in turn: JSON in both layouts,
// CBOR, and YAML. Bytes that do not parse or decode end the run early, since only the writers are
// on trial. JSON and CBOR are compared as whole values after reading back, while YAML is walked
// node by node next to the value, because a yaml-cpp node holds text and a tag rather than a typed
// value. Apart from a compiled pattern and a reused JSON parser, nothing is kept between inputs.
extern const std::vector<std::string> kFuzzSeeds;
// The extern declaration above gives this constant external linkage, which a const at namespace
// scope lacks by default. The s suffix keeps seeds that start with a zero byte whole; a plain
// literal would end at that byte. The escape stands in a literal of its own because hex escapes
// take every hex digit that follows: "\x00a" would be the single byte 0x0a.
const std::vector<std::string> kFuzzSeeds = {
    "\x00"
    "a: 1, b: [x, 2.5, -0, 1e300], c: {d: null, e: true}"s,
    "\x00"
    "t: 2020-01-01T12:00:00.5+02:00, b: %aGVsbG8=, s: \"true\", n: \"12\", y: yes"s,
    "\x00"
    "k: [\"\", \" lead\", \"trail \", \"a: b\", \"- x\", \"#c\", \"\\u0000\", \"\\u2028\"]"s,
    "\x00"
    "big: 18446744073709551615, neg: -9223372036854775808, f: 0.1234567890123456789012345"s,
    "\x00"
    "\"1\": a, \"null\": b, \"~\": c, \".inf\": d, \"0x1\": e"s,
    "\x01\xa3\x01\x61\x61\xf9\x3c\x00\x61\x62\x61\x31\x61\x63"s,
    "\x01\xa2\xf4\x01\xf6\x02"s,
    "\x01\x83\xf9\x7e\x00\xf9\x7c\x00\xf9\xfc\x00"s,
    "\x01\xc1\x1a\x5e\x0b\xe1\x00"s,
    "a",
    ": ",
    ", ",
    "[",
    "]",
    "{",
    "}",
    "\"",
    "1",
    "-",
    ".",
    "e5",
    "x",
    "null",
    "true",
    "é",
    "\\u0001",
    "%AA==",
    "2020-01-01T00:00:00Z",
    "@",
    "^"};

namespace {

// Plain scalars that a YAML 1.2 reader resolves to something other than a string.
bool plainScalarIsNotText(const std::string& s) {
  // Compiled once, on first use. regex_match needs the whole text to fit, so 12 is a number here
  // while 12a stays text.
  static const std::regex other(
      R"(null|Null|NULL|~|true|True|TRUE|false|False|FALSE|[-+]?[0-9]+|0o[0-7]+|0x[0-9a-fA-F]+|)"
      R"([-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?|[-+]?\.(inf|Inf|INF)|\.(nan|NaN|NAN))");
  // An empty plain scalar reads as null, so an empty string has to be quoted.
  return s.empty() || std::regex_match(s, other);
}

// yaml-cpp gives an untagged plain scalar the tag "?" and a quoted one "!", which is how 12 and
// "12" are told apart.
bool plain(const YAML::Node& n) { return n.Tag() == "?"; }

// The special spellings come first because strtod does not read them. Integers must be consumed to
// the last character, so 1.0 does not pass for Int 1.
bool yamlNumberIs(const std::string& s, const Value& v) {
  if (s == ".nan") return v.isFloat() && std::isnan(v.asFloat());
  if (s == ".inf") return v.isFloat() && v.asFloat() == INFINITY;
  if (s == "-.inf") return v.isFloat() && v.asFloat() == -INFINITY;
  if (v.isInt()) {
    std::int64_t n;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    return ec == std::errc() && end == s.data() + s.size() && n == v.asInt();
  }
  if (v.isUint()) {
    std::uint64_t n;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    return ec == std::errc() && end == s.data() + s.size() && n == v.asUint();
  }
  char* end = nullptr;
  const double f = std::strtod(s.c_str(), &end);
  // Without the empty check, strtod would stop at the end of an empty text and pass it off as 0.
  return !s.empty() && end == s.c_str() + s.size() && SameValue(Value(f), v);
}

// Why the YAML node does not hold `v`; empty when it does.
std::string yamlMismatch(const YAML::Node& n, const Value& v, std::size_t depth) {
  // Below the limit nothing is compared and the node counts as a match; the caller has already
  // dropped values nested deeper than this.
  if (depth > kMaxNestingDepth) return {};
  auto scalarIs = [&](std::string_view what) -> std::string {
    return n.IsScalar() ? std::string() : "not a scalar where " + std::string(what) + " was";
  };
  switch (v.kind()) {
    case Kind::Null:
    case Kind::Function:
      // A function is expected as null too. The plain test matters because a quoted "null" is a
      // string.
      return n.IsNull() || (n.IsScalar() && plain(n) && (n.Scalar() == "null" || n.Scalar() == "~"))
                 ? ""
                 : "not null: " + (n.IsScalar() ? n.Scalar() : std::string("a collection"));
    case Kind::Bool:
      if (auto e = scalarIs("a boolean"); !e.empty()) return e;
      return plain(n) && n.Scalar() == (v.asBool() ? "true" : "false") ? ""
                                                                       : "boolean " + n.Scalar();
    case Kind::Int:
    case Kind::Uint:
    case Kind::Float:
      if (auto e = scalarIs("a number"); !e.empty()) return e;
      return plain(n) && yamlNumberIs(n.Scalar(), v) ? "" : "number " + n.Scalar();
    case Kind::String: {
      if (auto e = scalarIs("a string"); !e.empty()) return e;
      if (!IsValidUTF8(v.asString())) return {};  // written repaired
      if (n.Scalar() != v.asString()) return "text " + n.Scalar();
      // Equal text is not enough: String 12 written without quotes has the right characters but
      // reads back as an integer.
      if (plain(n) && plainScalarIsNotText(n.Scalar()))
        return "plain text that reads as another type: " + n.Scalar();
      return {};
    }
    case Kind::Bytes: {
      if (auto e = scalarIs("bytes"); !e.empty()) return e;
      const std::vector<unsigned char> decoded = YAML::DecodeBase64(n.Scalar());
      return n.Tag() == "tag:yaml.org,2002:binary" &&
                     std::string(decoded.begin(), decoded.end()) == v.asString()
                 ? ""
                 : "bytes " + n.Tag() + " " + n.Scalar();
    }
    case Kind::Time:
      if (auto e = scalarIs("a time"); !e.empty()) return e;
      return n.Scalar() == FormatRFC3339(v.asTime()) ? "" : "time " + n.Scalar();
    case Kind::List: {
      // The sizes are compared first, so the loop can index both sides with the same i.
      if (!n.IsSequence() || n.size() != v.asList().size()) return "not a sequence of the size";
      for (std::size_t i = 0; i < v.asList().size(); ++i)
        if (auto e = yamlMismatch(n[i], v.asList()[i], depth + 1); !e.empty()) return e;
      return {};
    }
    case Kind::Map:
    case Kind::AnyMap: {
      const std::size_t count = v.isMap() ? v.asMap().size() : v.asAnyMap().size();
      if (!n.IsMap() || n.size() != count) return "not a mapping of the size";
      // String keys are wrapped as values so that both kinds of map go through the same matching
      // loop.
      std::vector<std::pair<Value, Value>> entries;
      if (v.isMap()) {
        for (const auto& [key, item] : v.asMap().entries()) entries.emplace_back(Value(key), item);
      } else {
        for (const auto& entry : v.asAnyMap().entries()) entries.push_back(entry);
      }
      // Keys are few; each mapping entry must match one of ours, key and value (keys of
      // different kinds may print alike, such as Int 1 and Float 1).
      for (auto it = n.begin(); it != n.end(); ++it) {
        bool matched = false;
        std::string why =
            "a key that no entry has: " + (it->first.IsScalar() ? it->first.Scalar() : "?");
        for (const auto& [key, item] : entries) {
          if (!yamlMismatch(it->first, key, depth + 1).empty()) continue;
          // A matching key with the wrong value does not end the search. With entries Int 1: a and
          // Float 1: b, the node 1: b may fit the first key, fail on its value and then match the
          // second entry. If none fits, the last value mismatch is reported.
          why = yamlMismatch(it->second, item, depth + 1);
          if (why.empty()) {
            matched = true;
            break;
          }
        }
        if (!matched) return why;
      }
      return {};
    }
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.empty()) return 0;
  const std::string_view text = bytes.substr(1);
  Value value;
  if (bytes[0] & 1) {
    DecodeResult decoded = DecodeCBOR(text);
    if (!decoded.has_value()) return 0;
    value = std::move(*decoded);
  } else {
    ParseOptions options;
    options.EnableObjectDetection = true;
    auto [parsed, err] = Unmarshal(text, options);
    if (err) return 0;
    value = std::move(parsed);
  }
  // yamlMismatch stops at this same limit, so anything nested deeper would pass unread.
  if (!NestsWithin(value, kMaxNestingDepth)) return 0;

  // JSON: valid for simdjson, and the data again for the notation parser.
  bool collided = false;
  const Value model = JSONModel(value, collided);
  for (const JSONLayout layout : {JSONLayout::Compact, JSONLayout::Indented}) {
    const auto json = ToJSON(value, layout);
    Require(json.has_value(), "writing JSON", text);
    // The parser owns the document that root points into and keeps its buffers for the next input.
    // simdjson reads past the end of the text, hence the padded copy.
    static simdjson::dom::parser parser;
    simdjson::dom::element root;
    Require(parser.parse(simdjson::padded_string(*json)).get(root) == simdjson::SUCCESS,
            "simdjson rejects the JSON written: " + *json, text);
    // When JSONModel sets this flag the data is not compared, but the JSON must still have been
    // valid for simdjson in both layouts.
    if (collided) continue;
    auto [back, err] = Unmarshal(*json, ParseOptions{});
    Require(!err, "the JSON written does not read back: " + *json, text);
    RequireSame(SameData(model, back), "JSON written and read back: " + *json, text, model, back);
  }

  // CBOR keeps every kind.
  const auto cbor = ToCBOR(value);
  Require(cbor.has_value(), "writing CBOR", text);
  const DecodeResult fromCBOR = DecodeCBOR(*cbor);
  // The message is built even when the check passes, and error() may be called only when there is
  // no value, so the choice is made here.
  Require(fromCBOR.has_value(),
          "the CBOR written does not decode: " + (fromCBOR ? std::string() : fromCBOR.error()),
          text);
  const Value valid = WithValidText(value);
  RequireSame(SameData(valid, *fromCBOR), "CBOR written and decoded", text, valid, *fromCBOR);

  // YAML, read by yaml-cpp.
  const auto yaml = ToYAML(value);
  Require(yaml.has_value(), "writing YAML", text);
  std::string mismatch;
  // An exception from yaml-cpp becomes a mismatch, so that it is reported together with the YAML
  // text instead of ending the run uncaught.
  try {
    mismatch = yamlMismatch(YAML::Load(*yaml), value, 0);
  } catch (const YAML::Exception& e) {
    mismatch = std::string("yaml-cpp cannot read it: ") + e.what();
  }
  Require(mismatch.empty(), "YAML written and read back: " + mismatch + "\n" + *yaml, text);
  return 0;
}
