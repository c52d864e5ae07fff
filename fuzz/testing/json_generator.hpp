// JSON documents built from a fuzzer's choices, with the value the text stands for: numbers of
// any length and exponent (decimals of 21 and more digits, -0, integers past 64 bits), strings
// with every kind of escape and raw UTF-8, keys that look like numbers or paths, repeated
// member names and white space between all tokens.
#pragma once

#include <string>

#include "fuzz/testing/fuzz_input.hpp"
#include "value/value.hpp"

namespace tavlo::fuzzing {

struct GeneratedJSON {
  std::string text;
  // The document as plain JSON data: every number a Float (the correctly rounded double of its
  // text), objects as Map where a repeated name keeps its last value.
  Value value;
  // The same data with every number as the text it was written with.
  Value literal;
};

GeneratedJSON GenerateJSON(ByteReader& choices);

}  // namespace tavlo::fuzzing
