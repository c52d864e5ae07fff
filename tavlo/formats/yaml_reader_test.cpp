// The YAML reader: the core schema, aliases within their bound, duplicate keys, positions,
// and reading back what the YAML writer wrote.
#include "tavlo/yaml_reader.hpp"

#include <gtest/gtest.h>

#include <regex>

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
