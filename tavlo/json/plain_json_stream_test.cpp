// Streaming conversion of piped JSON against the tree path: whenever the stream takes a
// text, it writes exactly what the JSON, YAML and CBOR writers write for the value built
// from it, and nothing at all when it leaves the text to the tree.
#include "tavlo/json/internal/plain_json_stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tavlo/json/internal/json_fast_path.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/testing/describe_for_test.hpp"
#include "tavlo/testing/json_documents.hpp"
#include "tavlo/testing/stream_forms.hpp"

namespace tavlo {
namespace {

using namespace tavlo::testing;

// Whether the stream took the text in `form`.
bool expectSameAsWriter(const std::string& text, const ParseOptions& options,
                        const StreamOutput& form, const std::string& label) {
  OutputSink streamed(-1, 64);  // small chunks: flushing between items must not matter
  if (!StreamPlainJSON(PaddedText(text), options, form, streamed)) {
    EXPECT_EQ(streamed.text(), "") << label << ": wrote output and then gave up";
    return false;
  }
  const UnmarshalResult parsed = Unmarshal(text, options);
  EXPECT_FALSE(parsed.error) << label << ": streamed a text the tree path rejects: "
                             << parsed.error.Message();
  if (parsed.error) return true;
  EXPECT_EQ(streamed.text(), TreeOutput(parsed.value, form))
      << label << " as " << DescribeForm(form);
  return true;
}

// How many forms took the text.
std::size_t expectSameInEveryForm(const std::string& text, const ParseOptions& options,
                                  const std::string& label) {
  std::size_t taken = 0;
  for (const StreamOutput& form : StreamForms())
    if (expectSameAsWriter(text, options, form, label)) ++taken;
  return taken;
}

std::string longText(std::size_t n, char c) { return std::string(n, c); }

// Texts of every kind the stream writes: scalars at the edges of the number rules, escapes,
// names that sort differently decoded, long names and texts, nesting, white space.
std::vector<std::string> conversionTexts() {
  std::string wide = "{";
  for (std::size_t i = 40; i-- > 0;) {
    if (wide.size() > 1) wide += ',';
    wide += "\"k" + std::to_string(i) + "\": [" + std::to_string(i) + ", {\"z\": 1, \"a\": 2}]";
  }
  wide += "}";
  return {
      R"({"b": 1, "a": [1, 2.5, -0.0, "x\n\u00e9", true, null, {}, []], "c": {"z": {}, "y": []}})",
      R"([-0.0, 0, -1, -0, 0.5, -0.5, 100.25, 0.000001, 0.0000001, 1.10, 12.0, 1e2, 1E-7])",
      R"([123456789012345, 123456789012345.6, 0.123456789012345, 0.1234567890123456, 1.5e300])",
      R"([{"id": 1, "name": "a", "tags": ["x", "y"]}, {"name": "b", "id": 2}, 3])",
      R"({"big": 18446744073709551615, "neg": -9223372036854775808, "f": 1e300, "g": 0.1})",
      R"({"i": 9223372036854775807, "u": 9223372036854775808, "n": -123456789012345678})",
      R"({"long": 123456789012345678901234567890.5, "tiny": 4.9e-324, "e": 1E2, "h": 1e-2})",
      R"({"\u0062": 1, "a\"": 2, "": 3, "\ud83d\ude08": 4, "é": 5, "a": {"d": 1, "c": 2}})",
      R"({"bb": 1, "a": 2, "ccc": 3, "b": 4, "\u00e9": 5, "aa": {"b": [], "a": {}}})",
      R"(["\u0000", "\t\b\f\r\/\\", "\u2028\u2029", "\u007f\u0085", "\ufeff\uffff", "\ud800\udc00"])",
      R"({"\u0022\u005c\u0008\u000c\u000a\u000d\u0009\u001f\u0041\u00E9\/": "\u0022\u005C\u0008\u000C\u000A\u000D\u0009\u001F\u0041\u00e9\/x"})",
      R"(["", "true", "null", "y", "~", "<<", "0o17", "12", "1.5", "- a", "a: b", "a #b", " a"])",
      R"({"true": true, "1": 1, "- x": [[], {}], "k": [[1, [2, []]], [{"a": [{}]}]]})",
      R"([[[[]]], {"a": {"b": {"c": {}}}}, [{"x": [1, {"y": [2]}]}]])",
      "{\"key\": \"" + longText(1500, 'k') + "\", \"" + longText(1001, 'a') + "\": [1]}",
      "{\"" + longText(998, 'b') + "\\n\": {\"" + longText(300, 'c') + "\": 1}}",
      " \t\r\n[ 1 , \"a\" ,{ \"b\" : null } ]\n",
      wide,
      "[]",
      "{}",
  };
}

TEST(PlainJSONStream, WritesWhatTheWritersWrite) {
  const std::vector<std::string> texts = conversionTexts();
  for (const std::string& text : texts) {
    for (unsigned flags : {kNone, kFloats, kStrKeys}) {
      for (const StreamOutput& form : StreamForms()) {
        // `-0` is a Float only from its text, which the stream leaves to the tree.
        const bool negativeZero = (flags & kFloats) && text.find("-0,") != std::string::npos;
        EXPECT_EQ(expectSameAsWriter(text, optionsFor(flags), form, text), !negativeZero)
            << text << " flags " << flags << " as " << DescribeForm(form);
      }
    }
  }
}

TEST(PlainJSONStream, LeavesToTheTreeWhatBuildingWouldNotTake) {
  // Objects are compared with the names of the one before them at the same depth first.
  std::string twenty = "{";
  for (int i = 0; i < 20; ++i) twenty += (i ? ",\"k" : "\"k") + std::to_string(i) + "\": 1";
  const std::string repeats[] = {
      R"([{"a": 1, "b": 2}, {"a": 1, "b": 2, "a": 3}])",
      R"([{"a": 1, "b": 2}, {"a": 1, "a": 2}])",
      R"([{"a": 1, "b": 2}, {"b": 1, "a": 2, "b": 3}])",
      R"([{"a": 1}, {"a": 1, "b": 2}, {"b": 1, "a": 2, "a": 3}])",
      R"([{"\u0061": 1, "b": 2}, {"a": 1, "b": 2, "a": 3}])",
      R"([{"a": 1, "b": 2}, {"a": 1}, {"a": 1, "a": 2}])",
      "[" + twenty + "}, " + twenty + ", \"k3\": 2}]",
      "[" + twenty + "}, " + twenty + ", \"x\": 1, \"k19\": 2}]",
  };
  for (const std::string& text : repeats) {
    OutputSink sink(-1);
    EXPECT_FALSE(StreamPlainJSON(PaddedText(text), ParseOptions{}, {}, sink)) << text;
  }
  const std::string distinct =
      R"([{"a": 1, "b": 2}, {"a": 1}, {"a": 1, "b": 2, "c": 3}, {"c": 1, "a": 2}, {"\u0061": 1}, {"a": 1}])";
  EXPECT_EQ(expectSameInEveryForm(distinct, ParseOptions{}, distinct), StreamForms().size());
  EXPECT_EQ(expectSameInEveryForm("[" + twenty + "}, " + twenty + ", \"x\": 1}]", ParseOptions{},
                                  "twenty"),
            StreamForms().size());

  const char* const texts[] = {
      R"({"a": 1, "b": [1, 2)",
      R"({"a": 1} x)",
      R"(["b":{"b": 1}}])",  // a colon for a comma
      R"([1:{"b": 1}}])",
      R"([1 2])",
      R"([1,])",
      R"({"a": 1,})",
      R"({"a" 1})",
      R"({1: 1})",
      R"([01])",
      R"([1.])",
      R"([.5])",
      R"([-])",
      R"([1e])",
      R"([+1])",
      R"([truex])",
      R"([nul])",
      R"({"a": 1, "b": {"c": 1, "c": 2}})",
      R"({"a": 1, "\u0061": 2})",  // the same name once decoded
      R"({"a": [1e400]})",
      R"({"a": [-1e400]})",
      R"([18446744073709551616])",
      R"([-9223372036854775809])",
      R"([1e1000])",
      R"(["\ud800"])",
      R"(["\udc00"])",
      R"(["\ud800\u0041"])",
      R"(["\x"])",
      R"(["\u12"])",
      "[\"a\tb\"]",  // a raw control character
      "{\"a\": \"\xFF\"}",
      "\xEF\xBB\xBF[]",  // a byte order mark: the notation skips it
      "{a: 1}",
      "1",
      "",
      "  ",
      "\"text\"",
      "null",
  };
  for (const char* text : texts) {
    for (const StreamOutput& form : StreamForms()) {
      OutputSink sink(-1);
      EXPECT_FALSE(StreamPlainJSON(PaddedText(text), ParseOptions{}, form, sink))
          << text << " as " << DescribeForm(form);
      EXPECT_EQ(sink.text(), "");
    }
  }
  // `-0` reads as the Float -0.0 only from its text.
  OutputSink sink(-1);
  EXPECT_FALSE(StreamPlainJSON(PaddedText("[-0]"), optionsFor(kFloats), {}, sink));
}

TEST(PlainJSONStream, TakesTheNestingBuildingTakes) {
  for (std::size_t depth : {900, 983, 984, 985, 1001}) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += i % 2 ? "[" : "{\"a\":";
    text += "1";
    for (std::size_t i = depth; i-- > 0;) text += i % 2 ? "]" : "}";
    const bool built = UnmarshalPlainJSON(text, ParseOptions{}).has_value();
    for (const StreamOutput& form : StreamForms()) {
      OutputSink out(-1);
      EXPECT_EQ(StreamPlainJSON(PaddedText(text), ParseOptions{}, form, out), built)
          << depth << " as " << DescribeForm(form);
    }
    expectSameInEveryForm(text, ParseOptions{}, "depth " + std::to_string(depth));
  }
}

// Sorting walks each object's members again; a text where that walk would be far longer
// than the text (large values deep inside many objects) is left to the tree when sorted.
TEST(PlainJSONStream, LeavesLongSortingWalksToTheTree) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "{\"b\": 1, \"a\":";
  text += "[\"" + longText(std::size_t(1) << 20, 'x') + "\"]";
  for (int i = 0; i < 200; ++i) text += "}";
  for (const StreamOutput& form : StreamForms()) {
    OutputSink out(-1);
    EXPECT_EQ(StreamPlainJSON(PaddedText(text), ParseOptions{}, form, out),
              form.order == KeyOrder::Entered)
        << DescribeForm(form);
  }
}

// A mapped file can change after the check (cut short, or written by another program). The
// output then means nothing, but writing must stay within the text, end, and not nest without
// bound (the sanitizer build catches a stray read).
TEST(PlainJSONStream, WritingATextThatChangedAfterTheCheckStaysWithinIt) {
  const std::string checked =
      R"({"b": [1, 2.5, "x\n", {"d": null, "c": [true, {}]}], "a": {"e": "\u00e9", "f": []}})";
  const std::size_t n = checked.size();
  std::string cut = checked.substr(0, n / 2) + std::string(n - n / 2, '\0');
  std::string shifted = " " + checked.substr(0, n - 1);
  std::string swapped = checked;
  std::replace(swapped.begin(), swapped.end(), '"', '[');
  const std::string changes[] = {
      std::string(n, '\0'),
      std::string(n, '['),
      std::string(n, '{'),
      std::string(n, '"'),
      std::string(n, '\\'),
      std::string(n, '-'),
      std::string(n, ','),
      "[" + std::string(n - 1, '"'),
      cut,
      shifted,
      swapped,
  };
  for (const std::string& changed : changes) {
    for (const StreamOutput& form : StreamForms()) {
      // On one thread, and on several with the writing cut after every item.
      for (const StreamThreads& threads : {StreamThreads{}, StreamThreads{3, 1}}) {
        OutputSink out(-1, 64);
        detail::StreamChangedText(PaddedText(checked), PaddedText(changed), ParseOptions{}, form,
                                  out, threads);
      }
    }
  }
  // A deep nest that was checked, written from a text that nests deeper still.
  std::string deep;
  for (int i = 0; i < 900; ++i) deep += "[";
  deep += std::string(2000 - 2 * 900, ' ');
  for (int i = 0; i < 900; ++i) deep += "]";
  // The same with an item beside every nested list, so that pieces start at every depth.
  std::string wide;
  for (int i = 0; i < 900; ++i) wide += "[0,";
  for (int i = 0; i < 900; ++i) wide += "]";
  for (const std::string& nest : {deep, wide}) {
    for (const StreamOutput& form : StreamForms()) {
      for (const StreamThreads& threads : {StreamThreads{}, StreamThreads{3, 1}}) {
        OutputSink out(-1);
        detail::StreamChangedText(PaddedText(nest), PaddedText(std::string(nest.size(), '[')),
                                  ParseOptions{}, form, out, threads);
      }
    }
  }
}

TEST(PlainJSONStream, AgreesWithTheWritersOnGeneratedDocuments) {
  const ParseOptions sets[] = {optionsFor(kNone), optionsFor(kFloats), optionsFor(kStrKeys)};
  std::size_t taken = 0;
  for (std::uint64_t seed = 1; seed <= 2000 && !::testing::Test::HasFailure(); ++seed) {
    JSONDocuments gen(seed);
    const std::string text = gen.document();
    taken +=
        expectSameInEveryForm(text, sets[seed % 3], "seed " + std::to_string(seed) + ": " + text);
  }
  EXPECT_GT(taken, 4000u);  // the stream must actually run
}

// Arrays of eight generated numbers: decimals of every length, with leading and trailing
// zeros, runs of zeros and nines, and exponents. With `longRuns`, now and then a digit run is
// four times as long, past what the stream reads itself.
class NumberArrays {
 public:
  explicit NumberArrays(std::uint64_t seed, bool longRuns = false)
      : rng_(seed), longRuns_(longRuns) {}

  std::string next() {
    std::string text = "[";
    for (int k = 0; k < 8; ++k) {
      if (k) text += ',';
      if (rng_() % 2) text += '-';
      const std::size_t intDigits = length(rng_() % 22);
      text += intDigits == 0 ? "0" : digits(intDigits, false);
      if (rng_() % 5 != 0) {
        text += '.';
        if (intDigits == 0 && rng_() % 2) text += std::string(rng_() % 9, '0');
        text += digits(length(1 + rng_() % 20), true);
      }
      if (rng_() % 6 == 0)
        text += (rng_() % 2 ? "e" : "E") + std::string(rng_() % 2 ? "-" : "+") +
                std::to_string(rng_() % 50 == 0 ? rng_() % 400 : rng_() % 30);
    }
    text += "]";
    return text;
  }

 private:
  std::size_t length(std::size_t n) { return longRuns_ && rng_() % 8 == 0 ? n * 4 : n; }

  std::string digits(std::size_t n, bool leadingZeroOk) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
      char c = char('0' + rng_() % 10);
      // Runs of zeros and nines sit at rounding edges.
      if (rng_() % 4 == 0) c = rng_() % 2 ? '0' : '9';
      if (i == 0 && !leadingZeroOk && c == '0') c = '1';
      s.push_back(c);
    }
    return s;
  }

  std::mt19937_64 rng_;
  bool longRuns_;
};

// Number texts the JSON and YAML writers take as they stand, and those they rewrite.
TEST(PlainJSONStream, AgreesWithTheWritersOnGeneratedNumbers) {
  NumberArrays numbers(7);
  // Small documents, so that a number the stream leaves to the tree (out of range, too
  // long) does not take many others with it.
  std::size_t taken = 0;
  for (int round = 0; round < 3000 && !::testing::Test::HasFailure(); ++round) {
    const std::string text = numbers.next();
    taken += expectSameInEveryForm(text, ParseOptions{}, text);
    taken += expectSameInEveryForm(text, optionsFor(kFloats), text);
  }
  EXPECT_GT(taken, 3000u * 2 * 8 / 2);
}

// The conformance files, by name.
std::vector<std::pair<std::string, std::string>> conformanceTexts() {
  const std::filesystem::path dir = std::filesystem::path(TAVLO_TESTDATA_DIR) / "json";
  std::vector<std::pair<std::string, std::string>> texts;
  EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir;
  if (!std::filesystem::is_directory(dir)) return texts;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    texts.emplace_back(entry.path().filename().string(), s.str());
  }
  return texts;
}

TEST(PlainJSONStream, AgreesWithTheWritersOnConformanceFiles) {
  for (const auto& [name, text] : conformanceTexts())
    expectSameInEveryForm(text, ParseOptions{}, name);
}

// ---------------------------------------------------------------------------------------
// Strict JSON input converts through the same stream: on every text it takes, it must write
// what the writers write for the strict reader's tree.

// Whether the stream took the text in `form`.
bool expectSameAsStrictReader(const std::string& text, JSONReadOptions options,
                              const StreamOutput& form, const std::string& label) {
  OutputSink streamed(-1, 64);
  if (!StreamStrictJSON(PaddedText(text), options, form, streamed)) {
    EXPECT_EQ(streamed.text(), "") << label << ": wrote output and then gave up";
    return false;
  }
  const JSONReadResult read = ReadJSON(text, options);
  EXPECT_FALSE(read.error) << label
                           << ": streamed a text the strict reader rejects: " << read.error.message;
  if (read.error) return true;
  EXPECT_EQ(streamed.text(), TreeOutput(read.value, form))
      << label << " as " << DescribeForm(form) << (options.forceFloat ? " (floats)" : "");
  return true;
}

// How many forms took the text, with and without every number a Float.
std::size_t expectStrictSameInEveryForm(const std::string& text, const std::string& label) {
  std::size_t taken = 0;
  for (bool floats : {false, true})
    for (const StreamOutput& form : StreamForms())
      if (expectSameAsStrictReader(text, JSONReadOptions{floats}, form, label)) ++taken;
  return taken;
}

TEST(StrictJSONStream, WritesWhatTheWritersWriteForTheStrictReader) {
  for (const std::string& text : conversionTexts()) {
    // `-0` is a Float only from its text, which the stream leaves to the tree.
    const bool negativeZero = text.find("-0,") != std::string::npos;
    EXPECT_EQ(expectStrictSameInEveryForm(text, text),
              (negativeZero ? 1 : 2) * StreamForms().size())
        << text;
  }
}

// What the strict reader reads otherwise than the stream would write it, or rejects: the
// stream leaves all of it to the tree, which reads it or reports it.
TEST(StrictJSONStream, LeavesToTheTreeWhatTheStrictReaderReadsItsOwnWay) {
  std::string deep;
  for (int i = 0; i < 990; ++i) deep += "[";
  for (int i = 0; i < 990; ++i) deep += "]";
  const std::string texts[] = {
      R"({"a": 1, "b": 2, "a": 3})",  // the last value in the first place
      R"([{"a": 1}, {"\u0061": 1, "a": 2}])",
      "\xEF\xBB\xBF{\"a\": 1}",  // a byte-order mark, which the strict reader skips
      R"([18446744073709551616])",
      R"([-9223372036854775809])",
      R"([1e-400])",  // below the double range: zero to the strict reader
      R"([1e400])",
      R"([1.00000000000000000000000000000000000000000000000000000000000000001])",
      R"([1e0001])",
      deep,  // within the strict reader's depth limit, past the stream's
      R"("text")",
      R"(1)",
      R"([1,])",
      "[\"\xFF\"]",
      R"(["\ud800"])",
      "[1] // x",
  };
  for (const std::string& text : texts) {
    for (bool floats : {false, true}) {
      for (const StreamOutput& form : StreamForms()) {
        OutputSink sink(-1);
        EXPECT_FALSE(StreamStrictJSON(PaddedText(text), JSONReadOptions{floats}, form, sink))
            << text << " as " << DescribeForm(form);
        EXPECT_EQ(sink.text(), "");
      }
    }
  }
  OutputSink sink(-1);
  EXPECT_FALSE(StreamStrictJSON(PaddedText("[-0]"), JSONReadOptions{true}, {}, sink));
  EXPECT_TRUE(StreamStrictJSON(PaddedText("[-0]"), JSONReadOptions{false}, {}, sink));
  EXPECT_EQ(sink.text(), "[0]");
}

// Generated documents bring repeated names (also once decoded), names that the notation
// would coerce, escapes, surrogates, deep nesting, broken and trailing text.
TEST(StrictJSONStream, AgreesWithTheStrictReaderOnGeneratedDocuments) {
  std::size_t taken = 0;
  for (std::uint64_t seed = 1; seed <= 2000 && !::testing::Test::HasFailure(); ++seed) {
    JSONDocuments gen(seed);
    const std::string text = gen.document();
    taken += expectStrictSameInEveryForm(text, "seed " + std::to_string(seed) + ": " + text);
  }
  EXPECT_GT(taken, 8000u);  // the stream must actually run
}

TEST(StrictJSONStream, AgreesWithTheStrictReaderOnGeneratedNumbers) {
  NumberArrays numbers(11, /*longRuns=*/true);
  std::size_t taken = 0;
  for (int round = 0; round < 3000 && !::testing::Test::HasFailure(); ++round) {
    const std::string text = numbers.next();
    taken += expectStrictSameInEveryForm(text, text);
  }
  EXPECT_GT(taken, 3000u * 2 * 8 / 4);
}

TEST(StrictJSONStream, AgreesWithTheStrictReaderOnConformanceFiles) {
  std::size_t taken = 0;
  for (const auto& [name, text] : conformanceTexts())
    taken += expectStrictSameInEveryForm(text, name);
  EXPECT_GT(taken, 0u);
}

}  // namespace
}  // namespace tavlo
