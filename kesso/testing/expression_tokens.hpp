// Fragments of expressions that the fuzz targets comparing runs on records splice their
// inputs from: names, every operator, literals at the edges (a long integer, an empty text,
// a text that looks like a number), paths into a name, membership, filters and calls, the
// NUL byte that ends the expression and choice bytes for the record after it.
#pragma once

#include <string>
#include <vector>

namespace kesso::testing {

inline const std::vector<std::string>& ExpressionTokens() {
  static const std::vector<std::string> tokens = {
      // Names.
      "a", "b", "n", "length", "missing",
      // Operators.
      " > ", " >= ", " < ", " == ", " != ", " + ", " - ", " * ", " / ", " % ", " ^ ", " and ",
      " or ", "not ", "-", "(", ")",
      // Literals.
      "1", "0", "2.5", "99999999999999999999", "\"x\"", "\"10\"", "\"\"",
      // Paths, membership, filters and calls.
      ".a", ".b.c", "[0]", " in b", " contains ", " where ", "f(", "a(1)", ", ",
      // The end of the expression, and choices for the record.
      std::string(1, '\0'), "\x01\x02\x03\x04\x05\x06\x07",
      // Whole expressions.
      "a > 1 and b", "b where a > 1", "not (a + b) * n % 2 == 1 or missing"};
  return tokens;
}

}  // namespace kesso::testing
