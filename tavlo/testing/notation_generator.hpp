// Test helper (tavlo::testing): adversarial notation text. Every syntax form (objects, lists,
// dotted, quoted, escaped and indexed names, swaps, deletions, comments, line breaks as
// separators), every kind of value (numbers of every spelling and length, times, Base64,
// quoted and escaped texts, texts holding `//`), repeated and overlapping names, nesting up
// to and past the depth limit, Unicode white space, invalid UTF-8, and texts cut or changed
// at a random place so errors fall everywhere.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "value/limits.hpp"

namespace tavlo::testing {

// Builds text by mutual recursion: `value` opens an object and calls `properties`, which calls
// `value` for what follows each colon. Both get a depth that cuts the recursion off. `text` then
// may damage the result, so callers must expect malformed input as well as well-formed.
class NotationGenerator {
 public:
  // A seed replays its texts within one build. Several draws sit in operands of one `+`, whose
  // order the language leaves open, so another compiler may give other texts.
  explicit NotationGenerator(std::uint64_t seed) : rng_(seed) {}

  // A whole text: a bare list of properties (read with object detection) or one value, now
  // and then cut short or changed at one place.
  std::string text() {
    std::string out;
    // Out of 40 draws, 0 gives deep nesting, 1 to 9 a single value, and the other 30 a bare
    // property list.
    const std::size_t form = pick(40);
    if (form == 0)
      out = deep();
    else if (form < 10)
      out = value(0);
    else
      out = properties(0);
    // Five draws in eight leave the text whole.
    switch (pick(8)) {
      case 0:
        // The new length runs from 0 to the full size, so the result can be empty or unchanged.
        // The cut is by byte and may split a UTF-8 character.
        out.resize(pick(out.size() + 1));
        break;
      case 1:
        // The literal holds 15 characters and `pick(15)` must match that count. The `+ 1` lets the
        // character also land at the very end.
        out.insert(pick(out.size() + 1), 1, ":{}[],\"\\^/\n .@%"[pick(15)]);
        break;
      case 2:
        // An empty text is skipped because `pick(0)` would divide by zero.
        if (!out.empty()) out.erase(pick(out.size()), 1);
        break;
      default:
        break;
    }
    return out;
  }

  // `n` must not be 0. Calls from outside draw on the same engine and so change the texts that
  // follow.
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }

 private:
  template <std::size_t N>
  const char* from(const char* const (&pool)[N]) {
    return pool[pick(N)];
  }

  std::string name() {
    // Entries are notation text as written, quotes and backslashes included. The em space before
    // `a` is split into two literals because a hex escape takes in every hex digit after it, and
    // `a` is one.
    static const char* const kNames[] = {"a",
                                         "b",
                                         "c",
                                         "id",
                                         "name",
                                         "a.b",
                                         "a.b.c",
                                         "b.a",
                                         "x y",
                                         " sp ",
                                         "1",
                                         "2.5",
                                         "-3",
                                         "true",
                                         "null",
                                         "2020-01-01T00:00:00Z",
                                         "é",
                                         "ключ",
                                         "\"a\"",
                                         "\"a.b\"",
                                         "\"\"",
                                         "\"1\"",
                                         "\" x \"",
                                         "\"a,b\"",
                                         "\"*\"",
                                         "\"a|b\"",
                                         "\"a}b\"",
                                         "\"a[0]\"",
                                         "a\\.b",
                                         "a\\,b",
                                         "a\\\\b",
                                         "a\\\"b",
                                         "a[0]",
                                         "a[]",
                                         "a[-1]",
                                         "a[^0]",
                                         "[0]",
                                         "a..b",
                                         ".a",
                                         "a.",
                                         "a/b",
                                         "a//b",
                                         "a\xC2\xA0",
                                         "\xE2\x80\x83"
                                         "a",
                                         "\"a\\\"b\"",
                                         "\"a\\u0041\"",
                                         "\"a\\\\\"",
                                         "a\\u002e",
                                         "1x",
                                         "a.1",
                                         "a.b[1]",
                                         "a b.c",
                                         "\"a\".b",
                                         "x\"a\"",
                                         "0x10",
                                         "a\xFF",
                                         "a.\"b\"",
                                         "\"a.b\".c"};
    // A third of the names come from a tiny set, so that one object often repeats a name or holds
    // both `a` and `a.b`, which the large pool would rarely produce.
    if (pick(3) == 0) {
      std::string n(1, "abc"[pick(3)]);
      if (pick(2)) n += std::string(".") + "abc"[pick(3)];
      return n;
    }
    return from(kNames);
  }

  std::string scalar() {
    // Adjacent literals join, so the long run of digits is a single entry that ends in `.5`.
    // `2.4703282292062327e-324` lies just under half of the smallest positive double and rounds to
    // zero, while `4.9e-324` does not.
    static const char* const kScalars[] = {
        "1",
        "-0",
        "007",
        "1.5",
        "-2.25",
        "0.1",
        "1e3",
        "1E-3",
        ".5",
        "5.",
        "-.5",
        "0x1F",
        "0x1p3",
        "1_000",
        "1__0",
        "_1",
        "+1",
        "+1.5",
        "123456789012345678",
        "1234567890123456789",
        "-1234567890123456789",
        "12345678901234567890",
        "123456789012345678901234",
        "-9223372036854775808",
        "9223372036854775807",
        "9223372036854775808",
        "18446744073709551616",
        "1.00000000000000000000001",
        "0.30000000000000000000000000000000000001",
        "179769313486231570000000000000000000000000000000000"
        "0000000000000000000000000000000000000000000000000000"
        "0000000000000000000000000000000000000000000000000000"
        "0000000000000000000000000000000000000000000000000000"
        "0000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000.5",
        "1e400",
        "4.9e-324",
        "2.4703282292062327e-324",
        "inf",
        "-inf",
        "+Infinity",
        "nan",
        "true",
        "false",
        "null",
        "True",
        "nul",
        "undefined",
        "2020-01-01T12:00:00Z",
        "2020-01-01T12:00:00.5+02:00",
        "2020-13-01T00:00:00Z",
        "2020-01-01",
        "1234-56-78x",
        "hello",
        "hello world",
        "http://x.y/z",
        "a // comment",
        "a//b",
        "1 // one",
        "1// one",
        "%aGVsbG8=",
        "%aGVsbG8",
        "%",
        "%%",
        "@file",
        "@",
        "\"quoted\"",
        "\"with \\\"esc\\\" \\n \\u00e9 \\ud83d\\ude00 \\ud800\"",
        "\"a//b\"",
        "\"\"",
        "\"unterminated",
        "a\\,b",
        "a\\nb",
        "a\\q",
        "\\u0041",
        "\\ud83d\\ude00x",
        "a\\",
        "é ü",
        "\xC2\xA0x\xC2\xA0",
        "\xE2\x80\x83",
        "",
        " ",
        "x\ty",
        "x\ry",
        "\xFF",
        "\xC3",
        "\xED\xA0\x80",
        "a ^ b"};
    if (pick(12) == 0) {
      // A long text, now and then with an escape inside.
      std::string s(1 + pick(300), "xé "[pick(2)]);
      // The length is 1 to 300, so `pick` never gets 0. What goes in is a backslash and an `n`,
      // not a line break.
      if (pick(2)) s.insert(pick(s.size()), "\\n");
      return s;
    }
    // The shift of 0 to 63 spreads the lengths from one digit to twenty.
    if (pick(12) == 0) return std::to_string(rng_() >> pick(64));
    // `std::to_string` prints six decimals, so 12345 becomes 123.45 and then `123.450000`, which
    // gives trailing zeros.
    if (pick(12) == 0) return std::to_string(double(rng_() % 100000) / 100.0);
    return from(kScalars);
  }

  std::string space() {
    // The note ends with its own line break; without it, the comment would swallow the token that
    // follows.
    static const char* const kSpaces[] = {"",   "",   "",     " ",        "  ",
                                          "\n", "\t", "\r\n", "\xC2\xA0", " // note\n"};
    return from(kSpaces);
  }

  std::string value(std::size_t depth) {
    // Up to depth 6, two draws in ten open an object, two a list, one takes a ready-made empty
    // form and five give a scalar. Deeper, the result is 5 to 9, so just scalars remain and the
    // recursion stops.
    const std::size_t choice = depth > 6 ? 5 + pick(5) : pick(10);
    switch (choice) {
      case 0:
      case 1:
        return space() + "{" + properties(depth + 1) + space() + "}";
      case 2:
      case 3: {
        std::string out = "[" + space();
        // `n` is drawn once, in the initialiser. Drawing it in the condition would change the
        // bound on each turn.
        for (std::size_t i = 0, n = pick(5); i < n; ++i) {
          if (i) out += pick(10) ? ", " : ",\n";
          out += value(depth + 1);
        }
        return out + space() + "]";
      }
      case 4: {
        static const char* const kEmpty[] = {"{}", "[]", "{ }", "[ ]", "{,}", "{// c\n}", "[,]"};
        return from(kEmpty);
      }
      default:
        return space() + scalar();
    }
  }

  // Properties separated by commas, line breaks or comments, without the braces.
  std::string properties(std::size_t depth) {
    std::string out;
    for (std::size_t i = 0, n = pick(6); i < n; ++i) {
      static const char* const kSeparators[] = {", ", ",", "\n", ",,", " // c\n", ",\n"};
      static const char* const kColons[] = {": ", ":", " : ", ":\t"};
      if (i) out += from(kSeparators);
      out += space() + name();
      // `name{...}` calls `properties` directly and so bypasses the depth test in `value`; hence
      // this second limit. Past depth 8 the constant 2 selects the default case, and `value` at
      // that depth returns a scalar. Otherwise one property in twelve is a swap and one a nested
      // object.
      switch (depth > 8 ? 2 : pick(12)) {
        case 0:
          out += " ^ " + name();
          continue;
        case 1:
          // `name{...}` needs no colon.
          out += pick(2) ? "{" : ": {";
          out += properties(depth + 1) + "}";
          continue;
        default:
          out += from(kColons);
          // Depth is passed on unchanged, because `value` adds one itself when it opens a
          // container.
          out += value(depth);
      }
    }
    return out;
  }

  // Objects or lists nested around the depth limit, with a name or value inside.
  std::string deep() {
    // Gives from 12 levels below the limit to 11 above it, so texts land on both sides. The limit
    // must be at least 12 for the subtraction to hold.
    const std::size_t levels = kMaxNestingDepth - 12 + pick(24);
    const bool lists = pick(2);
    std::string out;
    // Each turn opens exactly one bracket, whichever name is used, so the closing loop can repeat
    // the same count. `lists` is drawn once, which keeps openers and closers of one kind.
    for (std::size_t i = 0; i < levels; ++i) out += lists ? "[" : (pick(8) ? "{a: " : "{a.b: ");
    out += scalar();
    for (std::size_t i = 0; i < levels; ++i) out += lists ? "]" : "}";
    return out;
  }

  std::mt19937_64 rng_;
};

}  // namespace tavlo::testing
