// Throughput of turning a JSON-shaped document into a Value: the notation's Unmarshal (and
// its two phases) next to a DOM parse of the same text by simdjson, with a fresh parser and
// with a reused one, in the same run.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <random>
#include <string>

#include "tavlo/document.hpp"

namespace {

// A list of records with numbers, strings, nested maps and lists, about `bytes` long.
std::string generateDocument(std::size_t bytes) {
  std::mt19937_64 rng(42);
  const char* cities[] = {"Berlin", "Lisbon", "Osaka", "Quito", "Tromsø", "Windhoek"};
  const char* tags[] = {"alpha", "beta", "gamma", "delta", "epsilon"};
  std::string out = "[\n";
  for (std::size_t id = 0; out.size() < bytes; ++id) {
    if (id) out += ",\n";
    out += R"({"id": )" + std::to_string(id);
    out += R"(, "name": "user )" + std::to_string(rng() % 100000) + "\"";
    out += R"(, "score": )" + std::to_string(double(rng() % 100000) / 100.0);
    out += R"(, "active": )";
    out += rng() % 2 ? "true" : "false";
    out += R"(, "manager": null, "tags": [)";
    for (std::size_t t = 0, n = rng() % 4 + 1; t < n; ++t) {
      if (t) out += ", ";
      out += '"';
      out += tags[rng() % 5];
      out += '"';
    }
    out += R"(], "address": {"city": ")" + std::string(cities[rng() % 6]);
    out += R"(", "zip": ")" + std::to_string(10000 + rng() % 90000);
    out += R"(", "geo": {"lat": )" + std::to_string(double(rng() % 18000) / 100.0 - 90);
    out += R"(, "lon": )" + std::to_string(double(rng() % 36000) / 100.0 - 180) + "}}";
    out += R"(, "history": [)";
    for (std::size_t h = 0, n = rng() % 5; h < n; ++h) {
      if (h) out += ", ";
      out += R"({"t": )" + std::to_string(1700000000 + rng() % 1000000);
      out += R"(, "v": )" + std::to_string(double(rng() % 1000) / 10.0) + "}";
    }
    out += "]}";
  }
  out += "\n]\n";
  return out;
}

const std::string& document() {
  static const std::string doc = generateDocument(30u << 20);
  return doc;
}

// The same kind of records written the way a person types notation, about `bytes` long:
// bare names and texts, dotted paths into nested maps, lists, quoted texts where a bare one
// would read as a number, times, and now and then an escape or a comment line.
std::string generateNotation(std::size_t bytes) {
  std::mt19937_64 rng(7);
  const char* cities[] = {"Berlin", "Lisbon", "Osaka", "Quito", "Tromsø", "Windhoek"};
  const char* tags[] = {"alpha", "beta", "gamma", "delta", "epsilon"};
  std::string out = "count: 0\nitems: [\n";
  for (std::size_t id = 0; out.size() < bytes; ++id) {
    if (id) out += ",\n";
    if (id % 64 == 0) out += "  // records " + std::to_string(id) + " and on\n";
    out += "  {id: " + std::to_string(id);
    out += ", name: user " + std::to_string(rng() % 100000);
    out += ", score: " + std::to_string(double(rng() % 100000) / 100.0);
    out += ", active: ";
    out += rng() % 2 ? "true" : "false";
    out += ", manager: null, tags: [";
    for (std::size_t t = 0, n = rng() % 4 + 1; t < n; ++t) {
      if (t) out += ", ";
      out += tags[rng() % 5];
    }
    out += "], address.city: " + std::string(cities[rng() % 6]);
    out += ", address.zip: \"" + std::to_string(10000 + rng() % 90000) + "\"";
    out += ", address.geo: {lat: " + std::to_string(double(rng() % 18000) / 100.0 - 90);
    out += ", lon: " + std::to_string(double(rng() % 36000) / 100.0 - 180) + "}";
    out += ", joined: 2023-0" + std::to_string(1 + rng() % 9) + "-1" + std::to_string(rng() % 10) +
           "T08:30:00Z";
    if (rng() % 8 == 0) out += ", note: first line\\nsecond line";
    out += ", history: [";
    for (std::size_t h = 0, n = rng() % 5; h < n; ++h) {
      if (h) out += ", ";
      out += "{t: " + std::to_string(1700000000 + rng() % 1000000);
      out += ", v: " + std::to_string(double(rng() % 1000) / 10.0) + "}";
    }
    out += "]}";
  }
  out += "\n]\n";
  return out;
}

const std::string& notation() {
  static const std::string doc = generateNotation(30u << 20);
  return doc;
}

// The JSON-shaped document behind a comment line, so the JSON route declines it and the
// free function reads it as notation.
const std::string& commentedDocument() {
  static const std::string doc = "// records\n" + document();
  return doc;
}

tavlo::ParseOptions detecting() {
  tavlo::ParseOptions options;
  options.EnableObjectDetection = true;
  return options;
}

// The free function: plain JSON takes the direct JSON route.
void BM_TavloUnmarshal(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto result = tavlo::Unmarshal(doc, tavlo::ParseOptions{});
    if (result.error) state.SkipWithError(result.error.Message().c_str());
    benchmark::DoNotOptimize(result.value);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.size()));
}

// The free function again, with the result freed outside the timed region: the difference
// to BM_TavloUnmarshal is what releasing the Value tree costs.
void BM_TavloUnmarshalNoFree(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto result = tavlo::Unmarshal(doc, tavlo::ParseOptions{});
    if (result.error) state.SkipWithError(result.error.Message().c_str());
    benchmark::DoNotOptimize(result.value);
    state.PauseTiming();
    result.value = tavlo::Value();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.size()));
}

// The recorded route through a Document: record operations, then apply them. It is what a
// Document's caller pays, and the reference the direct build of the free function is held to.
void BM_TavloUnmarshalGeneral(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    tavlo::Document d;
    auto result = d.Unmarshal(doc);
    if (result.error) state.SkipWithError(result.error.Message().c_str());
    benchmark::DoNotOptimize(result.value);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.size()));
}

// The free function over the JSON-shaped document when it is not plain JSON: what a caller
// of Unmarshal pays for notation text of that size.
void BM_TavloUnmarshalGeneralOnce(benchmark::State& state) {
  const std::string& doc = commentedDocument();
  for (auto _ : state) {
    auto result = tavlo::Unmarshal(doc, tavlo::ParseOptions{});
    if (result.error) state.SkipWithError(result.error.Message().c_str());
    benchmark::DoNotOptimize(result.value);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.size()));
}

// Typed notation text (not JSON) through the free function, with object detection as the
// program reads it.
void BM_TavloUnmarshalNotation(benchmark::State& state) {
  const std::string& doc = notation();
  for (auto _ : state) {
    auto result = tavlo::Unmarshal(doc, detecting());
    if (result.error) state.SkipWithError(result.error.Message().c_str());
    benchmark::DoNotOptimize(result.value);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.size()));
}

// The same text through a Document: every operation recorded, then applied.
void BM_TavloUnmarshalNotationRecorded(benchmark::State& state) {
  const std::string& doc = notation();
  for (auto _ : state) {
    tavlo::Document d(detecting());
    auto result = d.Unmarshal(doc);
    if (result.error) state.SkipWithError(result.error.Message().c_str());
    benchmark::DoNotOptimize(result.value);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.size()));
}

void BM_TavloParse(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    tavlo::Document d;
    if (tavlo::Error err = d.Parse(doc)) state.SkipWithError(err.Message().c_str());
    benchmark::DoNotOptimize(d.Operations.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.size()));
}

void BM_TavloApply(benchmark::State& state) {
  const std::string& doc = document();
  tavlo::Document d;
  if (tavlo::Error err = d.Parse(doc)) state.SkipWithError(err.Message().c_str());
  for (auto _ : state) {
    auto result = d.Apply(tavlo::Value());
    benchmark::DoNotOptimize(result.value);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.size()));
}

// simdjson's DOM parse with one parser kept across documents: its buffers are allocated
// and touched once, so this is the parse alone.
void BM_SimdjsonDOMReusedParser(benchmark::State& state) {
  const simdjson::padded_string padded(document());
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(padded).get(root)) state.SkipWithError("simdjson failed");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(padded.size()));
}

// A fresh parser per document, as a single Unmarshal call pays: the parser's tape and string
// buffers are allocated, faulted in and freed each time.
void BM_SimdjsonDOMFreshParser(benchmark::State& state) {
  const simdjson::padded_string padded(document());
  for (auto _ : state) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(padded).get(root)) state.SkipWithError("simdjson failed");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(padded.size()));
}

BENCHMARK(BM_TavloUnmarshal)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TavloUnmarshalNoFree)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TavloUnmarshalGeneral)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TavloUnmarshalGeneralOnce)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TavloUnmarshalNotation)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TavloUnmarshalNotationRecorded)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TavloParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TavloApply)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SimdjsonDOMReusedParser)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SimdjsonDOMFreshParser)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
