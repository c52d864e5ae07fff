// The parallel whole-text check against the sequential structural walk, its reference: the
// verdicts must agree on every text.
#include "tavlo/internal/parallel_check.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tavlo/internal/structural_walk.hpp"
#include "tavlo/testing/json_documents.hpp"

namespace tavlo::detail {
namespace {

bool sequentialVerdict(const PaddedText& text, const ParseOptions& options) {
  StructuralWalk walk(options, std::size_t{256} << 10);
  return walk.start(text) && walk.skip(0) && walk.atEnd();
}

void expectSameVerdict(const std::string& text, std::size_t threads, const std::string& label) {
  const PaddedText padded(text);
  for (const bool floats : {false, true}) {
    ParseOptions options;
    options.ForceFloat64Numbers = floats;
    ParallelCheck check(padded, options, threads);
    EXPECT_EQ(check.Wait(), sequentialVerdict(padded, options))
        << label << " (threads " << threads << ", floats " << floats << ")";
  }
}

// A document larger than the size checked on the calling thread, with `tail` as its last
// member: every fault there is found only after the rest has been checked.
std::string largeDocument(const std::string& tail) {
  std::string out = "{\"items\": [";
  for (std::size_t i = 0; out.size() < kParallelCheckMinBytes + 1000; ++i) {
    if (i) out += ",\n";
    out += "{\"id\": " + std::to_string(i) + ", \"name\": \"item \\u00e9 " + std::to_string(i) +
           "\", \"tags\": [\"a, b\", \"{c}\"], \"price\": 1.5e2}";
  }
  out += "]" + tail + "}";
  return out;
}

TEST(ParallelCheck, LargeDocumentsWithFaultsAtTheEnd) {
  const std::string tails[] = {
      "",
      ", \"meta\": {\"count\": 3}",
      ", \"items\": 1",
      ", \"meta\": 1e400",
      ", \"x\": [}",
      ", \"\\u0069tems\": 2",
      ", \"m\": \"\\x\"",
  };
  for (const std::string& tail : tails)
    for (const std::size_t threads : {1, 2, 4})
      expectSameVerdict(largeDocument(tail), threads, tail);
  expectSameVerdict(largeDocument("") + " x", 3, "text after the root");
  expectSameVerdict(largeDocument("").substr(1), 3, "no opening brace");
}

TEST(ParallelCheck, GeneratedDocuments) {
  tavlo::testing::JSONDocuments documents(13);
  for (int i = 0; i < 2000; ++i) {
    const std::string text = documents.document();
    expectSameVerdict(text, 1 + i % 4, text);
  }
}

TEST(ParallelCheck, DestroyedWithoutWaiting) {
  const std::string text = largeDocument("");
  const PaddedText padded(text);
  ParallelCheck check(padded, ParseOptions{}, 4);
}

}  // namespace
}  // namespace tavlo::detail
