// Tests: random JSON documents built from awkward pieces, for comparing the readers of JSON
// text with each other and with the tree built from it. Numbers sit at the edges of the
// integer and double ranges and run to 21 digits and more; strings hold escapes, surrogates
// and multi-byte text; now and then a member name repeats.
//
// Two kinds. The default, for readers that walk the text (queries, streams, checks): keys
// from a small set (so queries find them) that also holds names which coerce, repeat after
// decoding, or need escapes; now and then a container nests past the reader's depth limit,
// or the text breaks off. With late faults, a container often ends in a bad part (a bad
// scalar, a repeated name, a nesting too deep, a container left open) and the text in
// trailing garbage: after the parts a query reads first, where a reader that stops once it
// has its answer must still be overruled. kNotationKeys, for comparing the JSON shortcut
// with reading the text as notation: one value at the root, nesting deeper, and keys that
// look like numbers, dates, paths, escapes or notation syntax.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo::testing {

class JSONDocuments {
 public:
  // What the documents are made of and how they are shaped.
  struct Kind {
    std::span<const char* const> keys;  // member names as they appear between the quotes
    std::span<const char* const> numbers;
    std::span<const char* const> strings;  // as they appear between the quotes
    int nesting;                           // containers stand only at depths below this
    unsigned objectsInTen;                 // of ten values above that depth, this many are objects
    unsigned arraysInTen;                  // and this many arrays
    std::size_t members;                   // a container holds fewer than this
    unsigned repeatOneIn;                  // a member name repeats in about one member of this many
    bool wholeTextFaults;                  // deep roots, texts cut short or followed by more
  };

  // The default kind's pieces.
  static constexpr const char* kKeys[] = {"a",
                                          "b",
                                          "id",
                                          "name",
                                          "items",
                                          "tags",
                                          "1",
                                          "true",
                                          "null",
                                          "1.5",
                                          ".5",
                                          ".a",
                                          "a.b",
                                          "*",
                                          "x y",
                                          "\xC3\xA9",
                                          "\\u0061",
                                          "a\\\"",
                                          "",
                                          "[0]",
                                          "-1",
                                          "a\\\\b",
                                          "\\u00e9",
                                          "\\ud83d\\ude08",
                                          "2020-01-01T12:00:00Z",
                                          "price",
                                          "a b ",
                                          "{",
                                          "k|",
                                          "\\u002e5",
                                          "1e400",
                                          "\\/",
                                          "\\n"};
  static constexpr const char* kNumbers[] = {"0",
                                             "-0",
                                             "1",
                                             "-1",
                                             "2",
                                             "42",
                                             "60.5",
                                             "9223372036854775807",
                                             "-9223372036854775808",
                                             "9223372036854775808",
                                             "-9223372036854775809",
                                             "18446744073709551615",
                                             "18446744073709551616",
                                             "100000000000000000000",
                                             "123456789012345678901234567890",
                                             "1e400",
                                             "-1e400",
                                             "1e-400",
                                             "0.0",
                                             "-0.0",
                                             "1.5",
                                             "1E2",
                                             "1e+2",
                                             "1e-2",
                                             "4.9e-324",
                                             "2.4e-324",
                                             "1.7976931348623157e308",
                                             "0.1",
                                             "-0e5",
                                             "3.14159265358979323846264338327950288",
                                             "12345678901234567890123.5e-3",
                                             "0.000000000000000000000000000001"};
  static constexpr const char* kStrings[] = {"",
                                             "a",
                                             "b",
                                             "hello",
                                             "a\\nb",
                                             "\\u0000",
                                             "\\ud83d\\ude08",
                                             "\\ud800",
                                             "\\udc00x",
                                             "\xC3\xA9t\xC3\xA9",
                                             "a string longer than fourteen bytes",
                                             "null",
                                             "1",
                                             "\\\"",
                                             "\\\\",
                                             "\\/",
                                             "tab\\there",
                                             "@file",
                                             "a: b, c",
                                             "2020-01-01T12:00:00Z",
                                             "\\u0061bc",
                                             "a\\\\\\\"b",
                                             "x\\\"}, [\\\"y: 1",
                                             "\xF0\x9F\x98\x88 \xE2\x82\xAC",
                                             "a long text, with commas, colons: and {braces} and "
                                             "[brackets] that runs past a small chunk"};

  // kNotationKeys' pieces.
  static constexpr const char* kNotationKeyNames[] = {"",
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
  static constexpr const char* kNotationNumbers[] = {"0",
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
  static constexpr const char* kNotationStrings[] = {"",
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

  static constexpr Kind kDefault{kKeys, kNumbers, kStrings, 4, 3, 2, 7, 25, true};
  static constexpr Kind kNotationKeys{
      kNotationKeyNames, kNotationNumbers, kNotationStrings, 5, 2, 2, 6, 20, false};

  explicit JSONDocuments(std::uint64_t seed, bool lateFaults = false)
      : rng_(seed), kind_(kDefault), lateFaults_(lateFaults) {}
  JSONDocuments(std::uint64_t seed, const Kind& kind) : rng_(seed), kind_(kind) {}

  // A document chosen by a hash of `bytes`: a fuzz target compares on it as well as on its
  // input, since spliced bytes are rarely JSON.
  static std::string ForBytes(std::string_view bytes, bool lateFaults = false) {
    return JSONDocuments(std::hash<std::string_view>{}(bytes), lateFaults).document();
  }

  // A whole document. Of the default kind, mostly an object or array at the root.
  std::string document() {
    std::string out;
    space(out);
    if (!kind_.wholeTextFaults) {
      value(out, 0);
      space(out);
      return out;
    }
    const unsigned roll = rng_() % 20;
    if (roll == 0) {
      deep(out);
    } else if (roll < 12) {
      object(out, 0);
    } else if (roll < 19) {
      array(out, 0);
    } else {
      value(out, 4);
    }
    space(out);
    // Now and then the text breaks off or carries something after the document.
    switch (rng_() % 40) {
      case 0:
        if (out.size() > 2) out.resize(out.size() - 1 - rng_() % (out.size() / 2));
        break;
      case 1:
        out += pick({"x", "{}", ",", "]", " 1"});
        break;
      case 2:
        out.insert(rng_() % (out.size() + 1), pick({"\xFF", ",", "nul", "\"", "]", "\x01"}));
        break;
      default:
        break;
    }
    if (lateFaults_ && rng_() % 8 == 0)
      out += pick({"x", "}", "]", ",", ",1", "{}", " \"", "\x01", "nul", "[", "\xFF"});
    return out;
  }

 private:
  template <std::size_t N>
  const char* pick(const char* const (&items)[N]) {
    return items[rng_() % N];
  }
  const char* pick(std::span<const char* const> items) { return items[rng_() % items.size()]; }

  void space(std::string& out) {
    static constexpr const char* kSpaces[] = {"", "", "", " ", "\n", "\t", "\r\n", "  "};
    out += pick(kSpaces);
  }

  // Something that makes the whole text fail, where a value goes.
  void fault(std::string& out) {
    switch (rng_() % 4) {
      case 0:
        out += pick({"1e400", "-1e400", "nul", "tru", "falsey", "01", "1.", "-", "+1", ".5",
                     "100000000000000000000", "NaN", "\"\\ud800\"", "\"\\x\"", "\"\\u12\"",
                     "\"\xFF\"", "\"a\x01\"", "'a'"});
        return;
      case 1:
        out += pick({"{\"a\": 1, \"a\": 2}", "{\"\\u0061\": 1, \"a\": 2}",
                     "[{\"id\": [], \"b\": 0, \"id\": null}]"});
        return;
      case 2: {
        const std::size_t levels = 1001 + rng_() % 3;
        for (std::size_t i = 0; i < levels; ++i) out += i % 2 ? "{\"a\":" : "[";
        out += "0";
        for (std::size_t i = levels; i-- > 0;) out += i % 2 ? "}" : "]";
        return;
      }
      default:
        out += pick({"[1, {\"a\": 2", "{\"a\": [", "[", "{", "{\"a\"", "{\"a\":", "[1,"});
        return;
    }
  }

  // Now and then a bad last part of a container, with late faults.
  bool lateFault() { return lateFaults_ && rng_() % 5 == 0; }

  // Nesting around the reader's depth limit, through lists and maps, with a key to find.
  void deep(std::string& out) {
    const std::size_t levels = 970 + rng_() % 40;
    std::vector<bool> objects;
    for (std::size_t i = 0; i < levels; ++i) {
      const bool obj = rng_() % 2;
      objects.push_back(obj);
      out += obj ? "{\"a\":" : "[";
    }
    out += "{\"id\": 1}";
    for (std::size_t i = levels; i-- > 0;) out += objects[i] ? "}" : "]";
  }

  void value(std::string& out, int depth) {
    const unsigned roll = rng_() % 10;
    if (depth < kind_.nesting && roll < kind_.objectsInTen) return object(out, depth);
    if (depth < kind_.nesting && roll < kind_.objectsInTen + kind_.arraysInTen)
      return array(out, depth);
    switch (rng_() % 6) {
      case 0:
        out += pick(kind_.numbers);
        return;
      case 1:
        out += std::to_string(static_cast<std::int64_t>(rng_()) >> (rng_() % 64));
        return;
      case 2:
        out += pick({"true", "false", "null"});
        return;
      default:
        out += '"';
        out += pick(kind_.strings);
        out += '"';
        return;
    }
  }

  void object(std::string& out, int depth) {
    out += '{';
    const std::size_t n = rng_() % kind_.members;
    std::vector<std::string> used;
    for (std::size_t i = 0; i < n; ++i) {
      std::string key = pick(kind_.keys);
      // Mostly distinct names, so the readers get to answer; now and then a repeat.
      if (rng_() % kind_.repeatOneIn != 0) {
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
    if (lateFault()) {
      // A bad value, or a name used before.
      if (n) out += ',';
      const bool repeat = !used.empty() && rng_() % 3 == 0;
      out += '"' + (repeat ? used[rng_() % used.size()] : std::string("late")) + "\": ";
      if (repeat) {
        value(out, depth + 1);
      } else {
        fault(out);
      }
    }
    out += '}';
  }

  void array(std::string& out, int depth) {
    out += '[';
    const std::size_t n = rng_() % kind_.members;
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out += ',';
      space(out);
      value(out, depth + 1);
      space(out);
    }
    if (lateFault()) {
      if (n) out += ',';
      fault(out);
    }
    out += ']';
  }

  std::mt19937_64 rng_;
  Kind kind_;
  bool lateFaults_ = false;
};

}  // namespace tavlo::testing
