// CBOR of any bytes: what decodes encodes again, decodes to the same value, and encodes to the
// same bytes the second time; every time it holds can be written as RFC 3339 and read back;
// and a tag in its one-byte head means what the same tag in a two-byte head means.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/testing/check.hpp"
#include "tavlo/cbor_writer.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/nesting.hpp"
#include "tavlo/notation/internal/include.hpp"
#include "value/limits.hpp"

using namespace tavlo;
using namespace tavlo::fuzzing;

using namespace std::string_literals;

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = {
    "\xa2\x61\x61\x01\x61\x62\x82\x02\x03"s,
    "\xc1\x1b\x7f\xff\xff\xff\xff\xff\xff\xff"s,  // epoch far past year 9999
    "\xc1\x3b\x7f\xff\xff\xff\xff\xff\xff\xff"s,
    "\xc1\xfb\x41\xd0\x00\x00\x00\x00\x00\x00"s,
    "\xc0\x74\x32\x30\x32\x30\x2d\x30\x31\x2d\x30\x31\x54\x30\x30\x3a\x30\x30\x3a\x30\x30\x5a"s,
    "\xc6\x01"s,
    "\xd4\x61\x61"s,
    "\xd8\x06\x01"s,
    "\xc2\x49\x01\x00\x00\x00\x00\x00\x00\x00\x00"s,
    "\xc3\x48\xff\xff\xff\xff\xff\xff\xff\xff"s,
    "\xf9\x80\x00"s,  // -0 as a half float
    "\xf9\x7e\x00"s,
    "\xfb\x7f\xf0\x00\x00\x00\x00\x00\x00"s,
    "\xa1\x01\x02"s,
    "\xa1\xf9\x3c\x00\x02"s,
    "\xa2\x01\x02\x21\x03"s,
    "\x9f\x01\xff"s,
    "\xbf\x61\x61\x01\xff"s,
    "\x5f\x41\x61\xff"s,
    "\x7f\x61\x61\x61\x62\xff"s,
    "\xf7"s,
    "\xf0"s,
    "\xf8\x20"s,
    "\x3b\xff\xff\xff\xff\xff\xff\xff\xff"s,
    "\x1b\xff\xff\xff\xff\xff\xff\xff\xff"s,
    "\x80"s,
    "\xa0"s,
    "\x81"s,
    "\x61\xff"s,
    "\x44\x00\x01\x02\x03"s,
};

namespace {

void timesReadBack(const Value& v, std::string_view input, std::size_t depth) {
  if (depth > kMaxNestingDepth) return;
  if (v.isTime()) {
    const std::string text = FormatRFC3339(v.asTime());
    const auto back = ParseRFC3339(text);
    Require(back && back->seconds == v.asTime().seconds && back->nanos == v.asTime().nanos,
            "a decoded time does not read back from its RFC 3339 form " + text, input);
  } else if (v.isList()) {
    for (const Value& item : v.asList()) timesReadBack(item, input, depth + 1);
  } else if (v.isAnyMap()) {
    for (const auto& [key, item] : v.asAnyMap().entries()) {
      timesReadBack(key, input, depth + 1);
      timesReadBack(item, input, depth + 1);
    }
  } else if (v.isMap()) {
    for (const auto& [key, item] : v.asMap().entries()) timesReadBack(item, input, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const DecodeResult first = DecodeCBOR(bytes);

  // Tags 6 to 23 fit in the head byte; the same tag in a one-byte argument means the same.
  if (!bytes.empty() && std::uint8_t(bytes[0]) >= 0xc6 && std::uint8_t(bytes[0]) <= 0xd7) {
    std::string longForm = "\xd8";
    longForm.push_back(char(std::uint8_t(bytes[0]) - 0xc0));
    longForm += bytes.substr(1);
    const DecodeResult other = DecodeCBOR(longForm);
    Require(
        first.has_value() == other.has_value(),
        "a tag's one-byte and two-byte heads disagree: " + (first ? std::string() : first.error()) +
            " / " + (other ? std::string() : other.error()),
        bytes);
    if (first.has_value())
      RequireSame(SameValue(*first, *other), "one-byte and two-byte tag heads", bytes, *first,
                  *other);
  }

  if (!first.has_value() || !NestsWithin(*first, kMaxNestingDepth)) return 0;
  timesReadBack(*first, bytes, 0);
  Require(ToJSON(*first, JSONLayout::Compact).has_value(), "writing JSON", bytes);

  const auto encoded = ToCBOR(*first);
  Require(encoded.has_value(), "encoding a decoded value", bytes);
  const DecodeResult second = DecodeCBOR(*encoded);
  Require(second.has_value(),
          "decoding what was encoded: " + (second ? std::string() : second.error()), bytes);
  RequireSame(SameValue(*first, *second), "decode, encode, decode", bytes, *first, *second);
  const auto again = ToCBOR(*second);
  Require(again.has_value() && *again == *encoded, "encoding twice gives other bytes", bytes);
  return 0;
}
