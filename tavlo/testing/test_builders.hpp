// Test helpers (tavlo::testing): compact builders for Values, L({1, "a"}), M({{"k", 1}}),
// A({{Value(1), "one"}}).
#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>

#include "value/value.hpp"

namespace tavlo::testing {

// Items go in as written; L({}) gives an empty list, not null.
inline Value L(std::initializer_list<Value> items) {
  Value v = Value::NewList();
  for (const Value& item : items) v.asList().push_back(item);
  return v;
}

// Entries keep the order written here, which tests of entry order rely on.
inline Value M(std::initializer_list<std::pair<std::string_view, Value>> entries) {
  Value v = Value::NewMap();
  for (const auto& [key, item] : entries) v.asMap().set(key, item);
  return v;
}

// Keys are Values and keep their kind, so Value(1) is an integer key and Value("1") a text one.
inline Value A(std::initializer_list<std::pair<Value, Value>> entries) {
  Value v = Value::NewAnyMap();
  for (const auto& [key, item] : entries) v.asAnyMap().set(key, item);
  return v;
}

inline Value B(std::string_view bytes) { return Value::FromBytes(bytes); }

}  // namespace tavlo::testing
