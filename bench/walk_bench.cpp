// Walks over a large value that read its content through the value accessors: JSON output,
// notation rendering and deep comparison.
#include <benchmark/benchmark.h>

#include <string>

#include "tavlo/json_writer.hpp"
#include "tavlo/render.hpp"
#include "value/value.hpp"

namespace {

using tavlo::Map;
using tavlo::Value;

// A list of records with numbers, texts, booleans, a list and a nested map each.
Value makeRecords(std::size_t count) {
  Value items = Value::NewList();
  items.asList().reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Value rec = Value::NewMap();
    Map& m = rec.asMap();
    m.set("id", Value(static_cast<std::int64_t>(i)));
    m.set("name", Value("item-" + std::to_string(i)));
    m.set("price", Value(static_cast<double>(i % 100) + 0.5));
    m.set("in_stock", Value(i % 3 != 0));
    Value tags = Value::NewList();
    tags.asList().push_back(Value(i % 2 ? "x" : "y"));
    tags.asList().push_back(Value("common"));
    m.set("tags", tags);
    Value address = Value::NewMap();
    address.asMap().set("city", Value(i % 2 ? "Berlin" : "Oslo"));
    address.asMap().set("zip", Value(static_cast<std::uint64_t>(10000 + i % 1000)));
    m.set("address", address);
    items.asList().push_back(rec);
  }
  return items;
}

const Value& records() {
  static const Value data = makeRecords(100'000);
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
  static const Value other = makeRecords(100'000);
  for (auto _ : state) benchmark::DoNotOptimize(tavlo::SameValue(records(), other));
}

BENCHMARK(BM_WriteJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderNotation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameValue)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
