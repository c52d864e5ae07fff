// Test helpers (kesso::testing): data written as JSON, and the host functions of
// host_functions.hpp.
#pragma once

#include <gtest/gtest.h>
#include <simdjson.h>

#include <string>
#include <string_view>

#include "kesso/testing/host_functions.hpp"
#include "value/function.hpp"
#include "value/value.hpp"

namespace kesso::testing {

inline tavlo::Value fromJson(simdjson::dom::element e) {
  using simdjson::dom::element_type;
  switch (e.type()) {
    case element_type::ARRAY: {
      tavlo::Value list = tavlo::Value::NewList();
      for (simdjson::dom::element item : e.get_array()) list.asList().push_back(fromJson(item));
      return list;
    }
    case element_type::OBJECT: {
      tavlo::Value map = tavlo::Value::NewMap();
      for (auto field : e.get_object()) map.asMap().set(field.key, fromJson(field.value));
      return map;
    }
    case element_type::INT64:
      return tavlo::Value(std::int64_t(e.get_int64()));
    case element_type::UINT64:
      return tavlo::Value(std::uint64_t(e.get_uint64()));
    case element_type::DOUBLE:
      return tavlo::Value(double(e.get_double()));
    case element_type::STRING:
      return tavlo::Value(std::string_view(e.get_string()));
    case element_type::BOOL:
      return tavlo::Value(bool(e.get_bool()));
    default:
      return tavlo::Value();
  }
}

// Data written as JSON: integers become Int, numbers with a point or exponent Float.
inline tavlo::Value J(std::string_view json) {
  simdjson::dom::parser parser;
  simdjson::padded_string padded(json);
  simdjson::dom::element root;
  auto error = parser.parse(padded).get(root);
  EXPECT_FALSE(error) << "bad test JSON: " << json;
  if (error) return tavlo::Value();
  return fromJson(root);
}

// A map from the JSON object `json` with `name` added.
inline tavlo::Value With(tavlo::Value map, std::string_view name, tavlo::Value v) {
  map.asMap().set(name, std::move(v));
  return map;
}

}  // namespace kesso::testing
