// Queries answered while walking JSON text against GetPath on the tree built from the same
// text: whenever the walk answers, the tree must give the same value, `found` flag and key
// order, and the text must parse and the query succeed there.
#include "tavlo/query/internal/lazy_query.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tavlo/json/internal/json_fast_path.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/testing/describe_for_test.hpp"
#include "tavlo/testing/json_documents.hpp"
#include "tavlo/testing/pipe_feed.hpp"

namespace tavlo {
namespace {

using namespace tavlo::testing;

// The threads that check the text beside a walk that stops early.
constexpr std::size_t kCheckThreads[] = {1, 3};

// Whether the walk answered. The answer must be the one of the tree of the notation reading
// and of the strict JSON reading, both of which take the walk's answers. With `chunkBytes`,
// the text is indexed that many bytes at a time, which cuts it at every kind of place; the
// walk must then answer exactly when it answers on whole chunks.
bool expectSameAsTree(const std::string& text, const std::string& path, const ParseOptions& options,
                      const std::string& label, const GetOptions& query = {},
                      std::size_t chunkBytes = kQueryChunkBytes) {
  const PaddedText padded(text);
  const std::optional<GetResult> lazy = QueryPlainJSON(path, padded, options, query, chunkBytes);
  const std::string where =
      label + "\n query: " + path + "\n chunks of " + std::to_string(chunkBytes);
  if (chunkBytes != kQueryChunkBytes) {
    EXPECT_EQ(lazy.has_value(), QueryPlainJSON(path, padded, options, query).has_value()) << where;
  }
  // With the text checked beside it, the walk stops once it has the answer: it must answer
  // exactly when the walk of the whole text does, with the same answer.
  for (std::size_t threads : kCheckThreads) {
    const std::optional<GetResult> early =
        QueryPlainJSON(path, padded, options, query, chunkBytes, threads);
    EXPECT_EQ(early.has_value(), lazy.has_value()) << where << "\n checked on " << threads;
    if (early && lazy) {
      EXPECT_EQ(early->found, lazy->found) << where << "\n checked on " << threads;
      EXPECT_EQ(ToJSON(early->value, JSONLayout::Compact), ToJSON(lazy->value, JSONLayout::Compact))
          << where << "\n checked on " << threads;
      EXPECT_TRUE(SameValue(early->value, lazy->value)) << where << "\n checked on " << threads;
    }
  }
  if (!lazy) return false;
  const UnmarshalResult parsed = Unmarshal(text, options);
  EXPECT_FALSE(parsed.error) << where << ": answered a text the tree path rejects: "
                             << parsed.error.Message();
  if (parsed.error) return true;
  const GetResult tree = GetPath(path, parsed.value, query);
  EXPECT_FALSE(tree.error) << where
                           << ": answered a query the tree path rejects: " << tree.error.Message();
  EXPECT_EQ(lazy->found, tree.found) << where;
  EXPECT_TRUE(SameValue(lazy->value, tree.value))
      << where << "\n lazy: " << Describe(lazy->value) << "\n tree: " << Describe(tree.value);
  // Key order too, which the writer keeps.
  EXPECT_EQ(ToJSON(lazy->value, JSONLayout::Compact), ToJSON(tree.value, JSONLayout::Compact))
      << where;
  const JSONReadResult strict = JSONReader({options.ForceFloat64Numbers}).Read(padded);
  EXPECT_FALSE(strict.error) << where << ": answered a text the strict reader rejects: "
                             << strict.error.picture;
  if (strict.error) return true;
  const GetResult strictTree = GetPath(path, strict.value, query);
  EXPECT_FALSE(strictTree.error) << where;
  EXPECT_EQ(lazy->found, strictTree.found) << where << " (strict)";
  EXPECT_EQ(ToJSON(lazy->value, JSONLayout::Compact), ToJSON(strictTree.value, JSONLayout::Compact))
      << where << " (strict)";
  EXPECT_TRUE(SameValue(lazy->value, strictTree.value))
      << where << " (strict)\n lazy: " << Describe(lazy->value)
      << "\n strict: " << Describe(strictTree.value);
  return true;
}

const char* const kRecords = R"({"items": [
  {"id": 1, "name": "a", "price": 60, "tags": ["x", "y"], "dims": {"w": 2}},
  {"id": 2, "name": "b", "price": 10, "tags": [], "dims": {"w": null}},
  {"other": 3, "id": null}, 4, null, "text", [1, [2, 3]]],
 "meta": {"count": 3, "z": 1, "a": 2}, "1": "one", "a.b": {"c[d]": "ok"},
 "\u00e9": "e", "t": "a\u00f0\u009f\u0098\u0088bc", "empty": [], "none": {}, "big": 18446744073709551615})";

// Every form of the path language, on a document of records: whether the walk answers
// (the rest fall back to the tree) and that the answer is the tree's.
TEST(LazyQuery, AgreesWithTheTreeOnEveryQueryForm) {
  struct Case {
    const char* path;
    bool answered;
  };
  const Case cases[] = {
      {"meta.count", true},
      {"meta", true},
      {"meta.missing", true},
      {"missing", true},
      {"missing.deeper[0]", true},
      {"1", true},  // coerces to an integer: maps hold only text keys
      {"\"1\"", true},
      {"\"a.b\".\"c[d]\"", true},
      {"a\\.b.c\\[d\\]", true},
      {"\\u00e9", true},
      {"\xC3\xA9", true},
      {"items[0].name", true},
      {"items[0]", true},
      {"items[1].tags", true},
      {"items[99]", true},
      {"items[0].tags[1]", true},
      {"items[6][1][0]", true},
      {"items[-1]", true},
      {"items[-2:]", true},
      {"items[0:1]", true},
      {"items[:1].id", true},
      {"items[1:]", true},
      {"items[2:1]", true},
      {"items[5:99]", true},
      {"items[99:]", true},
      {"items[ ]", true},
      {"items[0 ]", true},  // a filter, not an index
      {"items.id", true},
      {"items.name", true},
      {"items.", true},
      {"items.tags|[]", true},
      {"items[].id", true},
      {"items.dims.w", true},
      {"items.tags[0]", true},
      {"empty.id", true},
      {"empty.", true},
      {"items[price > 50]", true},
      {"items[price > 50]|[0].name", true},
      {"items[price > 5]|[1]", true},
      {"items[price > 5]|[7]", true},
      {"items[price > 5]|[-1]", true},
      {"items[?id]", true},
      {"items[id].name", true},
      {"items[@ == 4]", true},
      {"items[tags[0] == \"x\"].id", true},
      {"items[name startsWith a]|[0]", true},
      {"items[price > 5][0]", true},
      {"items[price > 5],|[0]", true},
      {"meta[@ == 1]", true},  // maps are not filtered
      {"*", true},
      {"meta.*", true},
      {"items.*", true},
      {"..id", true},
      {"items..w", true},
      {"meta.{count, a}", true},
      {"meta.{c: count, z}", true},
      {"items.{id, name}", false},  // a selection on a number item fails
      {"items[0].{id, t: tags[@ startsWith x]|[0]}", true},
      {"t[1]", true},
      {"t[-2:]", true},
      {"big", true},
      {"meta|count", true},
      {"meta|*|[0]", true},
      {"items|[0]|name", true},
      {"items[0]|", true},
      {"|", true},
      {",meta]count}", true},
      {"", false},  // the whole input
      {"items[", false},
      {"items[\"", false},
      {"items..\"", false},
      {"items[1/0]", false},
      {"items.{id", false},
      {"items[0].{id", false},
      {"{count}", true},
      {"items.{x}", false},  // a selection on a number item
      {"none.{x}", true},
  };
  for (const Case& c : cases) {
    for (unsigned flags : {kNone, kFloats, kStrKeys}) {
      for (std::size_t chunk : {kQueryChunkBytes, std::size_t{1}, std::size_t{7}}) {
        EXPECT_EQ(expectSameAsTree(kRecords, c.path, optionsFor(flags), "records", {}, chunk),
                  c.answered)
            << c.path << " flags " << flags;
      }
    }
  }
}

// The tree's bounds on visited values and built items hold for the walk too.
TEST(LazyQuery, KeepsTheTreesQueryBudget) {
  for (std::size_t bound : {1, 2, 3, 5, 8, 20}) {
    for (const char* path : {"items.id", "items[price > 5]", "items[0:3]", "items[0:1].tags.",
                             "items[].id", "..id", "items[id]|[0]"}) {
      GetOptions steps;
      steps.MaxSteps = bound;
      GetOptions results;
      results.MaxResults = bound;
      expectSameAsTree(kRecords, path, ParseOptions{}, "steps " + std::to_string(bound), steps);
      expectSameAsTree(kRecords, path, ParseOptions{}, "results " + std::to_string(bound), results);
    }
  }
}

// A filter that ends the first stage stops after the matches the next stage reads; the rest
// of the list then only counts against the budget, through a bound of its length.
TEST(LazyQuery, StopsAFilterAfterTheMatchesTheNextStageReads) {
  struct Case {
    const char* rest;
    std::size_t reads;
  };
  const Case cases[] = {
      {"|[0]", 1},
      {"|[0].name", 1},
      {"|[2]|id", 3},
      {"|[007]", 8},
      {"|[1:3]", 4},
      {"|[:2]", 3},
      {"|[3:1]", 2},  // nothing at all
      {"|[999999999999999999]", 1000000000000000000},
      {"|[9999999999999999999]", kAllItems},  // too long to count on
      {"|[-1]", kAllItems},
      {"|[1:]", kAllItems},
      {"|[:-1]", kAllItems},
      {"|[-2:3]", kAllItems},
      {"|[0:1:2]", kAllItems},
      {"|[ 0]", kAllItems},
      {"|[0 ]", kAllItems},  // a filter
      {"|[]", kAllItems},
      {"|[ ]", kAllItems},
      {"|[id]", kAllItems},
      {"|[@ > 1]", kAllItems},
      {"|[0", kAllItems},
      {"|.[0]", kAllItems},
      {"| [0]", kAllItems},
      {"|*", kAllItems},
      {"|", kAllItems},
      {"", kAllItems},
      {".name|[0]", kAllItems},  // the rest of the stage runs on every match
      {"[0]", kAllItems},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ItemsTheNextStageReads(c.rest), c.reads) << c.rest;
    for (const char* filter : {"items[price > 5]", "items[?id]", "[@ > 1]", "items[0][@]"}) {
      const std::string path = filter + std::string(c.rest);
      for (const char* text : {kRecords, "[1, 2, 3, 4, 5, 0, 6, {\"a\": 7}, [8], 9, 10]",
                               "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10] x"}) {
        for (std::size_t chunk : {kQueryChunkBytes, std::size_t{3}})
          expectSameAsTree(text, path, ParseOptions{}, text, {}, chunk);
      }
    }
  }
  // A list longer than the budget allows fails on the tree, however few matches are read.
  std::string ones = "[1";
  for (int i = 1; i < 60; ++i) ones += ", 1";
  ones += "]";
  for (std::size_t bound : {10, 59, 60, 61, 90, 200}) {
    for (const char* path : {"[@ == 1]|[0]", "[@ == 1]|[0:3]", "[@ == 1]|[1]|[0]"}) {
      GetOptions results;
      results.MaxResults = bound;
      GetOptions steps;
      steps.MaxSteps = bound;
      for (const GetOptions& query : {results, steps})
        expectSameAsTree(ones, path, ParseOptions{}, "budget " + std::to_string(bound), query);
    }
  }
}

// Texts the walk must leave to the tree path, whatever part of them the query reads: the
// whole text is checked, not only the part that is read.
TEST(LazyQuery, LeavesToTheTreeWhatBuildingWouldNotTake) {
  const char* const texts[] = {
      R"({"a": 1, "b": [1, 2,]})",           // malformed after the match
      R"({"a": 1, "b": [1, 2)",              // cut short
      R"({"a": 1} x)",                       // more after the document
      R"({"a": 1, "b": ["x":{"c": 1}}]})",   // a colon for a comma after unread text
      R"({"a": 1, "b": [1:{"c": 1}}]})",     // the same after an unread number
      R"({"a": 1, "b": {"c": 1, "c": 2}})",  // repeated member elsewhere
      R"({"a": 1, "\u0061": 2})",            // repeated after decoding
      R"({"a": 1, "b": [1e400]})",           // a number the parse cannot take
      R"({"a": 1, "b": ["\ud800"]})",        // lone surrogate
      R"({"a": 1, "b": [100000000000000000000]})",
      "{\"a\": 1, \"b\": \"\xFF\"}",                          // not UTF-8
      "{\"a\": 1, \"b\": \"\x84\x84\x84\x84\x84\x84\x84\"}",  // a run of continuation bytes
      "\xEF\xBB\xBF{\"a\": 1}",                               // byte-order mark
      "{a: 1}",                                               // notation, not JSON
      "1",                                                    // scalar documents go to the tree
      "",
  };
  for (const char* text : texts) {
    for (const char* path : {"a", "b", "a.b", "*", "b[0]", "[0]"}) {
      for (std::size_t chunk : {kQueryChunkBytes, std::size_t{1}, std::size_t{4}}) {
        for (std::size_t threads : {0, 1, 3}) {
          EXPECT_FALSE(QueryPlainJSON(path, PaddedText(text), ParseOptions{}, {}, chunk, threads))
              << text << " " << path << " " << chunk << " checked on " << threads;
        }
      }
    }
  }
  // Nesting: the walk takes what building takes, at the same depth.
  for (std::size_t depth : {900, 983, 984, 985, 1000, 1001}) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += i % 2 ? "[" : "{\"a\":";
    text += "1";
    for (std::size_t i = depth; i-- > 0;) text += i % 2 ? "]" : "}";
    const std::string wrapped = "{\"x\": 1, \"deep\": " + text + "}";
    for (const char* path : {"x", "deep.a", "deep..a"}) {
      expectSameAsTree(wrapped, path, ParseOptions{}, "depth " + std::to_string(depth));
    }
    EXPECT_EQ(QueryPlainJSON("x", PaddedText(wrapped), ParseOptions{}).has_value(),
              UnmarshalPlainJSON(wrapped, ParseOptions{}).has_value())
        << depth;
  }
  // A trace needs the tree path.
  ParseOptions traced;
  traced.DebugLogger = [](std::string_view, std::span<const Value>) {};
  EXPECT_FALSE(QueryPlainJSON("items", PaddedText(kRecords), traced));
}

// Queries built from random steps, on random documents.
class Queries {
 public:
  explicit Queries(std::uint64_t seed) : rng_(seed) {}
  std::string next() {
    static constexpr const char* kSteps[] = {"a",
                                             "b",
                                             "id",
                                             "name",
                                             "items",
                                             "tags",
                                             "1",
                                             "true",
                                             "null",
                                             "1.5",
                                             "\"1\"",
                                             "\"a.b\"",
                                             "a\\.b",
                                             "\"*\"",
                                             "*",
                                             "\xC3\xA9",
                                             "\\u0061",
                                             "x y",
                                             "\"\"",
                                             "price",
                                             "\\.5",
                                             "\"a\\\"\"",
                                             ".",
                                             ".",
                                             ".",
                                             "..",
                                             "..a",
                                             "..id",
                                             "[0]",
                                             "[1]",
                                             "[2]",
                                             "[-1]",
                                             "[-2]",
                                             "[9]",
                                             "[0:1]",
                                             "[1:]",
                                             "[:1]",
                                             "[-2:]",
                                             "[:-1]",
                                             "[2:1]",
                                             "[]",
                                             "[ ]",
                                             "[0 ]",
                                             "[@ > 1]",
                                             "[id]",
                                             "[a == 1]",
                                             "[?@]",
                                             "[@ startsWith a]",
                                             "[name]",
                                             "[price > 50]",
                                             "[@ == null]",
                                             "[1/0]",
                                             "[",
                                             "[\"]",
                                             "{a, b: id}",
                                             "{id}",
                                             "{a, t: tags[0]}",
                                             "{",
                                             "|",
                                             "|[0]",
                                             "|[1]",
                                             "|[0].a",
                                             "|[]",
                                             ",",
                                             "}",
                                             "]"};
    std::string q;
    for (std::size_t n = 1 + rng_() % 6; n-- > 0;) q += kSteps[rng_() % std::size(kSteps)];
    return q;
  }

 private:
  std::mt19937_64 rng_;
};

TEST(LazyQuery, AgreesWithTheTreeOnGeneratedDocumentsAndQueries) {
  const ParseOptions sets[] = {optionsFor(kNone), optionsFor(kFloats), optionsFor(kStrKeys)};
  std::size_t answered = 0;
  Queries queries(7);
  for (std::uint64_t seed = 1; seed <= 2000 && !::testing::Test::HasFailure(); ++seed) {
    // Every other document mostly fails late, after the parts queries read first.
    testing::JSONDocuments gen(seed, seed % 2 == 0);
    const std::string text = gen.document();
    // Chunks of every size from one byte on, so that chunks end inside strings, escapes,
    // characters, numbers and white space.
    const std::size_t chunk = seed % 4 == 0 ? kQueryChunkBytes : 1 + seed % 97;
    for (int i = 0; i < 12; ++i) {
      const std::string path = queries.next();
      if (expectSameAsTree(text, path, sets[seed % 3], "seed " + std::to_string(seed) + ": " + text,
                           {}, chunk))
        ++answered;
    }
  }
  // The walk must actually answer most of them.
  EXPECT_GT(answered, 5000u);
}

// A query over a text read from a pipe as it arrives (checked on pieces as they come)
// against the same query over the whole text, on texts long enough to be checked so.
TEST(LazyQuery, AnswersATextReadAsItArrivesAsTheWholeText) {
  const std::string tails[] = {"",
                               ", \"meta\": {\"count\": 3}",
                               ", \"items\": 1",
                               ", \"x\": [}",
                               ", \"\\u0069tems\": 2",
                               ", \"m\": 1e400"};
  const std::string paths[] = {"meta.count", "items[0].name", "items[-1]", "items[id > 7]|[1].id",
                               "nothing"};
  std::uint64_t seed = 1;
  for (const std::string& tail : tails) {
    std::string text = "{\"meta\": {\"count\": 2}, \"items\": [";
    for (std::size_t i = 0; text.size() < 2 * kMinThreadedQueryBytes; ++i) {
      if (i) text += ",\n";
      text += "{\"id\": " + std::to_string(i) + ", \"name\": \"item \\u00e9 " + std::to_string(i) +
              "\", \"tags\": [\"a, b\", \"{c}\"]}";
    }
    text += "]" + tail + "}";
    const PaddedText padded(text);
    for (const std::string& path : paths) {
      const std::string where = "query " + path + " with tail " + tail;
      const std::optional<GetResult> whole =
          QueryPlainJSON(path, padded, {}, {}, kQueryChunkBytes, 3);
      PipedText read;
      const std::optional<GetResult> arrived =
          ThroughPipe(text, 1 + seed * 7919 % 65536, seed, [&](int fd) {
            return QueryPlainJSON(path, fd, text.size(), read, {}, {}, kQueryChunkBytes, 3);
          });
      ++seed;
      EXPECT_EQ(read.text.view(), text) << where;
      ASSERT_EQ(arrived.has_value(), whole.has_value()) << where;
      if (!whole) continue;
      EXPECT_EQ(arrived->found, whole->found) << where;
      EXPECT_TRUE(SameValue(arrived->value, whole->value)) << where;
    }
  }
}

TEST(LazyQuery, AgreesWithTheTreeOnConformanceFiles) {
  const std::filesystem::path dir = std::filesystem::path(TAVLO_TESTDATA_DIR) / "json";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  Queries queries(11);
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".json")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    for (const char* path : {"[0]", "a", "*", "..a", "[0][0]", "[0:]", "[@]|[0]"}) {
      expectSameAsTree(s.str(), path, ParseOptions{}, name);
      expectSameAsTree(s.str(), path, ParseOptions{}, name, {}, 1 + s.str().size() % 13);
    }
    for (int i = 0; i < 8; ++i) expectSameAsTree(s.str(), queries.next(), ParseOptions{}, name);
  }
}

}  // namespace
}  // namespace tavlo
