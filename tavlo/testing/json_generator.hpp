// Test helper: random JSON documents built from awkward pieces, for comparing two readers of
// the same text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tavlo::testing {

// Random JSON built from awkward pieces: keys that look like numbers, dates, paths or
// escapes; numbers at the edges of the integer and double ranges; escapes and surrogates.
class JSONGenerator {
 public:
  // The standard fixes the output of `std::mt19937_64`, and choices are made with plain `%`, not
  // with library distributions, whose results differ between implementations. A failing document
  // can therefore be rebuilt from its seed and its position in the sequence.
  explicit JSONGenerator(std::uint64_t seed) : rng_(seed) {}

  // Returns one value with optional white space around it. The engine carries on from the previous
  // call, so the third document of a seed needs the first two drawn before it. Not every result is
  // valid JSON: the number pool holds `007x`, so a comparison must allow for texts that are
  // refused.
  std::string document() {
    std::string out;
    space(out);
    value(out, 0);
    space(out);
    return out;
  }

 private:
  static constexpr const char* kKeys[] = {"",
                                          "1",
                                          "a.b",
                                          "a\\\\b",
                                          "x\\\"y",
                                          "null",
                                          "true",
                                          "2020-01-01T12:00:00Z",
                                          ".5",
                                          ".a",
                                          "-1",
                                          "+1",
                                          "1.5",
                                          "[0]",
                                          "a[]",
                                          "[]",
                                          "^",
                                          "{",
                                          "}",
                                          ":",
                                          ",",
                                          " sp ",
                                          "\\u00e9",
                                          "\\ud83d\\ude08",
                                          "\\u002e5",
                                          "\\/",
                                          "\\n",
                                          "\\u0000",
                                          "\xC3\xA9",
                                          "a//b",
                                          "@x",
                                          "%wg==",
                                          "undefined",
                                          "\\u005c",
                                          "\\\"",
                                          "1\\\"",
                                          "1\\\\",
                                          "1\\u0022",
                                          "a\\u002eb",
                                          "k",
                                          "name",
                                          "1e400",
                                          "-0",
                                          "0x10",
                                          "2020-13-01T12:00:00Z",
                                          "a\\\\.b",
                                          "\\\\[",
                                          "a b",
                                          "\\t",
                                          "a|b",
                                          ".5e1",
                                          ".5}",
                                          "|"};
  // Written without quotes. Neighbours sit on both sides of a limit: 9223372036854775807 is the
  // largest signed 64-bit integer and the entry ending in 808 is one past it; 18446744073709551615
  // and ...616 do the same for unsigned. `4.9e-324` rounds to the smallest positive double, while
  // `2.4e-324` is less than half of that and rounds to zero.
  static constexpr const char* kNumbers[] = {"0",
                                             "-0",
                                             "1",
                                             "-1",
                                             "007x",
                                             "9223372036854775807",
                                             "-9223372036854775808",
                                             "9223372036854775808",
                                             "-9223372036854775809",
                                             "18446744073709551615",
                                             "18446744073709551616",
                                             "100000000000000000000",
                                             "1e400",
                                             "-1e400",
                                             "1e-400",
                                             "-1e-400",
                                             "0.0",
                                             "-0.0",
                                             "1.5",
                                             "1E2",
                                             "1e+2",
                                             "1e-2",
                                             "4.9e-324",
                                             "2.4e-324",
                                             "1.7976931348623157e308",
                                             "123456789012345678901234567890",
                                             "0.1",
                                             "-0e5",
                                             "3.14159265358979323846264338327950288",
                                             "12345678901234567890123.5e-3"};
  static constexpr const char* kStrings[] = {"",
                                             "hello",
                                             "a\\nb",
                                             "\\u0000",
                                             "\\ud83d\\ude08",
                                             "\\ud800",
                                             "\\udc00x",
                                             "\xC3\xA9",
                                             "a string longer than fourteen bytes",
                                             "null",
                                             "1",
                                             "\\\"",
                                             "\\\\",
                                             "\\/",
                                             "tab\\there",
                                             "http://example.com//x",
                                             "undefined",
                                             "%wg==",
                                             "@file",
                                             "a: b, c",
                                             "\\b\\f\\r"};

  // N comes from the array, so a pool can grow without a count to update. A braced list works too:
  // the array is then temporary, but the returned pointer refers to a string literal, which
  // outlives it.
  template <std::size_t N>
  const char* pick(const char* const (&items)[N]) {
    return items[rng_() % N];
  }

  // Three of the eight entries are empty, so tokens often touch. The others use just the four
  // characters JSON counts as white space, so a call between tokens never makes a document
  // invalid.
  void space(std::string& out) {
    static constexpr const char* kSpaces[] = {"", "", "", " ", "\n", "\t", "\r\n", "  "};
    out += pick(kSpaces);
  }

  void value(std::string& out, int depth) {
    // Rolls 0 and 1 give an object, 2 and 3 an array, 4 to 9 a scalar. A container has 2.5
    // children on average and 40% of them are containers again, so the depth test is what keeps
    // documents small: at depth 5 every roll falls through to a scalar, which allows at most five
    // nested containers.
    const unsigned roll = rng_() % 10;
    if (depth < 5 && roll < 2) return object(out, depth);
    if (depth < 5 && roll < 4) return array(out, depth);
    // A fresh draw, independent of `roll`. Cases 3, 4 and 5 share the default, so half of the
    // scalars are strings.
    switch (rng_() % 6) {
      case 0:
        out += pick(kNumbers);
        return;
      case 1:
        // The shift varies the magnitude, since unshifted 64-bit draws would nearly all have 18 or
        // 19 digits. A shift of 0 keeps the full value, while 63 leaves just the sign, giving 0 or
        // -1.
        out += std::to_string(static_cast<std::int64_t>(rng_()) >> (rng_() % 64));
        return;
      case 2:
        out += pick({"true", "false", "null"});
        return;
      default:
        out += '"';
        out += pick(kStrings);
        out += '"';
        return;
    }
  }

  void object(std::string& out, int depth) {
    out += '{';
    // Zero to five members; zero gives `{}` or, with no inner space written, exactly two
    // characters.
    const std::size_t n = rng_() % 6;
    std::vector<std::string> used;
    for (std::size_t i = 0; i < n; ++i) {
      std::string key = pick(kKeys);
      // Mostly distinct names, so the shortcut gets to run; now and then a repeat.
      if (rng_() % 20 != 0) {
        while (std::find(used.begin(), used.end(), key) != used.end()) key += "z";
      }
      used.push_back(key);
      if (i) out += ',';
      space(out);
      out += '"' + key + '"';
      space(out);
      out += ':';
      space(out);
      value(out, depth + 1);
      space(out);
    }
    out += '}';
  }

  // Same layout as `object`: the comma goes before each item but the first, so none trails, and
  // the depth passed down grows by one.
  void array(std::string& out, int depth) {
    out += '[';
    const std::size_t n = rng_() % 6;
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out += ',';
      space(out);
      value(out, depth + 1);
      space(out);
    }
    out += ']';
  }

  std::mt19937_64 rng_;
};

}  // namespace tavlo::testing
