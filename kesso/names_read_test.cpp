/*
 * Checks that the names reported for an expression are enough to evaluate it. One test compares
 * the names and the whole-value flag with a fixed table. The other draws random expressions and
 * records, runs a parsed tree on the full record and on a copy cut down to the reported names, and
 * expects equal values or an error from both. The generator's names and the record's keys overlap
 * only in part, so lookups that hit, lookups that miss and entries no expression mentions all
 * occur.
 */
#include "kesso/names_read.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kesso/interpreter.hpp"
#include "kesso/parser.hpp"
#include "value/function.hpp"
#include "value/print.hpp"

namespace kesso {
namespace {

using tavlo::Value;

TEST(NamesRead, ListsEveryIdentifierOnceAndNotesTheWholeValue) {
  struct Case {
    const char* expression;
    std::vector<std::string> names;
    bool whole;
  };
  const Case cases[] = {
      {"price > 10 and tags contains \"x\"", {"price", "tags"}, false},
      {"a.b.c + a", {"a", "b", "c"}, false},
      {"items where (price > limit)", {"items", "price", "limit"}, false},
      {"f(x, g(y))[i:j]", {"f", "x", "g", "y", "i", "j"}, false},
      {"name.length > 2 and name.upper == \"AB\"", {"name", "length", "upper"}, false},
      {"@ where price > 1", {"@", "price"}, true},
      {"\"text\" + 1", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    ParseResult parsed = Parse(c.expression);
    ASSERT_FALSE(parsed.err) << parsed.err.Message();
    const NamesRead read = NamesReadBy(parsed.ast);
    EXPECT_EQ(read.names, c.names);
    EXPECT_EQ(read.wholeValue, c.whole);
  }
}

// `record` keeping only the entries under `names`.
Value restricted(const Value& record, const std::vector<std::string>& names) {
  // A name the record lacks is skipped rather than set to null, so a lookup that misses in the
  // full record misses here too, and the options about missing names act alike on both.
  Value out = Value::NewMap();
  for (const std::string& name : names)
    if (const Value* v = record.asMap().find(name)) out.asMap().set(name, *v);
  return out;
}

// Random expressions over a few names, and random records holding some of them (and names
// the expressions never use), of every kind the interpreter treats differently.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  std::string expression(int depth = 0) {
    static const char* kNames[] = {"a", "b", "items", "name", "length", "lower", "f", "n", "@"};
    static const char* kBinary[] = {
        " + ",  " - ",   " * ",  " / ",        " % ",  " == ",         " != ",    " < ",
        " >= ", " and ", " or ", " contains ", " in ", " startsWith ", " where ", " before "};
    // Depth 4 forces a leaf, which ends the recursion; at smaller depths one draw in three stops
    // early.
    if (depth > 3 || pick(3) == 0) {
      switch (pick(4)) {
        case 0:
          // Gives -1 to 3, so zero divisors and negative indexes turn up.
          return std::to_string(static_cast<int>(pick(5)) - 1);
        case 1:
          return "\"x\"";
        default:
          return kNames[pick(std::size(kNames))];
      }
    }
    switch (pick(6)) {
      case 0:
        return "not " + expression(depth + 1);
      case 1:
        return expression(depth + 1) + "." + kNames[pick(std::size(kNames))];
      case 2:
        return expression(depth + 1) + "[" + expression(depth + 1) + "]";
      case 3:
        return std::string("f(") + expression(depth + 1) + ")";
      default:
        return "(" + expression(depth + 1) + kBinary[pick(std::size(kBinary))] +
               expression(depth + 1) + ")";
    }
  }

  Value record() {
    static const char* kKeys[] = {"a", "b", "items", "name", "length", "n", "unused", "other"};
    Value map = Value::NewMap();
    for (const char* key : kKeys)
      if (pick(3) != 0) map.asMap().set(key, value(0));
    // About half the records have no `f`, so calls to a missing function are compared as well.
    if (pick(2) == 0)
      map.asMap().set(
          "f", tavlo::MakeFunction({{tavlo::FuncType::Int64}, false, {tavlo::FuncType::Int64}},
                                   [](std::span<const Value> args) {
                                     return tavlo::CallResult(
                                         std::vector<Value>{Value(args[0].asInt() * 2)});
                                   }));
    return map;
  }

 private:
  Value value(int depth) {
    // Beyond depth 2 the last two cases, list and map, are out of reach, which ends the nesting.
    switch (pick(depth > 2 ? 6 : 8)) {
      case 0:
        return Value();
      case 1:
        return Value(pick(2) == 0);
      case 2:
        return Value(static_cast<std::int64_t>(pick(7)) - 3);
      case 3:
        return Value(static_cast<double>(pick(9)) / 4);
      case 4:
        return Value(pick(2) ? "xy" : "a");
      case 5:
        return Value::FromTime(tavlo::Time{static_cast<std::int64_t>(pick(3)), 0, 0, "UTC"});
      case 6: {
        Value list = Value::NewList();
        for (std::size_t i = pick(4); i > 0; --i) list.asList().push_back(value(depth + 1));
        return list;
      }
      default: {
        Value map = Value::NewMap();
        for (const char* key : {"a", "n", "name", "z"})
          if (pick(2)) map.asMap().set(key, value(depth + 1));
        return map;
      }
    }
  }
  // `n` must not be 0, as it is the divisor; the result lies in 0 to n - 1.
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
  std::mt19937_64 rng_;
};

TEST(NamesRead, TheNamedEntriesAloneGiveTheSameResults) {
  // The fixed seed gives the same sequence of random numbers on each run, so a failure can be
  // repeated.
  Generator gen(42);
  int compared = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::string text = gen.expression();
    ParseResult parsed = Parse(text);
    // Some texts do not parse: `(1 / 0)` is folded by the parser and refused there.
    if (parsed.err) continue;
    const NamesRead read = NamesReadBy(parsed.ast);
    // An expression holding `@` sees the whole map, so dropping entries may rightly change its
    // result.
    if (read.wholeValue) continue;
    for (const InterpreterOptions& options : {InterpreterOptions{}, InterpreterOptions{StrictMode},
                                              InterpreterOptions{UnquotedStrings}}) {
      const Interpreter interp = NewInterpreter(parsed.ast, options);
      for (int r = 0; r < 4; ++r) {
        const Value record = gen.record();
        const RunResult full = interp.Run(record);
        const RunResult part = interp.Run(restricted(record, read.names));
        SCOPED_TRACE(text + " on " + tavlo::ToString(record));
        // Only the presence of an error has to agree; the texts may differ because some print the
        // map.
        ASSERT_EQ(bool(full.err), bool(part.err))
            << (full.err ? full.err.Message() : part.err.Message());
        if (!full.err) {
          EXPECT_TRUE(tavlo::SameValue(full.value, part.value))
              << tavlo::ToString(full.value) << " vs " << tavlo::ToString(part.value);
          ++compared;
        }
      }
    }
  }
  // Counts the runs that gave a value, so the test cannot pass by skipping or failing nearly
  // everything.
  EXPECT_GT(compared, 1000);  // the generator makes mostly valid expressions
}

}  // namespace
}  // namespace kesso
