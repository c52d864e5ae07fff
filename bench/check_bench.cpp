// The whole-text check of a large JSON text: the sequential structural walk next to the
// parallel check on 1, 2, 4, 8 and 15 threads, in the same run. The document is the kind
// bench/cli.sh queries: a small header and a list of 200,000 records (about 34 MiB).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "tavlo/json/internal/parallel_check.hpp"
#include "tavlo/json/internal/structural_walk.hpp"

namespace {

// The text is built on the first call and then shared, so both benchmarks read the same bytes.
const tavlo::PaddedText& document() {
  static const tavlo::PaddedText text = [] {
    // A fixed seed makes the prices, and so the whole text, the same in each run.
    std::mt19937_64 rng(42);
    std::string out =
        "{\"generated\": \"2024-05-01T10:00:00Z\", \"meta\": {\"count\": 200000}, "
        "\"items\": [";
    char buf[512];
    for (int i = 0; i < 200000; ++i) {
      // The comma goes before each record but the first, so the list has no trailing comma.
      if (i) out += ',';
      // With i = 4 the record is active (4 % 3 is 1) and has h 1.3 (4 / 3.0). The doubled
      // backslash puts a six-character JSON escape in the text, not the letter itself.
      std::snprintf(buf, sizeof buf,
                    "{\"id\": %d, \"name\": \"item-%d\", \"price\": %.2f, \"active\": %s, "
                    "\"tags\": [\"t%d\", \"group-%d\"], \"dims\": {\"w\": %d, \"h\": %.1f}, "
                    "\"note\": \"Lorem ipsum dolor sit amet \\u00e9 %d\"}",
                    i, i, static_cast<double>(rng() % 10000) / 100.0, i % 3 ? "true" : "false",
                    i % 17, i % 5, i % 400, (i % 97) / 3.0, i);
      out += buf;
    }
    out += "]}\n";
    return tavlo::PaddedText(out);
  }();
  return text;
}

void BM_SequentialWalk(benchmark::State& state) {
  for (auto _ : state) {
    tavlo::detail::StructuralWalk walk({}, std::size_t{256} << 10);
    // The && chain keeps the order: skip runs only once start has succeeded, and atEnd only once
    // skip has.
    const bool ok = walk.start(document()) && walk.skip(0) && walk.atEnd();
    if (!ok) state.SkipWithError("the walk rejects the document");
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}

void BM_ParallelCheck(benchmark::State& state) {
  const auto threads = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    // A new check is constructed in each iteration, so its setup and teardown are timed along with
    // Wait.
    tavlo::detail::ParallelCheck check(document(), {}, threads);
    const bool ok = check.Wait();
    if (!ok) state.SkipWithError("the check rejects the document");
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}

BENCHMARK(BM_SequentialWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
// Real time is measured because the main thread's CPU time would leave out work done on other
// threads.
BENCHMARK(BM_ParallelCheck)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
