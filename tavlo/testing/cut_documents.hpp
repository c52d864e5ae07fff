// Test helper (tavlo::testing): JSON documents made to break a reader that cuts them into
// pieces and joins what the pieces found: strings that look like structure, every backslash
// run, escapes that decode to the same names, numbers of every form (integers past 64 bits,
// decimals of 21 digits and more, up to and past 64 bytes, exponents of three and four
// digits) and white space of every length, empty containers, objects with many members
// whose names may repeat far apart, nesting around the depth limit, and faults anywhere.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tavlo/json/internal/plain_json.hpp"

namespace tavlo::testing {

class CutDocuments {
 public:
  explicit CutDocuments(std::uint64_t seed) : rng_(seed) {}

  std::string document() {
    std::string out;
    space(out);
    switch (below(24)) {
      case 0:
        deep(out, detail::kPlainDepthLimit - 1 + below(3));
        break;
      case 1:
        value(out, 3);  // mostly a scalar root
        break;
      case 2:
        wideObject(out);
        break;
      default:
        if (below(2)) {
          object(out, 0);
        } else {
          array(out, 0);
        }
    }
    space(out);
    if (below(4) == 0) fault(out);
    return out;
  }

 private:
  std::size_t below(std::size_t n) { return rng_() % n; }
  template <std::size_t N>
  const char* pick(const char* const (&items)[N]) {
    return items[below(N)];
  }

  void space(std::string& out) {
    static constexpr const char* kSpaces[] = {"", "", "", " ", "\n", "\t", "\r\n", "   \n\t  "};
    out += pick(kSpaces);
    if (below(40) == 0) out.append(below(300), ' ');
  }

  // String contents, between the quotes.
  void stringText(std::string& out) {
    static constexpr const char* kParts[] = {"a",
                                             ",",
                                             ":",
                                             "{",
                                             "}",
                                             "[",
                                             "]",
                                             "\\\"",
                                             " ",
                                             "\\\\",
                                             "\\n",
                                             "\\t",
                                             "\\/",
                                             "\\u0061",
                                             "\\u00e9",
                                             "\\ud83d\\ude08",
                                             "\\u002c",
                                             "\xC3\xA9",
                                             "\xE2\x82\xAC",
                                             "\xF0\x9F\x98\x88",
                                             "x,y",
                                             "\\\\\\\"",
                                             "\"",
                                             "\\u005c"};
    const std::size_t n = below(8);
    for (std::size_t i = 0; i < n; ++i) {
      if (below(6) == 0) {
        // A backslash run of any length; an odd one escapes what follows.
        const std::size_t run = 1 + below(9);
        out.append(run, '\\');
        if (run % 2 == 1) out += pick({"\"", "\\", "n", "u0062"});
      } else {
        const char* part = pick(kParts);
        // A bare quote ends the string early: the text is then mostly invalid.
        if (std::string_view(part) == "\"" && below(20) != 0) continue;
        out += part;
      }
    }
  }

  void string(std::string& out) {
    out += '"';
    stringText(out);
    out += '"';
  }

  // Names, some of which decode to the same text.
  void name(std::string& out, std::vector<std::string>& used) {
    static constexpr const char* kNames[] = {"a", "b",     "\xC3\xA9",         "",   "a,b", "\\\"",
                                             "}", "{\\\\", "\xF0\x9F\x98\x88", "id", "x:y"};
    // The same texts as some names above, escaped.
    static constexpr const char* kEscaped[] = {"\\u0061", "\\u0062", "\\u00e9", "\\u0022",
                                               "\\ud83d\\ude08"};
    std::string n = below(8) == 0 ? pick(kEscaped) : pick(kNames);
    // Mostly names not used before in the object (by their text), now and then a repeat,
    // which may be far from the first.
    if (below(60) != 0)
      while (std::find(used.begin(), used.end(), n) != used.end()) n += 'z';
    used.push_back(n);
    out += '"' + n + '"';
  }

  void number(std::string& out) {
    static constexpr const char* kNumbers[] = {
        "0", "-0", "1", "-1", "12345", "1.5", "-0.25", "1e5", "1E+5", "2.5e-3",
        "9223372036854775807", "9223372036854775808", "4.9e-324", "0.000000000000000000001",
        "123456789012345678901.5", "-0.1234567890123456789012345", "1.5e100", "-2.5E-099",
        "1e+0100", "6.02214076e0023",
        // 64 and 65 bytes, with and without an exponent
        "1.23456789012345678901234567890123456789012345678901234567890123",
        "-1.23456789012345678901234567890123456789012345678901234567890123",
        "1.23456789012345678901234567890123456789012345678901234567890e-5",
        "1.234567890123456789012345678901234567890123456789012345678901e-5"};
    // Numbers the walk leaves to the notation, and texts that are no numbers.
    static constexpr const char* kOutside[] = {"18446744073709551616",
                                               "123456789012345678901234567890",
                                               "1e400",
                                               "-1e400",
                                               "01",
                                               "1.",
                                               "-",
                                               ".5",
                                               "1e",
                                               "+1",
                                               "0x1"};
    out += below(40) == 0 ? pick(kOutside) : pick(kNumbers);
  }

  void value(std::string& out, int depth) {
    const std::size_t roll = below(12);
    if (depth < 4 && roll < 3) return object(out, depth + 1);
    if (depth < 4 && roll < 5) return array(out, depth + 1);
    switch (below(5)) {
      case 0:
        return number(out);
      case 1:
        out += pick({"true", "false", "null"});
        return;
      default:
        return string(out);
    }
  }

  void object(std::string& out, int depth) {
    out += '{';
    std::vector<std::string> used;
    const std::size_t n = below(9);
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out += ',';
      space(out);
      name(out, used);
      space(out);
      out += ':';
      space(out);
      value(out, depth);
      space(out);
    }
    out += '}';
  }

  void array(std::string& out, int depth) {
    out += '[';
    const std::size_t n = below(9);
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out += ',';
      space(out);
      value(out, depth);
      space(out);
    }
    out += ']';
  }

  // An object with many members, whose names may repeat far apart.
  void wideObject(std::string& out) {
    out += '{';
    const std::size_t n = 20 + below(200);
    const std::size_t repeat = below(3) == 0 ? below(n) : n;
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out += ',';
      if (i == repeat) {
        out += "\"\\u006b0\":";  // "k0" once more, escaped
      } else {
        out += "\"k" + std::to_string(i) + "\":";
      }
      value(out, 3);
    }
    out += '}';
  }

  // Nesting `levels` deep through objects and arrays with members on both sides, so the
  // pieces that open and close them start and end inside.
  void deep(std::string& out, std::size_t levels) {
    std::vector<bool> objects;
    for (std::size_t i = 0; i < levels; ++i) {
      objects.push_back(below(2) == 0);
      out += objects.back() ? "{\"a\":1,\"b\":" : "[1,";
    }
    out += below(2) ? "0" : "{}";
    for (std::size_t i = levels; i-- > 0;) out += objects[i] ? ",\"c\":2}" : ",2]";
  }

  // One fault anywhere: a byte changed, taken out or added, the text cut short or followed.
  void fault(std::string& out) {
    if (out.empty()) return;
    const std::size_t at = below(out.size());
    static constexpr const char* kBytes[] = {",",  ":",    "{",    "}", "[", "]",    "\"",
                                             "\\", "\xFF", "\x01", "1", " ", "\xC3", "\x80"};
    switch (below(6)) {
      case 0:
        out[at] = pick(kBytes)[0];
        break;
      case 1:
        out.erase(at, 1);
        break;
      case 2:
        out.insert(at, pick(kBytes));
        break;
      case 3:
        out.resize(at);
        break;
      case 4:
        out += pick({",", "]", "}", "x", " 1", ",{}"});
        break;
      default:
        // A closing bracket of the other kind.
        for (std::size_t i = at; i < out.size(); ++i) {
          if (out[i] == '}' || out[i] == ']') {
            out[i] = out[i] == '}' ? ']' : '}';
            break;
          }
        }
    }
  }

  std::mt19937_64 rng_;
};

}  // namespace tavlo::testing
