/*
 * Turns a failed comparison into a log message and an abort. RequireSame prints the two values
 * through Show and then hands over to Require, which prints the reason and the input and ends the
 * process, so the values come first in the log.
 */
#include "fuzz/testing/check.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tavlo/render.hpp"

namespace tavlo::fuzzing {

namespace {

// Leaves printable ASCII alone and doubles the backslash, so a literal backslash cannot be
// mistaken for the start of an escape; a NUL byte becomes \x00 and does not cut the %s output
// short.
std::string escaped(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7f) {
      out.push_back(char(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

std::string Show(const Value& v) {
  return std::string(KindName(v.kind())) + " " + escaped(Marshal(v));
}

void Require(bool ok, std::string_view what, std::string_view input) {
  if (ok) return;
  std::fprintf(stderr, "FAILED: %.*s\n  input: %s\n", int(what.size()), what.data(),
               escaped(input).c_str());
  std::abort();
}

void RequireSame(bool ok, std::string_view what, std::string_view input, const Value& expected,
                 const Value& actual) {
  if (ok) return;
  std::fprintf(stderr, "  expected: %s\n  actual:   %s\n", Show(expected).c_str(),
               Show(actual).c_str());
  Require(false, what, input);
}

}  // namespace tavlo::fuzzing
