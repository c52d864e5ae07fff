// Walks over a large value that read its content through the value accessors: JSON output,
// notation rendering and deep comparison.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/records.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/render.hpp"
#include "value/value.hpp"

namespace {

using tavlo::Value;

// Times writing 100,000 records as compact JSON, rendering them as notation, and comparing them
// with a second, equal list.
const Value& records() {
  // The list is copied out of a temporary root, which is gone after this statement; a reference in
  // place of the copy would dangle.
  static const Value data = *tavlo::bench::makeRecords(100'000).asMap().find("items");
  return data;
}

void BM_WriteJSON(benchmark::State& state) {
  for (auto _ : state) {
    auto text = tavlo::ToJSON(records(), tavlo::JSONLayout::Compact);
    benchmark::DoNotOptimize(text);
  }
}

void BM_RenderNotation(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = tavlo::MarshalCLI(records());
    benchmark::DoNotOptimize(text);
  }
}

void BM_SameValue(benchmark::State& state) {
  // Built separately but with equal content, so no difference can end the comparison early. Being
  // static and set before the loop, it stays out of the timing.
  static const Value other = *tavlo::bench::makeRecords(100'000).asMap().find("items");
  for (auto _ : state) benchmark::DoNotOptimize(tavlo::SameValue(records(), other));
}

BENCHMARK(BM_WriteJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderNotation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameValue)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
