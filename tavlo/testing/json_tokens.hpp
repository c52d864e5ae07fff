// Fragments of JSON text that the fuzz targets reading JSON splice their inputs from: every
// structural character, names that repeat after decoding, numbers at the edges of the
// integer and double ranges and past 20 digits, escapes cut anywhere (lone surrogates, a
// backslash without its escape), raw and invalid UTF-8, a byte order mark, a comment, and a
// few whole documents with nesting, repeated names and syntax inside strings.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace tavlo::testing {

inline const std::vector<std::string>& JSONTokens() {
  static const std::vector<std::string> tokens = {
      // Structure and white space.
      "{", "}", "[", "]", ",", ":", " ", "\n", "\t", "\"", "\\", "//",
      // Escapes, whole and cut short.
      "\\\\", "\\\"", "\\u", "\\ud83d", "\\udc00",
      // Member names.
      "\"a\"", "\"a\":", "\"b\":", "\"id\"",
      "\"id\":", "\"items\":", "\".5\":", "\"\":", "\"1\":", "\"\\u0061\":",
      // Strings.
      "\"\\u00e9\"", "\"\\ud83d\\ude08\"", "\"\\ud800\"", "\"x\\ny\"", "\"\\\"\\\\\"",
      // Numbers.
      "0", "1", "-", "-0", "-0.0", "0.5", "1.5e3", "1e400", "1e-400", "12345678901234567890123",
      "0.1000000000000000055511151231257827", "18446744073709551615", "18446744073709551616",
      "9223372036854775808", "-9223372036854775809",
      // Words, whole and not.
      "null", "nul", "true", "false", "falsex",
      // Bytes: UTF-8, invalid, a byte order mark, a control character.
      "\xC3\xA9", "\xFF", "\xEF\xBB\xBF", "\x01",
      // Whole documents.
      "{\"a\": [1, {\"b\": null}]}", "{\"a\": [1, {\"id\": 2}], \"b\": {\"id\": null}}",
      "{\"b\": [1, {\"id\": 2}], \"a\": {\"id\": null}}", "[{\"id\": 1}, {\"id\": 1, \"id\": 2}]",
      "{\"a\": 1, \"\\u0061\": 2}", "[[], {}, [1, [2, {\"a\": [3]}]], {\"b\": {}}]",
      "{\"a\": [1, {\"b\": \"x,}\"}], \"c\": {\"a\": 1, \"\\u0061\": 2}}",
      "[[1, [2, 3], {\"a\": \"\\\\\\\"\"}], \"],[\", 4]"};
  return tokens;
}

// A target's own fragments followed by the JSON tokens.
inline std::vector<std::string> WithJSONTokens(std::initializer_list<std::string> own) {
  std::vector<std::string> all(own);
  all.insert(all.end(), JSONTokens().begin(), JSONTokens().end());
  return all;
}

}  // namespace tavlo::testing
