// Test helper (tavlo::testing): decodes JSON text into a Value, independently of the notation
// parser, with the notation's number rule: an integer literal within 64 bits is an Int, a
// literal with `.`, `e` or `E` is a Float, an integer above the Int range is a Uint while it
// fits 64 bits, and a wider one stays text.
#pragma once

#include <simdjson.h>

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "value/value.hpp"

namespace tavlo::testing {

namespace json_detail {

inline std::optional<Value> decode(simdjson::ondemand::value v, int depth);

inline std::optional<Value> decodeNumber(simdjson::ondemand::value v) {
  std::string_view token = v.raw_json_token();
  while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' ||
                            token.back() == '\r')) {
    token.remove_suffix(1);
  }
  if (token.find_first_of(".eE") != std::string_view::npos) {
    // from_chars rounds texts of any length correctly; the parser's get_double does not.
    double d;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), d);
    if (ec != std::errc() || end != token.data() + token.size()) return std::nullopt;
    return Value(d);
  }
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), n);
  if (ec == std::errc() && end == token.data() + token.size()) return Value(n);
  std::uint64_t u = 0;
  auto [uend, uec] = std::from_chars(token.data(), token.data() + token.size(), u);
  if (uec == std::errc() && uend == token.data() + token.size()) return Value(u);
  return Value(token);
}

inline std::optional<Value> decode(simdjson::ondemand::value v, int depth) {
  if (depth > 500) return std::nullopt;
  simdjson::ondemand::json_type type;
  if (v.type().get(type) != simdjson::SUCCESS) return std::nullopt;
  switch (type) {
    case simdjson::ondemand::json_type::null:
      if (!v.is_null()) return std::nullopt;
      return Value();
    case simdjson::ondemand::json_type::boolean: {
      bool b;
      if (v.get_bool().get(b) != simdjson::SUCCESS) return std::nullopt;
      return Value(b);
    }
    case simdjson::ondemand::json_type::number:
      return decodeNumber(v);
    case simdjson::ondemand::json_type::string: {
      std::string_view s;
      if (v.get_string().get(s) != simdjson::SUCCESS) return std::nullopt;
      return Value(s);
    }
    case simdjson::ondemand::json_type::array: {
      simdjson::ondemand::array arr;
      if (v.get_array().get(arr) != simdjson::SUCCESS) return std::nullopt;
      Value out = Value::NewList();
      for (auto item : arr) {
        simdjson::ondemand::value iv;
        if (item.get(iv) != simdjson::SUCCESS) return std::nullopt;
        auto decoded = decode(iv, depth + 1);
        if (!decoded) return std::nullopt;
        out.asList().push_back(std::move(*decoded));
      }
      return out;
    }
    case simdjson::ondemand::json_type::object: {
      simdjson::ondemand::object obj;
      if (v.get_object().get(obj) != simdjson::SUCCESS) return std::nullopt;
      Value out = Value::NewMap();
      for (auto field : obj) {
        std::string_view key;
        if (field.unescaped_key().get(key) != simdjson::SUCCESS) return std::nullopt;
        std::string keyCopy(key);
        simdjson::ondemand::value fv;
        if (field.value().get(fv) != simdjson::SUCCESS) return std::nullopt;
        auto decoded = decode(fv, depth + 1);
        if (!decoded) return std::nullopt;
        out.asMap().set(keyCopy, std::move(*decoded));
      }
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace json_detail

// The Value of a JSON text, or nullopt when the text is not valid JSON.
inline std::optional<Value> DecodeJSON(std::string_view json) {
  // Wrapping the text in a list lets top-level scalars go through the same path.
  std::string wrapped;
  wrapped.reserve(json.size() + 2);
  wrapped += '[';
  wrapped += json;
  wrapped += ']';
  simdjson::padded_string padded(wrapped);
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  if (parser.iterate(padded).get(doc) != simdjson::SUCCESS) return std::nullopt;
  simdjson::ondemand::array arr;
  if (doc.get_array().get(arr) != simdjson::SUCCESS) return std::nullopt;
  std::optional<Value> result;
  std::size_t count = 0;
  for (auto item : arr) {
    simdjson::ondemand::value v;
    if (item.get(v) != simdjson::SUCCESS) return std::nullopt;
    result = json_detail::decode(v, 0);
    if (!result) return std::nullopt;
    ++count;
  }
  if (count != 1) return std::nullopt;
  return result;
}

// DecodeJSON for texts a test writes itself: invalid JSON is a test bug and yields a
// String that no expectation will match.
inline Value J(std::string_view json) {
  auto v = DecodeJSON(json);
  return v ? *v : Value("<invalid JSON in test>");
}

}  // namespace tavlo::testing
