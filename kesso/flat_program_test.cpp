#include "kesso/flat_program.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kesso/interpreter.hpp"
#include "kesso/names_read.hpp"
#include "kesso/parser.hpp"
#include "kesso/testing/flat_record_generator.hpp"
#include "kesso/testing/option_modes.hpp"
#include "kesso/testing/record_reads.hpp"
#include "kesso/testing/test_support.hpp"
#include "value/print.hpp"

namespace kesso {
namespace {

using tavlo::Value;
using Slots = std::vector<std::optional<Value>>;

std::string describe(const std::vector<std::string>& names, const Slots& slots) {
  return tavlo::ToString(testing::MapOf(names, slots));
}

NodePtr parsed(const std::string& text) {
  ParseResult p = Parse(text);
  EXPECT_FALSE(p.err) << text << ": " << p.err.Message();
  return p.ast;
}

TEST(FlatProgram, CompilesTheCoveredPartsOnly) {
  struct Case {
    const char* expression;
    bool compiles;
  };
  const Case cases[] = {
      {"price > 50 and active", true},
      {"not (a + b * 2 ^ n % 3 - -c / 4) or a != \"x\" and b <= 99999999999999999999", true},
      {"\"literal\" + 1", true},
      {"address.city == \"x\"", false},
      {"items[0]", false},
      {"items[1:2]", false},
      {"f(1)", false},
      {"@ > 1", false},
      {"a in b", true},
      {"tags contains \"x\" and name startsWith \"a\" or name endsWith \"b\"", true},
      {"items where price > 1", false},
      {"t before \"2024-01-01\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(FlatProgram::Compile(parsed(c.expression)).has_value(), c.compiles);
  }
  // An empty tree gives null, as the interpreter's does.
  const std::optional<FlatProgram> empty = FlatProgram::Compile(nullptr);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(tavlo::SameValue(*empty->Run({}), Value()));
  const std::optional<FlatProgram> p = FlatProgram::Compile(parsed("b > a and a < c or b"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Names(), (std::vector<std::string>{"b", "a", "c"}));
}

TEST(FlatProgram, AnswersWhatTheInterpreterGivesAndLeavesTheRestToIt) {
  struct Case {
    const char* expression;
    InterpreterOptions options;
    Slots record;        // the expression's names in order of first appearance
    const char* answer;  // the printed value, or null when the record is left to the interpreter
  };
  const Value lazy = testing::Lazy(tavlo::FuncType::Int64, Value(60));
  Value tags = Value::NewList();
  tags.asList().push_back(Value("x"));
  tags.asList().push_back(Value(2));
  Value map = Value::NewMap();
  map.asMap().set("k", Value("v"));
  const Case cases[] = {
      {"price > 50 and active", {}, {Value(60), Value(true)}, "true"},
      {"price > 50 and active", {}, {Value(60), std::nullopt}, "false"},
      {"price > 50 and active", {}, {std::nullopt, Value(true)}, nullptr},  // null > 50 fails
      {"price > 50 and active", {}, {Value(10), std::nullopt}, "false"},    // short circuit
      {"price > 50", {}, {Value("60")}, nullptr},
      {"price > 50", {}, {lazy}, nullptr},
      {"price == 50", {}, {Value(std::uint64_t{50})}, "true"},
      {"name == \"x\"", {}, {Value::FromBytes("x")}, "true"},
      {"name == \"name\"", {UnquotedStrings}, {std::nullopt}, "true"},
      {"name == null", {StrictMode}, {std::nullopt, std::nullopt}, nullptr},
      {"a / b", {}, {Value(1), Value(0)}, nullptr},
      {"a % b", {}, {Value(1), Value(0.5)}, nullptr},  // 0.5 cuts to 0
      {"a % -1", {}, {Value(std::numeric_limits<std::int64_t>::min())}, "0"},
      {"a + 1", {}, {Value("n")}, "n1"},
      {"a + b", {}, {tavlo::Value::NewList(), tavlo::Value::NewList()}, nullptr},
      {"-a", {}, {Value(true)}, nullptr},
      {"not a", {}, {Value(-1)}, "true"},  // negative numbers are false
      {"tags contains \"x\"", {}, {tags}, "true"},
      {"2.0 in tags", {}, {tags}, "true"},  // items compare as == does
      {"tags contains \"y\"", {}, {tags}, "false"},
      {"m contains \"k\"", {}, {map}, "true"},  // a map's keys
      {"m contains \"v\"", {}, {map}, "false"},
      {"name contains 12", {}, {Value("a123")}, "true"},  // numbers as their text
      {"name startsWith \"a1\" and name endsWith \"3\"", {}, {Value("a123")}, "true"},
      {"\"x\" in name", {}, {std::nullopt}, "false"},  // null as its text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    const NodePtr ast = parsed(c.expression);
    const std::optional<FlatProgram> p = FlatProgram::Compile(ast, c.options);
    ASSERT_TRUE(p);
    Slots record = c.record;
    record.resize(p->Names().size());
    const std::optional<Value> got = p->Run(record);
    const RunResult want = NewInterpreter(ast, c.options).Run(testing::MapOf(p->Names(), record));
    if (c.answer == nullptr) {
      EXPECT_FALSE(got) << tavlo::ToString(*got);
      continue;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(tavlo::ToString(*got), c.answer);
    ASSERT_FALSE(want.err) << want.err.Message();
    EXPECT_TRUE(tavlo::SameValue(*got, want.value));
  }
  // A record of the wrong size is never answered.
  EXPECT_FALSE(FlatProgram::Compile(parsed("a > 1"))->Run(Slots{}));
}

TEST(FlatProgram, GeneratedExpressionsAndRecordsGiveTheInterpretersValues) {
  testing::RandomChoices choices(7);
  testing::FlatRecordGenerator gen(choices);
  int compiled = 0, answered = 0, leftOver = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string text = gen.expression();
    ParseResult p = Parse(text);
    if (p.err) continue;
    for (const InterpreterOptions& options : testing::AllOptionModes()) {
      const std::optional<FlatProgram> program = FlatProgram::Compile(p.ast, options);
      if (!program) continue;
      ++compiled;
      const Interpreter interp = NewInterpreter(p.ast, options);
      for (int r = 0; r < 6; ++r) {
        const Slots record = gen.record(program->Names().size());
        const std::optional<Value> got = program->Run(record);
        const RunResult want = interp.Run(testing::MapOf(program->Names(), record));
        if (!got) {
          ++leftOver;
          continue;
        }
        ++answered;
        SCOPED_TRACE(text + " on " + describe(program->Names(), record));
        ASSERT_FALSE(want.err) << "answered " << tavlo::ToString(*got) << " where it fails with "
                               << want.err.Message();
        ASSERT_TRUE(tavlo::SameValue(*got, want.value))
            << tavlo::ToString(*got) << " vs " << tavlo::ToString(want.value);
      }
    }
  }
  // Most generated trees compile, and most of their records are answered.
  EXPECT_GT(compiled, 3000);
  EXPECT_GT(answered, leftOver);
}

// Every generated tree that reads names only (also those the flat program leaves out), on
// records with entries the host cannot give: the interpreter reading names from the record
// gives the map's result where it reads no unavailable entry and fails where the map's run
// fails where it does; the flat program answers only what the run by name gives.
TEST(FlatProgram, RecordsReadByNameAgreeWithTheirMaps) {
  testing::RandomChoices choices(11);
  testing::FlatRecordGenerator gen(choices);
  int readUnavailable = 0, runs = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string text = gen.expression();
    ParseResult p = Parse(text);
    if (p.err) continue;
    const NamesRead read = NamesReadBy(p.ast);
    if (read.wholeValue) continue;
    for (const InterpreterOptions& options : testing::AllOptionModes()) {
      const std::optional<FlatProgram> program = FlatProgram::Compile(p.ast, options);
      const Interpreter interp = NewInterpreter(p.ast, options);
      for (int r = 0; r < 6; ++r) {
        testing::TestRecord record{read.names, gen.record(read.names.size()),
                                   gen.unavailable(read.names.size())};
        const std::string diff =
            testing::CompareReads(interp, program ? &*program : nullptr, record);
        ASSERT_EQ(diff, "") << text << " on "
                            << tavlo::ToString(
                                   testing::ReferenceMapOf(record, std::make_shared<bool>()));
        ++runs;
        testing::TestRecordReader reader(record);
        (void)interp.Run(static_cast<NameSource&>(reader));
        readUnavailable += reader.readUnavailable;
      }
    }
  }
  // Both kinds occur often: runs that read an unavailable entry and runs that do not.
  EXPECT_GT(readUnavailable, runs / 10);
  EXPECT_LT(readUnavailable, runs - runs / 10);
}

}  // namespace
}  // namespace kesso
