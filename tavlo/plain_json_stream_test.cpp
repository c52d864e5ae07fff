// Streaming conversion of piped JSON against the tree path: whenever the stream takes a
// text, it writes exactly what the JSON writer writes for the value built from it.
#include "tavlo/internal/plain_json_stream.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tavlo/internal/json_fast_path.hpp"
#include "tavlo/testing/describe_for_test.hpp"
#include "tavlo/testing/json_documents.hpp"

namespace tavlo {
namespace {

using namespace tavlo::testing;

// Whether the stream took the text.
bool expectSameAsWriter(const std::string& text, const ParseOptions& options, JSONLayout layout,
                        KeyOrder order, const std::string& label) {
  OutputSink streamed(-1, 64);  // small chunks: flushing between items must not matter
  // A refusal must leave the sink untouched, otherwise half a document would already be in it when
  // the text is handed to the tree path.
  if (!StreamPlainJSON(PaddedText(text), options, layout, order, streamed)) {
    EXPECT_EQ(streamed.text(), "") << label << ": wrote output and then gave up";
    return false;
  }
  const UnmarshalResult parsed = Unmarshal(text, options);
  EXPECT_FALSE(parsed.error) << label << ": streamed a text the tree path rejects: "
                             << parsed.error.Message();
  // The stream did take the text, so the answer stays true although there is no value to compare
  // with; the failure is already recorded above.
  if (parsed.error) return true;
  OutputSink written(-1);
  WriteJSON(written, parsed.value, layout, order);
  const std::string& expected = written.text();
  EXPECT_EQ(streamed.text(), expected) << label;
  return true;
}

// The results are dropped on purpose: a text may be refused in one form and taken in another. What
// is checked is that written output matches and that a refusal writes nothing.
void expectSameInEveryForm(const std::string& text, const ParseOptions& options,
                           const std::string& label) {
  for (JSONLayout layout : {JSONLayout::Compact, JSONLayout::Indented})
    for (KeyOrder order : {KeyOrder::Sorted, KeyOrder::Entered})
      expectSameAsWriter(text, options, layout, order, label);
}

TEST(PlainJSONStream, WritesWhatTheWriterWrites) {
  const char* const texts[] = {
      R"({"b": 1, "a": [1, 2.5, -0.0, "x\n\u00e9", true, null, {}, []], "c": {"z": {}, "y": []}})",
      R"([-0.0, 0, -1])",
      R"([{"id": 1, "name": "a", "tags": ["x", "y"]}, {"name": "b", "id": 2}, 3])",
      R"({"big": 18446744073709551615, "neg": -9223372036854775808, "f": 1e300, "g": 0.1})",
      R"({"long": 123456789012345678901234567890.5, "tiny": 4.9e-324, "e": 1E2})",
      R"({"\u0062": 1, "a\"": 2, "": 3, "\ud83d\ude08": 4, "é": 5, "a": {"d": 1, "c": 2}})",
      R"([[[[]]], {"a": {"b": {"c": {}}}}])",
      "[]",
      "{}",
  };
  // Nine texts, three flag sets, two layouts and two key orders make 108 runs. The stream has to
  // take each of them, so a refusal fails here although expectSameAsWriter lets it pass.
  for (const char* text : texts) {
    for (unsigned flags : {kNone, kFloats, kStrKeys}) {
      for (JSONLayout layout : {JSONLayout::Compact, JSONLayout::Indented})
        for (KeyOrder order : {KeyOrder::Sorted, KeyOrder::Entered})
          EXPECT_TRUE(expectSameAsWriter(text, optionsFor(flags), layout, order, text))
              << text << " flags " << flags;
    }
  }
}

TEST(PlainJSONStream, LeavesToTheTreeWhatBuildingWouldNotTake) {
  std::string wide = "{";
  // Counting down from the limit to 0 gives one member more than may be reordered, entered in
  // descending order. With a limit of 2 the text would be {"k2": 2,"k1": 1,"k0": 0}.
  for (std::size_t i = kMaxStreamReorderedMembers + 1; i-- > 0;) {
    if (wide.size() > 1) wide += ',';
    wide += "\"k" + std::to_string(i) + "\": " + std::to_string(i);
  }
  wide += "}";
  const char* const texts[] = {
      R"({"a": 1, "b": [1, 2)",
      R"({"a": 1} x)",
      R"(["b":{"b": 1}}])",  // a colon for a comma after unread text
      R"([1:{"b": 1}}])",
      R"({"a": 1, "b": {"c": 1, "c": 2}})",

      R"({"a": [1e400]})",
      "{\"a\": \"\xFF\"}",
      "{a: 1}",
      "1",
      "",
      "\"text\"",
  };
  // Some of these go wrong only after valid members, as {"a": 1} x does, so the empty sink is
  // checked as well as the result.
  for (const char* text : texts) {
    OutputSink sink(-1);
    EXPECT_FALSE(StreamPlainJSON(PaddedText(text), ParseOptions{}, JSONLayout::Compact,
                                 KeyOrder::Sorted, sink))
        << text;
    EXPECT_EQ(sink.text(), "");
  }
  // An object too large to reorder is streamed only in input order.
  OutputSink sink(-1);
  EXPECT_FALSE(StreamPlainJSON(PaddedText(wide), ParseOptions{}, JSONLayout::Compact,
                               KeyOrder::Sorted, sink));
  EXPECT_TRUE(
      expectSameAsWriter(wide, ParseOptions{}, JSONLayout::Compact, KeyOrder::Entered, "wide"));
  // Nesting: the stream takes what building takes.
  for (std::size_t depth : {900, 983, 984, 985, 1001}) {
    std::string text;
    // Even levels open an object and odd ones a list. The closing loop runs backwards so that the
    // brackets pair up: depth 3 gives {"a":[{"a":1}]}.
    for (std::size_t i = 0; i < depth; ++i) text += i % 2 ? "[" : "{\"a\":";
    text += "1";
    for (std::size_t i = depth; i-- > 0;) text += i % 2 ? "]" : "}";
    OutputSink out(-1);
    // The expected answer comes from UnmarshalPlainJSON, not from a fixed depth, so the two limits
    // must agree wherever they lie.
    EXPECT_EQ(StreamPlainJSON(PaddedText(text), ParseOptions{}, JSONLayout::Indented,
                              KeyOrder::Sorted, out),
              UnmarshalPlainJSON(text, ParseOptions{}).has_value())
        << depth;
    expectSameInEveryForm(text, ParseOptions{}, "depth " + std::to_string(depth));
  }
}

TEST(PlainJSONStream, AgreesWithTheWriterOnGeneratedDocuments) {
  const ParseOptions sets[] = {optionsFor(kNone), optionsFor(kFloats), optionsFor(kStrKeys)};
  // Counts runs, not documents: a seed adds up to four, so the 2000 seeds give at most 8000.
  std::size_t taken = 0;
  // The loop ends after the first failing document, whose label carries the seed and text needed
  // to repeat it.
  for (std::uint64_t seed = 1; seed <= 2000 && !::testing::Test::HasFailure(); ++seed) {
    JSONDocuments gen(seed);
    const std::string text = gen.document();
    const std::string label = "seed " + std::to_string(seed) + ": " + text;
    for (JSONLayout layout : {JSONLayout::Compact, JSONLayout::Indented})
      for (KeyOrder order : {KeyOrder::Sorted, KeyOrder::Entered})
        if (expectSameAsWriter(text, sets[seed % 3], layout, order, label)) ++taken;
  }
  EXPECT_GT(taken, 2000u);  // the stream must actually run
}

TEST(PlainJSONStream, AgreesWithTheWriterOnConformanceFiles) {
  const std::filesystem::path dir = std::filesystem::path(TAVLO_TESTDATA_DIR) / "json";
  // The test has to end here on failure, because directory_iterator throws when the directory is
  // missing.
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    // Binary mode keeps line endings and other bytes exactly as they are in the file.
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream s;
    // An empty file inserts nothing and sets failbit on the stream, but str() still returns the
    // empty text.
    s << in.rdbuf();
    // No minimum is asked of these files: one that the stream refuses passes as long as nothing
    // was written.
    expectSameInEveryForm(s.str(), ParseOptions{}, entry.path().filename().string());
  }
}

}  // namespace
}  // namespace tavlo
