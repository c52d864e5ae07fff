// Queries answered while walking a large JSON text (bench/cli.sh's kind of file, about
// 34 MiB): the walk of the whole text on one thread, against the walk that stops at its
// answer while other threads check the text. The second argument is the number of checking
// threads (0: the walk checks everything itself). The CPU time is the walking thread's
// alone: with a check beside it, what the walk itself costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "tavlo/padded_text.hpp"
#include "tavlo/query/internal/lazy_query.hpp"

namespace {

const tavlo::PaddedText& records() {
  static const tavlo::PaddedText text = [] {
    std::string out = R"({"generated": "2024-05-01T10:00:00Z", "meta": {"count": 200000}, )"
                      R"("items": [)";
    char buffer[512];
    for (int i = 0; i < 200'000; ++i) {
      const int n = std::snprintf(
          buffer, sizeof buffer,
          R"(%s{"id": %d, "name": "item-%d", "price": %d.%02d, "active": %s, )"
          R"("tags": ["t%d", "group-%d"], "dims": {"w": %d, "h": %d.%d}, )"
          R"("note": "Lorem ipsum dolor sit amet \u00e9 %d"})",
          i ? "," : "", i, i, (i * 37) % 100, (i * 11) % 100, i % 3 ? "true" : "false", i % 17,
          i % 5, i % 400, (i % 97) / 3, (i % 97) % 3 * 3, i);
      out.append(buffer, static_cast<std::size_t>(n));
    }
    out += "]}\n";
    return tavlo::PaddedText(out);
  }();
  return text;
}

const char* const kQueries[] = {
    "meta.count",                  // before the list
    "items[0].name",               // at the start of the list
    "items[price > 50]|[0].name",  // a filter whose first match is enough
    "items[199999].name",          // the last item: everything before it is skipped
    "items[price > 99.9]|[0].name",
    "items.id",                     // a projection reads every item
    "items[price > 50]|[-1].name",  // a filter that needs every match
};

void BM_LazyQuery(benchmark::State& state) {
  const char* query = kQueries[state.range(0)];
  const auto threads = static_cast<std::size_t>(state.range(1));
  state.SetLabel(query);
  const tavlo::PaddedText& text = records();  // built before the clock starts
  for (auto _ : state) {
    auto answer = tavlo::QueryPlainJSON(query, text, {}, {}, tavlo::kQueryChunkBytes, threads);
    if (!answer) state.SkipWithError("not answered");
    benchmark::DoNotOptimize(answer);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * records().size()));
}

BENCHMARK(BM_LazyQuery)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
