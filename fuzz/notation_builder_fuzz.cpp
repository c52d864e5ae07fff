// The value built while reading notation against the recorded route (Parse, then Apply): for
// any text and options, a built value is exactly the recorded route's (kinds and map order
// included), and the free Unmarshal gives the same value or the same positioned error.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/testing/check.hpp"
#include "tavlo/testing/notation_routes.hpp"

using namespace tavlo;
using namespace std::string_literals;

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = {
    "\x01name: Alice, tags: [a, b], address.city: Berlin",
    "\x01items: [\n  {id: 1, name: user 1, score: 1.5, active: true},\n  {id: 2}\n]",
    "\x00{a: {b: 1}, a: {c: 2}, a: [1, 2], a: [3]}"s,
    "\x00[{x: 1}, {,}, 2, [[]], {}]"s,
    "\x01\"a.b\": 1, \"1\": 2, \"\": 3, \" x \": 4, a\\.b: 5, a[0]: 6, a[]: 7",
    "\x01note: line\\none, url: http://x.y/z // c\nn: 1 // one",
    "\x05"
    "1: a, 2.5: b, true: c, 2020-01-01T00:00:00Z: d",
    "\x09n: [1, 007, 1e3, 0x1p3, 1_000, 12345678901234567890123, -9223372036854775809]",
    "\x01t: 2020-01-01T12:00:00+02:00, b: %aGVsbG8=, u: undefined, s ^ t",
    "\x01q: \"\\ud83d\\ude00 \\ud800 \\u00e9\", e: \xC2\xA0x\xC2\xA0, k\xE2\x80\x83: v",
    "{",
    "}",
    "[",
    "]",
    ":",
    ",",
    "\n",
    "\"",
    "\\",
    "//",
    ".",
    "^",
    "a",
    "1",
    "\xFF"};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ParseOptions options;
  options.EnableObjectDetection = data[0] & 1;
  options.ForceStringKeys = data[0] & 4;
  options.ForceFloat64Numbers = data[0] & 8;
  const testing::RouteComparison r = testing::CompareWithRecordedRoute(bytes.substr(1), options);
  fuzzing::Require(r.difference.empty(), r.difference, bytes);
  return 0;
}
