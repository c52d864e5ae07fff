// Expressions and records for comparing FlatProgram with the Interpreter (kesso::testing).
// The choices come from a source with `below(n)`: a seeded random engine in the unit test, the
// fuzzer's bytes in the fuzz target. Expressions are mostly of the parts FlatProgram covers,
// with now and then one it leaves to the interpreter; record values are of every kind, with
// the edges of each (64-bit ends, NaN, infinities, -0, texts that look like numbers, long and
// non-ASCII texts, host functions, containers), and names may be absent.
#pragma once

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "value/function.hpp"
#include "value/value.hpp"

namespace kesso::testing {

// The map the interpreter runs against for a record of one slot per name: the present slots
// under their names.
inline tavlo::Value MapOf(const std::vector<std::string>& names,
                          const std::vector<std::optional<tavlo::Value>>& slots) {
  tavlo::Value map = tavlo::Value::NewMap();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (slots[i]) map.asMap().set(names[i], *slots[i]);
  return map;
}

// A seeded source of choices for the generator.
class RandomChoices {
 public:
  explicit RandomChoices(std::uint64_t seed) : rng_(seed) {}
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }

 private:
  std::mt19937_64 rng_;
};

template <class Choices>
class FlatRecordGenerator {
 public:
  explicit FlatRecordGenerator(Choices& choices) : c_(choices) {}

  std::string expression(int depth = 0) {
    static const char* kNames[] = {"a", "b", "n", "length", "lower", "missing"};
    static const char* kLiterals[] = {
        "0",    "1",     "2.5",    "-1",    "99999999999999999999", "0.0",
        "\"\"", "\"x\"", "\"10\"", "\"ü\"", "9223372036854775808"};
    static const char* kBinary[] = {
        " + ",  " - ", " * ",  " / ",   " % ",  " ^ ",  " == ",       " != ",         " < ",
        " <= ", " > ", " >= ", " and ", " or ", " in ", " contains ", " startswith ", " endswith "};
    // Parts the flat program leaves to the interpreter.
    static const char* kOther[] = {".a", "[0]", " before a", " where a", "(1)"};
    if (depth > 4 || c_.below(3) == 0) {
      if (c_.below(3) == 0) return kLiterals[c_.below(std::size(kLiterals))];
      return kNames[c_.below(std::size(kNames))];
    }
    switch (c_.below(12)) {
      case 0:
        return "not " + expression(depth + 1);
      case 1:
        return "-" + expression(depth + 1);
      case 2:
        return "+(" + expression(depth + 1) + ")";
      case 3:
        return expression(depth + 1) + kOther[c_.below(std::size(kOther))];
      case 4:
        return c_.below(8) == 0 ? "@" : "!" + expression(depth + 1);
      default:
        return "(" + expression(depth + 1) + kBinary[c_.below(std::size(kBinary))] +
               expression(depth + 1) + ")";
    }
  }

  // One slot per name: the record's entry under it, or nullopt for an absent one.
  std::vector<std::optional<tavlo::Value>> record(std::size_t names) {
    std::vector<std::optional<tavlo::Value>> slots(names);
    for (auto& slot : slots)
      if (c_.below(5) != 0) slot = value(0);
    return slots;
  }

  // Which slots the host cannot give (as entries it fails to convert): about one in four.
  std::vector<char> unavailable(std::size_t names) {
    std::vector<char> out(names);
    for (char& u : out) u = c_.below(4) == 0;
    return out;
  }

  tavlo::Value value(int depth) {
    switch (c_.below(depth > 1 ? 12 : 14)) {
      case 0:
        return tavlo::Value();
      case 1:
        return tavlo::Value(c_.below(2) == 0);
      case 2: {
        const std::int64_t ints[] = {0,
                                     1,
                                     -1,
                                     2,
                                     3,
                                     10,
                                     std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max(),
                                     (std::int64_t{1} << 53) + 1};
        return tavlo::Value(ints[c_.below(std::size(ints))]);
      }
      case 3: {
        const std::uint64_t uints[] = {0, std::uint64_t{1} << 63,
                                       std::numeric_limits<std::uint64_t>::max()};
        return tavlo::Value(uints[c_.below(std::size(uints))]);
      }
      case 4: {
        const double floats[] = {0.5,
                                 -0.0,
                                 0.0,
                                 2.5,
                                 -3.75,
                                 1e308,
                                 std::nan(""),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity()};
        return tavlo::Value(floats[c_.below(std::size(floats))]);
      }
      case 5:
      case 6: {
        static const char* texts[] = {
            "", "x", "10", "2.5", "ü", "a longer text of many bytes", "true", "2024-01-01"};
        return tavlo::Value(texts[c_.below(std::size(texts))]);
      }
      case 7:
        return tavlo::Value::FromBytes(c_.below(2) ? "x" : "\xff\xfe");
      case 8:
        return tavlo::Value::FromTime(
            tavlo::Time{static_cast<std::int64_t>(c_.below(3)), 0, 0, "UTC"});
      case 9:
        // A lazy number: it reads as what it returns.
        return tavlo::MakeFunction({{}, false, {tavlo::FuncType::Int64}},
                                   [](std::span<const tavlo::Value>) -> tavlo::CallResult {
                                     return std::vector<tavlo::Value>{tavlo::Value(7)};
                                   });
      case 10:
      case 11: {
        tavlo::Value list = tavlo::Value::NewList();
        for (std::size_t i = c_.below(3); i > 0; --i) list.asList().push_back(value(depth + 1));
        return list;
      }
      default: {
        tavlo::Value map = tavlo::Value::NewMap();
        for (const char* key : {"a", "x"})
          if (c_.below(2)) map.asMap().set(key, value(depth + 1));
        return map;
      }
    }
  }

 private:
  Choices& c_;
};

}  // namespace kesso::testing
