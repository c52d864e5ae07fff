// Path queries over a large list of records (about 30 MB of JSON text when written out).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/records.hpp"
#include "tavlo/get.hpp"

namespace {

using tavlo::Value;

// Runs path queries over one shared tree of 150,000 records and reports records per second. Each
// benchmark passes its path to runQuery, which evaluates it once per pass and marks the run as
// failed if the query returns an error. main calls records() first, because the tree is built on
// the first call and would otherwise be built during a benchmark.
const Value& records() {
  static const Value data = tavlo::bench::makeRecords(150'000);
  return data;
}

void runQuery(benchmark::State& state, const char* path) {
  const Value& data = records();
  for (auto _ : state) {
    auto result = tavlo::GetPath(path, data);
    if (result.error) state.SkipWithError(result.error.Message().c_str());
    benchmark::DoNotOptimize(result.value);
  }
  // Counts the whole list for each pass, even when the query's answer is one record or a slice, so
  // the rates compare by list size.
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(data.asMap().find("items")->asList().size()));
}

void BM_Projection(benchmark::State& state) { runQuery(state, "items.name"); }
void BM_NestedProjection(benchmark::State& state) { runQuery(state, "items.address.city"); }
void BM_FieldSelection(benchmark::State& state) {
  runQuery(state, "items.{name, city: address.city}");
}
void BM_RecursiveSearch(benchmark::State& state) { runQuery(state, "..city"); }
void BM_FlattenTags(benchmark::State& state) { runQuery(state, "items.tags|[]"); }
void BM_Slice(benchmark::State& state) { runQuery(state, "items[10:100000].id"); }

// Prices run 0.5, 1.5 and so on, so the first one above 50 is 50.5, at index 50.
void BM_FirstMatch(benchmark::State& state) { runQuery(state, "items[price > 50]|[0].name"); }
void BM_FilterThenFields(benchmark::State& state) {
  // In each 100 records 90 cost more than 10, and the 45 with an odd index carry the tag x, so
  // 67,500 records match.
  runQuery(state, "items[price > 10 and tags contains \"x\"].{name, city: address.city}");
}

BENCHMARK(BM_FirstMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterThenFields)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Projection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedProjection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecursiveSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlattenTags)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Slice)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  records();  // built once, outside the timings
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
