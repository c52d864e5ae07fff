// The router: ChooseRoute follows its table, and every route gives what the tree gives. The
// route tester runs each case of a generated adversarial corpus (JSON documents with faults
// anywhere, documents made to break a reader that cuts them into pieces, notation texts,
// the conformance files) by the tree, then by each route that fits, at chunk cuts, thread
// counts and both ways of feeding input; output, messages and exit code must be the tree's.
#include "cli/route.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cli/testing/route_tester.hpp"
#include "tavlo/json/internal/plain_json_stream.hpp"
#include "tavlo/testing/cut_documents.hpp"
#include "tavlo/testing/json_documents.hpp"
#include "tavlo/testing/notation_generator.hpp"

namespace tavlo::cli {
namespace {

namespace fs = std::filesystem;
using testing::CompareWithTree;
using testing::OptionsOf;
using testing::RouteReading;

// Fewer cases where every run costs many times more.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kScale = 6;
#else
// Divides the number of corpus cases and the size of the long text, and is the step through the
// conformance files. At 6, a corpus of 240 cases runs 40.
constexpr std::size_t kScale = 1;
#endif

// Arguments that do not parse are recorded as a failure without ending the test, and default
// options stand in for them, so the remaining cases still run.
Options parsed(const std::vector<std::string>& args) {
  std::string error;
  std::optional<Options> options = OptionsOf(args, &error);
  if (!options) ADD_FAILURE() << error;
  return options.value_or(Options{});
}

TEST(ChooseRoute, FollowsTheTable) {
  // Only `present` differs between the two: the choice of a route does not look at the size, which
  // stays 0 in both.
  const InputFacts piped{.present = true};
  const InputFacts none{};
  // A forced route that does not fit gives the reference route, not the next best one. So `--route
  // ndjson-filter --input ndjson` without --where expects the tree, although the same options
  // without --route would take the NDJSON lines.
  const struct {
    std::vector<std::string> args;
    InputFacts facts;
    Route route;
  } cases[] = {
      {{"--ops", "a: 1"}, none, Route::Operations},
      {{"-i", "f.json", "a: 1"}, none, Route::InPlace},
      {{"--input", "ndjson"}, piped, Route::NDJSONLines},
      {{"--input", "ndjson", "-q", "a", "x: 1"}, piped, Route::NDJSONLines},
      {{"--input", "ndjson", "--where", "a > 1", "-q", "b"}, piped, Route::NDJSONFilter},
      {{"--input", "ndjson", "--where", "a > 1", "x: 1"}, piped, Route::NDJSONLines},
      {{"--input", "ndjson", "--where", "a", "--set", "x", "1"}, piped, Route::NDJSONLines},
      {{"--where", "a > 1", "-q", "b"}, piped, Route::Tree},
      {{"--where", "a > 1", "-c"}, piped, Route::Tree},
      {{"--route", "ndjson-lines", "--input", "ndjson", "--where", "a"}, piped, Route::NDJSONLines},
      {{"--route", "ndjson-filter", "--input", "ndjson"}, piped, Route::Tree},
      {{"-q", "a"}, piped, Route::LazyQuery},
      {{"--input", "json", "-e", "-q", "a[1]"}, piped, Route::LazyQuery},
      {{"-q", "a", "--expr", "a > 1"}, piped, Route::Tree},
      {{"-q", "a", "b: 1"}, piped, Route::Tree},
      {{"-q", "a"}, none, Route::Tree},
      {{"--input", "yaml", "-q", "a"}, piped, Route::YAMLDocuments},
      {{"--input", "yaml", "-c"}, none, Route::Tree},
      {{"-c"}, piped, Route::StreamedConversion},
      {{"--debug", "-c"}, piped, Route::StreamedConversion},
      {{"-S", "-o", "yaml"}, piped, Route::StreamedConversion},
      {{"--input", "json", "-o", "cbor"}, piped, Route::StreamedConversion},
      {{"-C"}, piped, Route::StreamedConversion},
      {{"-o", "cli"}, piped, Route::Tree},
      {{"-c", "b: 1"}, piped, Route::StreamedPatch},
      {{"-o", "cbor", "-S", "b[]: 1"}, piped, Route::StreamedPatch},
      {{"-c", "--set", "b", "1"}, piped, Route::Tree},
      {{"-c", "--each", "b: 1"}, piped, Route::Tree},
      {{"-o", "cli", "b: 1"}, piped, Route::Tree},
      {{"-c", "b: 1"}, none, Route::Tree},
      {{"--input", "yaml", "b: 1"}, piped, Route::YAMLDocuments},
      {{"--route", "streamed-patch", "-q", "a", "b: 1"}, piped, Route::Tree},
      {{"--route", "streamed-patch", "b: 1"}, piped, Route::StreamedPatch},
      {{"-c"}, none, Route::Tree},
      {{"--input", "cbor", "-c"}, piped, Route::Tree},
      // Forced: where the route fits, and the reference where it does not.
      {{"--route", "tree", "-c"}, piped, Route::Tree},
      {{"--route", "tree", "-q", "a"}, piped, Route::Tree},
      {{"--route", "tree", "--input", "ndjson"}, piped, Route::Tree},
      {{"--route", "tree", "--input", "yaml"}, piped, Route::Tree},
      {{"--route", "yaml-documents", "-c"}, piped, Route::Tree},
      {{"--route", "streamed", "-q", "a"}, piped, Route::Tree},
      {{"--route", "lazy-query", "-q", "a"}, piped, Route::LazyQuery},
      {{"--route", "ndjson-lines", "-c"}, piped, Route::Tree},
      {{"--route", "tree", "--ops", "a: 1"}, none, Route::Operations},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += " " + a;
    // The arguments are the only label a row has, so they go into the message; the rows after a
    // failing one are still checked.
    EXPECT_EQ(ChooseRoute(parsed(c.args), c.facts), c.route) << shown;
  }
}

// Goes from name to route and from route to description for each row of kRoutes. Both lookups
// return the first match, so a name given to two routes fails at its second row.
TEST(ChooseRoute, NamesEveryRoute) {
  for (const RouteName& r : kRoutes) {
    EXPECT_EQ(RouteNamed(r.name), r.route) << r.name;
    EXPECT_EQ(RouteDescription(r.route), r.description);
  }
  // An unknown name must give no route, not a fallback, so that the caller can tell it from a real
  // one.
  EXPECT_EQ(RouteNamed("fast"), std::nullopt);
  EXPECT_EQ(RouteLine(Route::StreamedConversion, 6),
            "tavlo: route: streamed conversion, 6 threads");
  EXPECT_EQ(RouteLine(Route::LazyQuery, 1), "tavlo: route: lazy query, 1 thread");
  // The tree's line has no thread count, even though one is passed; the note follows in
  // parentheses.
  EXPECT_EQ(RouteLine(Route::Tree, 1, "why"), "tavlo: route: tree (why)");
}

// What the text routes are run with: conversions in every form the stream writes, and
// queries that stop early, read everything or fail, over notation and strict JSON.
const std::vector<std::vector<std::string>> kConversions = {
    {"-c"},
    {},
    {"-o", "yaml"},
    {"-o", "cbor"},
    {"-S", "-c"},
    {"-S"},
    {"-S", "-o", "yaml"},
    {"-S", "-o", "cbor"},
    {"--input", "json", "-c"},
    {"--input", "json", "-S", "-o", "yaml"},
    {"--input", "json", "-o", "cbor"},
    {"--force-float", "-c"},
    {"--input", "json", "--force-float", "-o", "yaml"},
    {"--string-keys", "--no-detect", "-c"},
};
// Each entry has -q, which the lazy query requires and the streamed conversion refuses. An entry
// without it would never be served by the route this list is for.
const std::vector<std::vector<std::string>> kQueries = {
    {"-q", "a"},
    {"-q", "b.c"},
    {"-q", "*"},
    {"-q", "..id"},
    {"-q", "..a"},
    {"-c", "-q", "..b.c"},
    {"-q", "a..id|[0]"},
    {"-q", "..a[1]"},
    {"-q", "a[2].id"},
    {"-e", "-q", "missing"},
    {"-c", "-q", "a[-1]"},
    {"-r", "-q", "b.c"},
    {"-o", "yaml", "-q", "a"},
    {"--input", "json", "-q", "a"},
    {"--input", "json", "-e", "-q", "x[0]"},
    {"-q", "a[x > 1]|[0]"},
    {"-q", "a[.."},
};

// Readings of one case: one thread and several, the work cut at random small sizes, from a
// file and from a pipe.
std::vector<RouteReading> readings(std::mt19937_64& rng, std::size_t textBytes) {
  // Draws from 1 to `most`, never 0. A streamPieceBytes of 0 means no cut was asked for, and
  // RouteThreads then keeps a short text on one thread.
  const auto small = [&](std::size_t most) { return 1 + std::size_t(rng() % most); };
  std::vector<RouteReading> out;
  RouteReading plain;
  out.push_back(plain);
  RouteReading cut;
  cut.cuts.queryChunkBytes = small(64);
  cut.pipePieceBytes = rng() % 2 ? small(4096) : 0;
  out.push_back(cut);
  RouteReading threaded;
  // Gives 2 to 5 threads.
  threaded.threads = 2 + rng() % 4;
  threaded.cuts.queryChunkBytes = rng() % 2 ? small(300) : 0;
  // A text of 300 bytes gets pieces of at most 100. The lower bound of 2 is for tiny texts: an
  // empty one would otherwise make `small` take a remainder by zero.
  threaded.cuts.streamPieceBytes = small(std::max<std::size_t>(textBytes / 3, 2));
  threaded.cuts.checkPieceBytes = small(97);
  threaded.pipePieceBytes = rng() % 2 ? small(512) : 0;
  out.push_back(threaded);
  return out;
}

// Compares every mode of `modes` that fits `route` on `input`; counts what the route served.
// With `sample`, that many modes picked at random.
void expectRouteAgrees(Route route, const std::vector<std::vector<std::string>>& modes,
                       const std::string& input, std::mt19937_64& rng, std::size_t& served,
                       std::size_t& runs, std::size_t sample = 0) {
  // A sample of 0 runs each mode once, in order. Otherwise modes are drawn with replacement, so
  // one may come up twice for the same input.
  for (std::size_t m = 0; m < (sample ? sample : modes.size()); ++m) {
    const auto& args = modes[sample ? rng() % modes.size() : m];
    // Drawn anew for each mode, so the same text is cut at different places from one mode to the
    // next.
    const std::vector<RouteReading> ways = readings(rng, input.size());
    const testing::RouteVerdict verdict = CompareWithTree(parsed(args), route, input, ways);
    // Counted before the difference is looked at and added to what earlier calls left, so the
    // caller can check the totals over its whole set of inputs.
    runs += verdict.runs;
    served += verdict.served;
    if (!verdict.difference.empty()) {
      std::string shown;
      for (const std::string& a : args) shown += " " + a;
      ADD_FAILURE() << "tavlo" << shown << "\non " << input.size()
                    << " bytes: " << input.substr(0, 300) << "\n"
                    << verdict.difference;
      // One difference is enough for an input; the other modes would mostly repeat the same
      // report.
      return;
    }
  }
}

// A source of test texts: `make` builds one text from a seed, and `cases` is the number of seeds
// tried before kScale divides it. The name also seeds the generator that draws the cuts.
struct Corpus {
  const char* name;
  std::function<std::string(std::uint64_t)> make;
  std::size_t cases;
  bool json = true;  // mostly JSON, so that the routes serve many cases
};

// The tests below pick their corpus by its index here, so a new one belongs at the end, with a
// test that runs it.
const Corpus kCorpora[] = {
    {"JSON documents with faults late",
     [](std::uint64_t seed) { return tavlo::testing::JSONDocuments(seed, true).document(); }, 240},
    {"JSON documents with notation keys",
     [](std::uint64_t seed) {
       return tavlo::testing::JSONDocuments(seed, tavlo::testing::JSONDocuments::kNotationKeys)
           .document();
     },
     60},
    {"documents made to be cut",
     [](std::uint64_t seed) { return tavlo::testing::CutDocuments(seed).document(); }, 120},
    {"notation texts",
     [](std::uint64_t seed) { return tavlo::testing::NotationGenerator(seed).text(); }, 80, false},
};

// Runs both text routes over each text of a corpus, then checks the counts. The counts matter
// because a route that handed everything to the tree would agree with it on every case and prove
// nothing.
void expectRoutesAgreeOn(const Corpus& corpus) {
  // Modes and cuts for the whole corpus come from this one generator, so one more draw in
  // `readings` changes the cuts of all later cases.
  std::mt19937_64 rng(std::hash<std::string_view>{}(corpus.name));
  std::size_t queried = 0, converted = 0, runs = 0;
  for (std::size_t i = 0; i < corpus.cases / kScale; ++i) {
    // Seeds start at 1000: a corpus of 120 cases uses 1000 to 1119, or 1000 to 1019 when kScale is
    // 6. Both routes get the same text.
    const std::string input = corpus.make(1000 + i);
    expectRouteAgrees(Route::LazyQuery, kQueries, input, rng, queried, runs);
    expectRouteAgrees(Route::StreamedConversion, kConversions, input, rng, converted, runs);
    // This also sees failures from earlier in the same test, so after a failing first corpus a
    // second one stops at its first text.
    if (::testing::Test::HasFailure()) return;
  }
  // The corpus reaches both routes, and the tree too.
  if (corpus.json) {
    EXPECT_GT(queried, 0u);
    EXPECT_GT(converted, 0u);
  }
  // `runs` counts both routes together, so their served counts are added before comparing. Being
  // strictly less means that at least one run was left to the tree.
  EXPECT_LT(queried + converted, runs);
}

TEST(RouteTester, EveryRouteGivesWhatTheTreeGivesOnJSONDocuments) {
  expectRoutesAgreeOn(kCorpora[0]);
  expectRoutesAgreeOn(kCorpora[1]);
}

TEST(RouteTester, EveryRouteGivesWhatTheTreeGivesOnDocumentsMadeToBeCut) {
  expectRoutesAgreeOn(kCorpora[2]);
}

// This corpus has `json` false, so neither route has to serve any of it; of the count checks only
// the last applies.
TEST(RouteTester, EveryRouteGivesWhatTheTreeGivesOnNotationTexts) {
  expectRoutesAgreeOn(kCorpora[3]);
}

TEST(RouteTester, EveryRouteGivesWhatTheTreeGivesOnTheConformanceFiles) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(TAVLO_TESTDATA_DIR) / "json"))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  // The directory is listed in no particular order. Sorting, together with the fixed seed below,
  // gives each file the same modes and cuts on every run over the same set of files.
  std::sort(files.begin(), files.end());
  // Stops here when the folder holds too few files, since the loop would otherwise pass after
  // testing next to nothing.
  ASSERT_GT(files.size(), 300u);
  std::mt19937_64 rng(7);
  std::size_t served = 0, runs = 0;
  for (std::size_t i = 0; i < files.size(); i += kScale) {
    // A reported difference shows only the start of the input, so the trace adds the file it came
    // from.
    SCOPED_TRACE(files[i].filename().string());
    std::ifstream in(files[i], std::ios::binary);
    // The extra parentheses around the first argument keep this from being read as the declaration
    // of a function.
    const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Four random modes for each route and file instead of the full lists, which keeps the time
    // down over hundreds of files.
    expectRouteAgrees(Route::LazyQuery, kQueries, input, rng, served, runs, 4);
    expectRouteAgrees(Route::StreamedConversion, kConversions, input, rng, served, runs, 4);
    if (HasFailure()) return;
  }
  EXPECT_GT(served, 0u);
}

// Texts long enough that the routes choose threads and pieces themselves.
TEST(RouteTester, EveryRouteGivesWhatTheTreeGivesOnLongText) {
  tavlo::testing::JSONDocuments generator(99, tavlo::testing::JSONDocuments::kNotationKeys);
  std::string docs;
  // The target is 3 MiB, or 512 KiB when kScale is 6.
  while (docs.size() < (std::size_t(3) << 20) / kScale) {
    // Documents the routes take (no repeated names, say), so that they take the whole.
    std::string doc = generator.document();
    OutputSink discarded(-1);
    // One refused document would send the whole of `clean` to the tree and fail the checks on
    // `served` below. The strict reader decides, because some of the runs below use --input json.
    if (!StreamStrictJSON(PaddedText(doc), {}, {}, discarded)) continue;
    if (!docs.empty()) docs += ",\n";
    docs += doc;
  }
  const std::string clean = "{\"a\": [" + docs + "], \"b\": {\"c\": 1}}\n";
  // Cutting the last two bytes, the closing brace and the line feed, reopens the outer object. The
  // text then ends in `"b": {"c": 1}, "b": 2}`, or in `"b": {"c": 1}, 1}` for `broken`. Either
  // fault comes after everything that `b.c` or `a[0]` needs, so a query that answered without
  // reading to the end would be caught.
  const std::string repeated = clean.substr(0, clean.size() - 2) + ", \"b\": 2}\n";
  const std::string broken = clean.substr(0, clean.size() - 2) + ", 1}\n";
  // Sizes not named here keep their defaults, so apart from the check pieces of the last reading
  // the routes choose their own cuts.
  const std::vector<RouteReading> ways = {{.threads = 1},
                                          {.threads = 2},
                                          {.threads = 4, .pipePieceBytes = 65536},
                                          {.threads = 3, .cuts = {.checkPieceBytes = 4096}}};
  // Pointers spare copies of the long texts and let the checks below tell `clean` from the others
  // by address.
  for (const std::string* input : {&clean, &repeated, &broken}) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"-q", "b.c"}, {"--input", "json", "-q", "a[0]"}, {"-e", "-q", "z"}}) {
      const testing::RouteVerdict verdict =
          CompareWithTree(parsed(args), Route::LazyQuery, *input, ways);
      EXPECT_EQ(verdict.difference, "");
      // `clean` must be served in at least one reading, and the two faulty texts in none, whatever
      // the threads or the feeding.
      EXPECT_EQ(verdict.served > 0, input == &clean) << args[1];
    }
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"-c"}, {"-o", "yaml"}, {"--input", "json", "-S", "-o", "cbor"}}) {
      const testing::RouteVerdict verdict =
          CompareWithTree(parsed(args), Route::StreamedConversion, *input, ways);
      // The fault is at the very end, where a conversion may already have produced nearly all its
      // output. What comes out must still be exactly the tree's, with nothing left over from the
      // abandoned attempt.
      EXPECT_EQ(verdict.difference, "");
      EXPECT_EQ(verdict.served > 0, input == &clean) << args[0];
    }
  }
}

}  // namespace
}  // namespace tavlo::cli
