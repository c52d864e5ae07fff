// Building, looking up, iterating and erasing in Map and AnyMap at the sizes real data has
// (a record of a few fields) and far past the point where a map starts indexing its keys.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "value/testing/colliding_keys.hpp"
#include "value/value.hpp"

namespace {

// Field-like names; the longer ones live on the heap like long keys of real data.
const std::vector<std::string>& keys(std::size_t n) {
  static std::vector<std::string> all;
  while (all.size() < n) {
    const std::size_t i = all.size();
    all.push_back((i % 3 == 0 ? "a_longer_field_name_" : "field_") +
                  std::to_string(i * 7919 % 1000003));
  }
  static std::vector<std::string> out;
  out.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
  return out;
}

tavlo::Value buildMap(const std::vector<std::string>& names) {
  tavlo::Value v = tavlo::Value::NewMap();
  tavlo::Map& m = v.asMap();
  std::int64_t i = 0;
  for (const std::string& k : names) m.set(k, tavlo::Value(i++));
  return v;
}

tavlo::Value buildAnyMap(std::size_t n) {
  tavlo::Value v = tavlo::Value::NewAnyMap();
  tavlo::AnyMap& m = v.asAnyMap();
  for (std::size_t i = 0; i < n; ++i)
    m.set(tavlo::Value(std::int64_t(i * 7919 % 1000003)), tavlo::Value(std::int64_t(i)));
  return v;
}

// As many keys that share the low bits of the standard library's string hash, a hash anyone
// can compute, as the index of a map of that size has slots: a hash-flooding attack on a
// table that takes its slots from those bits.
const std::vector<std::string>& floodKeys(std::size_t n) {
  static std::vector<std::string> keys;
  if (keys.size() != n) {
    unsigned bits = 0;
    while ((std::size_t{1} << bits) < 2 * n) ++bits;
    keys = tavlo::testing::KeysSharingLowBits(
        n, bits, [](std::string_view k) { return std::hash<std::string_view>{}(k); }, "field_");
  }
  return keys;
}

void BM_MapBuild(benchmark::State& state) {
  const std::vector<std::string> names = keys(std::size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(buildMap(names));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}

void BM_MapBuildFlooded(benchmark::State& state) {
  const std::vector<std::string> names = floodKeys(std::size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(buildMap(names));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}

void BM_MapLookup(benchmark::State& state) {
  const std::vector<std::string> names = keys(std::size_t(state.range(0)));
  const tavlo::Value v = buildMap(names);
  const tavlo::Map& m = v.asMap();
  for (auto _ : state)
    for (const std::string& k : names) benchmark::DoNotOptimize(m.find(k));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}

void BM_MapIterate(benchmark::State& state) {
  const tavlo::Value v = buildMap(keys(std::size_t(state.range(0))));
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const auto& [k, value] : v.asMap().entries()) sum += value.asInt();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}

// Erases every other key, then sets them again: the map ends as it began (as a set of keys).
void BM_MapEraseAndSetAgain(benchmark::State& state) {
  const std::vector<std::string> names = keys(std::size_t(state.range(0)));
  tavlo::Value v = buildMap(names);
  tavlo::Map& m = v.asMap();
  for (auto _ : state) {
    for (std::size_t i = 0; i < names.size(); i += 2) m.erase(names[i]);
    for (std::size_t i = 0; i < names.size(); i += 2) m.set(names[i], tavlo::Value(1));
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}

void BM_AnyMapBuild(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(buildAnyMap(std::size_t(state.range(0))));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}

// Integer keys that are multiples of a large power of two.
void BM_AnyMapBuildMultiples(benchmark::State& state) {
  const std::size_t n = std::size_t(state.range(0));
  for (auto _ : state) {
    tavlo::Value v = tavlo::Value::NewAnyMap();
    for (std::size_t i = 0; i < n; ++i)
      v.asAnyMap().set(tavlo::Value(std::int64_t(i) << 20), tavlo::Value(std::int64_t(i)));
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}

void BM_AnyMapLookup(benchmark::State& state) {
  const std::size_t n = std::size_t(state.range(0));
  const tavlo::Value v = buildAnyMap(n);
  const tavlo::AnyMap& m = v.asAnyMap();
  for (auto _ : state)
    for (std::size_t i = 0; i < n; ++i)
      benchmark::DoNotOptimize(m.find(tavlo::Value(std::int64_t(i * 7919 % 1000003))));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_MapBuild)->Arg(8)->Arg(64)->Arg(8192)->Arg(100000);
BENCHMARK(BM_MapBuildFlooded)->Arg(8192);
BENCHMARK(BM_MapLookup)->Arg(8)->Arg(64)->Arg(100000);
BENCHMARK(BM_MapIterate)->Arg(8)->Arg(100000);
BENCHMARK(BM_MapEraseAndSetAgain)->Arg(8)->Arg(100000);
BENCHMARK(BM_AnyMapBuild)->Arg(8)->Arg(8192)->Arg(100000);
BENCHMARK(BM_AnyMapBuildMultiples)->Arg(8192);
BENCHMARK(BM_AnyMapLookup)->Arg(8)->Arg(100000);

BENCHMARK_MAIN();
