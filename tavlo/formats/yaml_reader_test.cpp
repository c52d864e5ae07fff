// The YAML reader: the core schema, aliases within their bound, duplicate keys, positions,
// and reading back what the YAML writer wrote.
#include "tavlo/yaml_reader.hpp"

#include <gtest/gtest.h>
#include <libfyaml.h>

#include <random>
#include <regex>
#include <vector>

#include "tavlo/json_reader.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/testing/describe_for_test.hpp"
#include "tavlo/testing/json_documents.hpp"
#include "tavlo/yaml_writer.hpp"
#include "value/limits.hpp"

namespace tavlo {
namespace {

using testing::Describe;

TEST(YAMLReader, CoreSchemaScalars) {
  struct Case {
    const char* text;
    const char* described;
  };
  const Case cases[] = {
      {"[null, Null, NULL, ~, '']", R"([null, null, null, null, ""])"},
      {"[true, True, TRUE, false, yes, no, on]", R"([true, true, true, false, "yes", "no", "on"])"},
      {"[1, -2, +3, 007, 0o17, 0x1F, 0x]", R"([1, -2, 3, 7, 15, 31, "0x"])"},
      {"[9223372036854775808, 18446744073709551615, 18446744073709551616]",
       "[9223372036854775808u, 18446744073709551615u, 1.8446744073709552e+19f]"},
      {"[1.5, .5, 1., 1e3, -1E-2, .inf, -.Inf]", "[1.5f, 0.5f, 1f, 1000f, -0.01f, +Inff, -Inff]"},
      {"[\"1\", '2', !!str 3, 1_000, 1.2.3, 0b11]", R"(["1", "2", "3", "1_000", "1.2.3", "0b11"])"},
      {"[2020-01-01T12:00:00Z, 2020-01-01, '2020-01-01T12:00:00Z']",
       R"([t"2020-01-01T12:00:00Z", "2020-01-01", "2020-01-01T12:00:00Z"])"},
      {"!!binary wg==", "b\"C2\""},
      {"{1: a, true: b, null: c}", R"({1: "a", null: "c", true: "b"})"},
      {"", "null"},
      {"---\nplain text\n...\n", R"("plain text")"},
  };
  for (const Case& c : cases) {
    const YAMLReadResult r = ReadYAML(c.text);
    ASSERT_FALSE(r.error) << c.text << ": " << r.error.picture;
    EXPECT_EQ(Describe(r.value), c.described) << c.text;
  }
  const YAMLReadResult floats = ReadYAML("[1, 0x10]", YAMLReadOptions{true});
  EXPECT_EQ(Describe(floats.value), "[1f, 16f]");
}

// A plain timestamp is written back with the offset and the digits it was read with; one
// finer than a Time holds stays its text.
TEST(YAMLReader, TimestampsKeepHowTheyWereWritten) {
  struct Case {
    const char* text;
    bool time;
  };
  const Case cases[] = {{"2020-01-01T12:00:00Z", true},
                        {"2020-01-01T12:00:00+00:00", true},
                        {"2020-01-01T12:00:00-00:00", true},
                        {"2020-01-01T12:00:00.5+01:00", true},
                        {"2020-01-01T12:00:00.123456789Z", true},
                        {"2020-01-01T12:00:00.1234567891-00:00", false},
                        {"2020-01-01T12:00:00.0000000000Z", false}};
  for (const Case& c : cases) {
    const YAMLReadResult r = ReadYAML(std::string("t: ") + c.text);
    ASSERT_FALSE(r.error) << c.text << ": " << r.error.picture;
    const Value& t = *r.value.asMap().find("t");
    EXPECT_EQ(ToJSON(t, JSONLayout::Compact).value(), std::string("\"") + c.text + "\"");
    EXPECT_EQ(t.isTime(), c.time) << c.text;
  }
}

TEST(YAMLReader, RefusesWhatItCannotReadSafely) {
  struct Case {
    std::string text;
    std::size_t line;
    const char* message;
  };
  // Nine aliases per level, nine levels: 9^9 values once expanded.
  std::string laughs = "a0: &a0 [lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  for (int i = 1; i <= 9; ++i) {
    laughs += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    for (int j = 0; j < 9; ++j) laughs += (j ? ", *a" : "*a") + std::to_string(i - 1);
    laughs += "]\n";
  }
  const Case cases[] = {
      {"a: 1\nb: 2\na: 3\n", 3, "duplicate key \"a\""},
      {laughs, 0, "aliases expand to more than"},
      {"a: [1, 2\nb: 3\n", 0, "invalid YAML"},
      {"a: 1\n---\nb: 2\n", 2, "more than one YAML document"},
      {"a: 1\n\xff: 2\n", 2, "not valid UTF-8"},
      {std::string("a: 1\n\0b: 2\n", 12), 2, "invalid YAML"},
      {"[!!int x]", 1, "is not a !!int"},
      {"? [1, 2]\n: x\n", 1, "a map key must be a scalar"},
      {"[1e400]", 1, "number out of range"},
      // The YAML parser alone would loop here, making empty documents.
      {",a", 1, "invalid YAML"},
      {std::string(kMaxNestingDepth + 1, '[') + std::string(kMaxNestingDepth + 1, ']'), 0, "nest"},
  };
  for (const Case& c : cases) {
    const YAMLReadResult r = ReadYAML(c.text);
    ASSERT_TRUE(r.error) << c.text.substr(0, 80);
    EXPECT_NE(r.error.message.find(c.message), std::string::npos)
        << c.text.substr(0, 80) << ": " << r.error.message;
    if (c.line) {
      EXPECT_EQ(r.error.line, c.line) << r.error.picture;
    }
    EXPECT_TRUE(r.value.isNull());
  }
}

TEST(YAMLReader, MergeKeys) {
  struct Case {
    const char* text;
    const char* described;
  };
  const Case cases[] = {
      {"b: &b {x: 1, y: 2}\nu:\n  <<: *b\n  y: 3\n", "{b: {x: 1, y: 2}, u: {x: 1, y: 3}}"},
      // An entry of the map's own wins wherever it stands; the first merged map wins.
      {"a: &a {x: 1}\nb: &b {x: 2, z: 3}\nu: {x: 0, <<: [*a, *b]}\n",
       "{a: {x: 1}, b: {x: 2, z: 3}, u: {x: 0, z: 3}}"},
      {"u: {<<: {k: v}, j: w}\n", "{u: {j: \"w\", k: \"v\"}}"},
      // Quoted, it is an ordinary key.
      {"u: {\"<<\": 1}\n", "{u: {<<: 1}}"},
  };
  for (const Case& c : cases) {
    const YAMLReadResult r = ReadYAML(c.text);
    ASSERT_FALSE(r.error) << c.text << r.error.picture;
    EXPECT_EQ(Describe(r.value), c.described) << c.text;
  }
  for (const char* bad : {"u: {<<: 1}\n", "u: {<<: [{a: 1}, 2]}\n"}) {
    const YAMLReadResult r = ReadYAML(bad);
    EXPECT_NE(r.error.message.find("merge key"), std::string::npos) << bad << r.error.message;
  }
}

// An alias of a text shares it, so a big text aliased many times costs little memory, but
// what the aliases add is bounded in bytes; an alias of a container is a copy of its own.
TEST(YAMLReader, AliasesAreBoundedBySize) {
  const std::string big(std::size_t{1} << 20, 'x');
  const auto aliased = [&](std::size_t times) {
    std::string text = "a: &a " + big + "\nb: [";
    for (std::size_t i = 0; i < times; ++i) text += i ? ", *a" : "*a";
    return text + "]\n";
  };
  const YAMLReadResult fits = ReadYAML(aliased(200));
  ASSERT_FALSE(fits.error) << fits.error.message;
  EXPECT_EQ(fits.value.asMap().find("b")->asList().size(), 200u);
  const YAMLReadResult over = ReadYAML(aliased((kMaxYAMLAliasBytes >> 20) + 1));
  EXPECT_NE(over.error.message.find("aliases expand to more than " +
                                    std::to_string(kMaxYAMLAliasBytes >> 20) + " MiB"),
            std::string::npos)
      << over.error.message;
  EXPECT_EQ(over.error.line, 2u);

  const YAMLReadResult copied = ReadYAML("a: &a {x: [1]}\nb: *a\n");
  ASSERT_FALSE(copied.error);
  const Map& root = copied.value.asMap();
  EXPECT_FALSE(root.find("a")->sameObject(*root.find("b")));
  EXPECT_FALSE(root.find("a")->asMap().find("x")->sameObject(*root.find("b")->asMap().find("x")));
}

// What the writer writes at the deepest nesting the project allows reads back; one level
// more is refused with the project's message, aliases included.
TEST(YAMLReader, DepthIsTheProjectsOwn) {
  Value deep = Value::NewList();
  for (std::size_t i = 1; i < kMaxNestingDepth; ++i) {
    Value outer = Value::NewList();
    outer.asList().push_back(std::move(deep));
    deep = std::move(outer);
  }
  const auto yaml = ToYAML(deep);
  ASSERT_TRUE(yaml.has_value());
  const YAMLReadResult back = ReadYAML(*yaml);
  ASSERT_FALSE(back.error) << back.error.message;
  EXPECT_TRUE(SameValue(back.value, deep));

  const std::string flow =
      std::string(kMaxNestingDepth + 1, '[') + std::string(kMaxNestingDepth + 1, ']');
  EXPECT_EQ(ReadYAML(flow).error.message, NestingTooDeep("the data"));
  // 600 levels anchored, used 600 levels down.
  const std::string half = std::string(600, '[') + std::string(600, ']');
  const std::string viaAlias =
      "a: &a " + half + "\nb: " + std::string(600, '[') + "*a" + std::string(600, ']') + "\n";
  EXPECT_EQ(ReadYAML(viaAlias).error.message, NestingTooDeep("the data"));
}

TEST(YAMLReader, StreamsOfDocuments) {
  std::vector<std::string> got;
  const ReadError error = ReadYAMLStream("a: 1\n---\n- x\n--- plain\n...\n", [&](auto&& d) {
    got.push_back(Describe(d.value));
    return true;
  });
  ASSERT_FALSE(error) << error.picture;
  EXPECT_EQ(got, (std::vector<std::string>{"{a: 1}", R"(["x"])", R"("plain")"}));
  // A bad document: those before it were handed on, and the error is the bad one's.
  got.clear();
  const ReadError bad = ReadYAMLStream("a: 1\n---\nb: [\n", [&](auto&& d) {
    got.push_back(Describe(d.value));
    return true;
  });
  EXPECT_TRUE(bad);
  EXPECT_EQ(got.size(), 1u);
  // Anchors belong to their document.
  EXPECT_NE(ReadYAMLStream("a: &x 1\n---\nb: *x\n", [](auto&&) { return true; })
                .message.find("unknown alias"),
            std::string::npos);
}

// Single-quoted scalars with `''` are read from the text by the reader itself: the parser's
// own reading leaks its buffer for many `''` and reads `''''` as three quotes.
TEST(YAMLReader, SingleQuotedScalars) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"k: ''''''\n", "''"},
      {"k: '''''a'\n", "''a"},
      {"k: 'it''s'\n", "it's"},
      {"k: ' a ''\n  b ''\n\n   c '\n", " a ' b '\nc "},
      {"k: 'x''\r\n\r\n\r\n  y'\r\n", "x'\n\ny"},
      {"k: 'a''\t\n  \tb'\n", "a' b"},
  };
  for (const Case& c : cases) {
    const YAMLReadResult r = ReadYAML(c.text);
    ASSERT_FALSE(r.error) << c.text << r.error.message;
    EXPECT_EQ(r.value.asMap().find("k")->asString(), c.want) << c.text;
  }
  const std::string many = "k: '" + [] {
    std::string s;
    for (int i = 0; i < 5000; ++i) s += "x''";
    return s;
  }() + "'\n";
  const YAMLReadResult r = ReadYAML(many);
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.value.asMap().find("k")->asString().size(), 10000u);
}

// Where `''` stands alone (no quote next to it), the parser's reading is the reference.
TEST(YAMLReader, SingleQuotedScalarsReadAsTheParserReadsThem) {
  std::mt19937 rng(7);
  const char* pieces[] = {"''",   "a", " ", "\t", "\n", "\n\n", "\n  \n",
                          "\r\n", "é", "#", ":",  "\"", "  x"};
  for (int round = 0; round < 3000; ++round) {
    std::string body = "a''";
    const int n = 1 + int(rng() % 6);
    for (int i = 0; i < n; ++i) {
      const std::string piece = pieces[rng() % std::size(pieces)];
      if (piece == "''" && body.back() == '\'') body += "b";
      body += piece;
    }
    // (A last line of blanks alone is left out: the parser reads its break as a line feed.)
    body += "c";
    const std::string text = "k: '" + body + "'\n";
    std::string want;
    bool parsed = false;
    fy_diag_cfg diagConfig;
    fy_diag_cfg_default(&diagConfig);
    diagConfig.fp = nullptr;
    fy_diag* diag = fy_diag_create(&diagConfig);
    fy_diag_set_collect_errors(diag, true);
    fy_parse_cfg cfg{};
    cfg.flags = fy_parse_cfg_flags(FYPCF_QUIET | FYPCF_COLLECT_DIAG);
    cfg.diag = diag;
    fy_parser* p = fy_parser_create(&cfg);
    ASSERT_EQ(fy_parser_set_string(p, text.data(), text.size()), 0);
    int scalars = 0;
    while (fy_event* e = fy_parser_parse(p)) {
      if (e->type == FYET_SCALAR && ++scalars == 2) {
        std::size_t len = 0;
        const char* t = fy_token_get_text(e->scalar.value, &len);
        want.assign(t, len);
        parsed = true;
      }
      fy_parser_event_free(p, e);
    }
    const bool failed = fy_parser_get_stream_error(p);
    fy_parser_destroy(p);
    fy_diag_destroy(diag);
    const YAMLReadResult r = ReadYAML(text);
    ASSERT_EQ(bool(r.error), failed || !parsed) << text << r.error.message;
    if (r.error) continue;
    EXPECT_EQ(r.value.asMap().find("k")->asString(), want) << text;
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(YAMLReader, SmallAliasesExpand) {
  const YAMLReadResult r = ReadYAML("base: &b {x: 1}\nuse: *b\nlist: [*b, *b]\n");
  ASSERT_FALSE(r.error) << r.error.picture;
  EXPECT_EQ(Describe(r.value), "{base: {x: 1}, list: [{x: 1}, {x: 1}], use: {x: 1}}");
}

// JSON written as YAML reads back as the same value.
TEST(YAMLReader, ReadsBackWhatTheWriterWrote) {
  for (std::uint64_t seed = 1; seed <= 600; ++seed) {
    testing::JSONDocuments gen(seed, testing::JSONDocuments::kNotationKeys);
    const std::string json = gen.document();
    const JSONReadResult original = ReadJSON(json);
    if (original.error) continue;
    const auto yaml = ToYAML(original.value);
    ASSERT_TRUE(yaml.has_value());
    const YAMLReadResult back = ReadYAML(*yaml);
    ASSERT_FALSE(back.error) << json << "\n" << *yaml << "\n" << back.error.picture;
    // The same JSON: a Float 0 and the Int 0 both print as 0. The writer's YAML for the Float
    // -0 is `-0`, which reads back as the Int 0.
    const std::string want = *ToJSON(original.value, JSONLayout::Compact);
    if (std::regex_search(want, std::regex(R"((^|[\[,:])-0([,\]}]|$))"))) continue;
    EXPECT_EQ(*ToJSON(back.value, JSONLayout::Compact), want) << json << "\n" << *yaml;
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace tavlo
