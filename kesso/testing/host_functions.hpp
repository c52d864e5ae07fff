// Tests: host functions for expressions to call.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "value/function.hpp"
#include "value/value.hpp"

namespace kesso::testing {

// A parameterless function returning `result` (declared as `type`).
inline tavlo::Value Lazy(tavlo::FuncType type, tavlo::Value result) {
  return tavlo::MakeFunction({{}, false, {type}},
                             [result](std::span<const tavlo::Value>) -> tavlo::CallResult {
                               return std::vector<tavlo::Value>{result};
                             });
}

// add(a, b): the sum of two Int64, failing where it would overflow.
inline tavlo::Value CheckedAdd() {
  return tavlo::MakeFunction(
      {{tavlo::FuncType::Int64, tavlo::FuncType::Int64}, false, {tavlo::FuncType::Int64}},
      [](std::span<const tavlo::Value> a) -> tavlo::CallResult {
        std::int64_t sum = 0;
        if (__builtin_add_overflow(a[0].asInt(), a[1].asInt(), &sum))
          return std::unexpected(std::string("integer overflow"));
        return std::vector<tavlo::Value>{tavlo::Value(sum)};
      });
}

}  // namespace kesso::testing
