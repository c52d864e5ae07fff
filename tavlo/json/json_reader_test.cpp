// The strict JSON reader: values by the notation's number rule, positioned errors, the
// conformance suite, and agreement with the plain syntax checker on generated text.
#include "tavlo/json_reader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "tavlo/get.hpp"
#include "tavlo/json/internal/json_fast_path.hpp"
#include "tavlo/json/internal/json_syntax.hpp"
#include "tavlo/json/internal/plain_json.hpp"
#include "tavlo/testing/describe_for_test.hpp"
#include "tavlo/testing/json_documents.hpp"
#include "value/internal/arena.hpp"
#include "value/limits.hpp"

namespace tavlo {
namespace {

using testing::Describe;

TEST(JSONReader, ReadsValuesByTheNumberRule) {
  struct Case {
    const char* text;
    bool forceFloat;
    const char* described;
  };
  const Case cases[] = {
      {R"({"a": [1, -2, 1.5, "x", true, null]})", false, R"({a: [1, -2, 1.5f, "x", true, null]})"},
      {"9223372036854775807", false, "9223372036854775807"},
      {"9223372036854775808", false, "9223372036854775808u"},
      {"18446744073709551615", false, "18446744073709551615u"},
      // Beyond 64 bits a JSON reader gives the nearest double.
      {"18446744073709551616", false, "1.8446744073709552e+19f"},
      {"-9223372036854775809", false, "-9.223372036854776e+18f"},
      {"-0", false, "0"},
      {"-0", true, "-0f"},
      {"[1, 18446744073709551615]", true, "[1f, 1.8446744073709552e+19f]"},
      {"1e-400", false, "0f"},
      // Keys stay text whatever they look like; a repeated name keeps its last value.
      {R"({"1": 1, ".5": 2, "a.b": 3, "a": 1, "a": 2})", false, "{.5: 2, 1: 1, a: 2, a.b: 3}"},
      {"\xEF\xBB\xBF {\"bom\": 1}", false, "{bom: 1}"},
      {" \r\n\t\"\\ud83d\\ude08\" ", false, "\"\xF0\x9F\x98\x88\""},
  };
  for (const Case& c : cases) {
    const JSONReadResult r = ReadJSON(c.text, JSONReadOptions{c.forceFloat});
    ASSERT_FALSE(r.error) << c.text << ": " << r.error.picture;
    EXPECT_EQ(Describe(r.value), c.described) << c.text;
  }
}

TEST(JSONReader, ErrorsNameTheirLineAndColumn) {
  struct Case {
    const char* text;
    std::size_t line, column;
    const char* message;
  };
  const Case cases[] = {
      {R"({"a": 1 "b": 2})", 1, 9, "Expected ',' or '}' but found '\"'"},
      {"{\n  \"a\": [1, 2,\n  ]\n}", 3, 3, "Expected a JSON value but found ']'"},
      {"[1, 2", 1, 6, "Expected ',' or ']' but found EOF"},
      {"", 1, 1, "Expected a JSON value but found EOF"},
      {"   ", 1, 4, "Expected a JSON value but found EOF"},
      {"{} {}", 1, 4, "Expected EOF after the JSON document but found '{'"},
      {"a: 1", 1, 1, "Expected a JSON value but found 'a'"},
      {"[01]", 1, 3, "Expected ',' or ']' but found '1'"},
      {"[1.]", 1, 4, "Expected a digit but found ']'"},
      {"[1e400]", 1, 2, "Number out of range: 1e400"},
      {"{'a': 1}", 1, 2, "Expected a member name in quotes but found '''"},
      {"[\"a\tb\"]", 1, 4, "Control character in a string"},
      {"[\"\\x\"]", 1, 3, "Invalid escape \\x"},
      {"[\"\\ud800\"]", 1, 3, "Unpaired surrogate escape"},
      {"[\"\xFF\"]", 1, 3, "Invalid UTF-8 in a string"},
      {"[\"abc", 1, 2, "Expected closing quote but found EOF"},
      {"[tru]", 1, 5, "Expected a JSON value but found ']'"},
      {"{\"a\" 1}", 1, 6, "Expected ':' but found '1'"},
      {"// c\n1", 1, 1, "Expected a JSON value but found '/'"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF{}", 1, 4, "Expected a JSON value but found byte 0xEF"},
  };
  for (const Case& c : cases) {
    const JSONReadResult r = ReadJSON(c.text);
    ASSERT_TRUE(r.error) << c.text;
    EXPECT_EQ(r.error.line, c.line) << c.text;
    EXPECT_EQ(r.error.column, c.column) << c.text;
    EXPECT_NE(r.error.message.find(c.message), std::string::npos)
        << c.text << ": " << r.error.message;
    EXPECT_TRUE(r.value.isNull());
  }
}

TEST(JSONReader, PictureShowsTheErrorLineCutAroundTheColumn) {
  const JSONReadResult r = ReadJSON("[1,\n 2 3]");
  EXPECT_EQ(r.error.picture, "Expected ',' or ']' but found '3' at line 2 col 4\n 2 3]\n...^");

  std::string wide = "[" + std::string(500, ' ') + "x" + std::string(500, ' ') + "]";
  const JSONReadResult cut = ReadJSON(wide);
  EXPECT_EQ(cut.error.column, 502u);
  const std::string& p = cut.error.picture;
  const std::string shownLine = p.substr(p.find('\n') + 1, p.rfind('\n') - p.find('\n') - 1);
  EXPECT_LT(shownLine.size(), 200u);
  // Cut on both sides; the caret's column is the x's, the `…` (3 bytes) being one column.
  ASSERT_EQ(shownLine.substr(0, 3), "\xe2\x80\xa6");
  EXPECT_EQ(shownLine[p.size() - p.rfind('\n') - 2 + 2], 'x');
}

TEST(JSONReader, NestingWithinTheLimitReadsAndDeeperFails) {
  for (std::size_t depth : {kMaxNestingDepth, kMaxNestingDepth + 1}) {
    const std::string text = std::string(depth, '[') + std::string(depth, ']');
    const JSONReadResult r = ReadJSON(text);
    EXPECT_EQ(bool(r.error), depth > kMaxNestingDepth) << depth;
    if (r.error) {
      EXPECT_NE(r.error.message.find("nesting deeper than"), std::string::npos);
    }
  }
}

TEST(JSONReader, ReusedReaderKeepsDocumentsApart) {
  JSONReader reader;
  JSONReadResult first = reader.Read(std::string_view(R"({"name": "a long name, not inline"})"));
  JSONReadResult bad = reader.Read(std::string_view("{"));
  JSONReadResult second = reader.Read(std::string_view(R"({"other": "another long text value"})"));
  EXPECT_EQ(Describe(first.value), R"({name: "a long name, not inline"})");
  EXPECT_TRUE(bad.error);
  EXPECT_EQ(Describe(second.value), R"({other: "another long text value"})");
}

std::filesystem::path jsonSuiteDir() { return std::filesystem::path(TAVLO_TESTDATA_DIR) / "json"; }

// y_ files must read, n_ files must fail with a position, i_ files may go either way.
TEST(JSONReader, ConformanceSuite) {
  std::size_t seen = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(jsonSuiteDir(), ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".json")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const JSONReadResult r = ReadJSON(text.str());
    if (name.starts_with("y_")) {
      EXPECT_FALSE(r.error) << name << ": " << r.error.picture;
    }
    if (name.starts_with("n_")) {
      EXPECT_TRUE(r.error) << name;
      EXPECT_GT(r.error.line, 0u) << name << ": " << r.error.message;
    }
    ++seen;
  }
  EXPECT_GT(seen, 0u) << "no conformance files in " << jsonSuiteDir();
}

// The simdjson reader and the plain checker agree on which texts are JSON, and where the JSON
// shortcut of the notation takes a document both read the same value.
TEST(JSONReader, AgreesWithTheCheckerOnGeneratedAndDamagedText) {
  std::mt19937_64 rng(7);
  JSONReader reader;
  static constexpr const char* kInserts[] = {",", "]", "}",    "\"",   "\\",   ":", "0", "-", ".",
                                             "e", " ", "\x01", "\xFF", "\xC3", "[", "{", "n"};
  for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
    testing::JSONDocuments gen(seed, testing::JSONDocuments::kNotationKeys);
    std::string text = gen.document();
    if (seed % 2 == 0 && !text.empty()) {
      const std::size_t at = rng() % text.size();
      switch (rng() % 3) {
        case 0:
          text.erase(at, 1);
          break;
        case 1:
          text.insert(at, kInserts[rng() % std::size(kInserts)]);
          break;
        default:
          text.resize(at);
      }
    }
    const JSONReadResult r = reader.Read(std::string_view(text));
    const bool valid = !FindJSONSyntaxError(text, kMaxNestingDepth).has_value();
    ASSERT_EQ(!r.error, valid) << "seed " << seed << ": " << text << "\n" << r.error.picture;
    if (!valid) {
      EXPECT_GT(r.error.line, 0u) << text;
      continue;
    }
    if (std::optional<Value> notation = UnmarshalPlainJSON(text, ParseOptions{})) {
      EXPECT_TRUE(SameValue(*notation, r.value)) << text << "\n"
                                                 << Describe(*notation) << "\n"
                                                 << Describe(r.value);
    }
  }
}

// Large texts are built over the structural walk first: wherever it takes a text, with
// numbers read as they come or all as Floats, and in chunks of any size, its value is the
// one the reader's own build gives, in the same order.
TEST(JSONReader, WalkedBuildGivesTheReadersValue) {
  std::size_t taken = 0;
  for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
    const std::string text =
        seed % 2 ? testing::JSONDocuments(seed, testing::JSONDocuments::kNotationKeys).document()
                 : testing::JSONDocuments(seed).document();
    const PaddedText padded(text);
    for (bool floats : {false, true}) {
      ParseOptions options;
      options.ForceFloat64Numbers = floats;
      const std::optional<Value> walked =
          detail::BuildWalkedJSON(padded, options, detail::kArenaMinInput, 1 + seed % 97);
      if (!walked) continue;
      ++taken;
      const JSONReadResult read = JSONReader({floats}).ReadPadded(padded.view());
      ASSERT_FALSE(read.error) << "seed " << seed << ": " << text << "\n" << read.error.picture;
      ASSERT_TRUE(SameValueInOrder(read.value, *walked))
          << "seed " << seed << (floats ? " floats: " : ": ") << text << "\n"
          << Describe(read.value) << "\n"
          << Describe(*walked);
    }
  }
  EXPECT_GT(taken, 1000u);
}

// A document large enough to be built in an arena holds what its parts give read alone.
TEST(JSONReader, LargeDocumentsHoldWhatTheirPartsReadAlone) {
  JSONReader reader;
  std::string whole = "[";
  Value parts = Value::NewList();
  for (std::uint64_t seed = 1; whole.size() < 2 * detail::kArenaMinInput; ++seed) {
    const std::string text =
        testing::JSONDocuments(seed, testing::JSONDocuments::kNotationKeys).document();
    const JSONReadResult alone = reader.Read(std::string_view(text));
    // A part must also read one level down.
    if (alone.error || reader.Read(std::string_view("[" + text + "]")).error) continue;
    if (parts.asList().size() > 0) whole += ",";
    whole += text;
    parts.asList().push_back(alone.value);
  }
  whole += "]";
  Value read;
  {
    const JSONReadResult r = reader.Read(std::string_view(whole));
    ASSERT_FALSE(r.error) << r.error.picture;
    read = r.value;
  }
  EXPECT_TRUE(SameValueInOrder(read, parts));
  // Parts taken out of the document stay valid without it.
  Value kept = read.asList()[read.asList().size() / 2];
  read = Value();
  EXPECT_TRUE(SameValueInOrder(kept, parts.asList()[parts.asList().size() / 2]));
}

// A member read without the tree against the tree and GetPath: generated documents with
// repeated, escaped and coercing names, deep nesting, broken text and numbers at the edges.
// Wherever the member read answers, the tree must read the text and the path must find the
// same value (or nothing); where it does not, the tree answers alone.
TEST(JSONReader, MemberReadGivesWhatTheTreeAndThePathGive) {
  const std::vector<std::vector<std::string>> paths = {
      {"a"},      {"b"},      {"id"},          {"name"},       {"items"},
      {"a", "b"}, {"a", "a"}, {"a", "a", "a"}, {"name", "id"}, {"items", "price"}};
  JSONReader member;
  JSONReader tree;
  for (const bool forceFloat : {false, true}) {
    JSONReader floats(JSONReadOptions{forceFloat});
    JSONReader floatTree(JSONReadOptions{forceFloat});
    std::mt19937_64 rng(11);
    for (std::uint64_t seed = 1; seed <= 4000; ++seed) {
      testing::JSONDocuments gen(seed);
      std::string doc = gen.document();
      // Damage, most of all to numbers: `01`, `1.`, `-`, `1e` pass the parser's first look.
      static constexpr const char* kInserts[] = {"0",  "-", ".", "e",    "+",    ",", "\"",
                                                 "\\", "]", "}", "\x01", "\xFF", " "};
      if (seed % 2 == 0 && !doc.empty()) {
        const std::size_t at = rng() % doc.size();
        const std::size_t digit = doc.find_first_of("0123456789", at);
        if (rng() % 3 == 0)
          doc.erase(at, 1);
        else if (rng() % 2 == 0 && digit != std::string::npos)
          doc.insert(digit + rng() % 2, rng() % 2 ? "0" : ".");
        else
          doc.insert(at, kInserts[rng() % std::size(kInserts)]);
      }
      const PaddedText text(doc);
      for (const std::vector<std::string>& path : paths) {
        const std::optional<JSONMember> got = floats.ReadMemberPadded(text.view(), path);
        if (!got) continue;
        const JSONReadResult whole = floatTree.Read(text);
        std::string dotted;
        for (const std::string& name : path) dotted += (dotted.empty() ? "" : ".") + name;
        ASSERT_FALSE(whole.error) << doc << "\n" << whole.error.picture;
        const GetResult want = GetPath(dotted, whole.value);
        ASSERT_FALSE(want.error) << dotted;
        EXPECT_EQ(got->found, want.found) << dotted << " in " << doc;
        EXPECT_TRUE(SameValueInOrder(got->value, want.found ? want.value : Value()))
            << dotted << " in " << doc << "\n"
            << Describe(got->value) << "\n"
            << Describe(want.value);
      }
    }
  }
  // Answered: the members found, missing ones and the last of repeated names; refused: what
  // is no object on the way, and broken text.
  const struct {
    const char* text;
    std::vector<std::string> path;
    std::optional<std::string> want;  // Describe of the value; nothing: not answered
    bool found = true;
  } cases[] = {
      {R"({"a": {"b": [1, 2]}})", {"a", "b"}, "[1, 2]"},
      {R"({"a": 1, "a": {"b": 2}})", {"a", "b"}, "2"},
      {R"({"a": {"b": 2}, "a": {}})", {"a", "b"}, "null", false},
      {R"({"\u0061": 3})", {"a"}, "3"},
      {R"({"x": 3})", {"a"}, "null", false},
      {R"({"a": [{"b": 1}]})", {"a", "b"}, std::nullopt},
      {R"({"a": 1} x)", {"a"}, std::nullopt},
      {R"({"a": 1, "b": 1e400})", {"a"}, std::nullopt},
      {R"({"b": 01, "a": 1})", {"a"}, std::nullopt},
      {R"({"b": [1.], "a": 1})", {"a"}, std::nullopt},
      {R"({"a": "\ud800"})", {"b"}, std::nullopt},
      {"[1]", {"a"}, std::nullopt},
      {"\xEF\xBB\xBF{\"a\": true}", {"a"}, "true"},
  };
  for (const auto& c : cases) {
    const PaddedText text{std::string_view(c.text)};
    const std::optional<JSONMember> got = member.ReadMemberPadded(text.view(), c.path);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (!got) continue;
    EXPECT_EQ(Describe(got->value), *c.want) << c.text;
    EXPECT_EQ(got->found, c.found) << c.text;
  }
}

}  // namespace
}  // namespace tavlo
