// The streamed patch against the tree: generated adversarial documents (faults anywhere,
// notation keys, escapes, every number length) × generated patches (set, add, append,
// insert, delete, nested creation, kind changes, repeated names, paths that are not there,
// quoted and escaped keys, swaps, values JSON cannot carry), each run by the tree and by the
// route at one thread and several, with the check and the writing cut at small sizes, from
// a file and from a pipe. Output, messages and exit code must be the tree's.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cli/route.hpp"
#include "cli/testing/route_tester.hpp"
#include "tavlo/document.hpp"
#include "tavlo/testing/json_documents.hpp"
#include "value/containers.hpp"

namespace tavlo::cli {
namespace {

using testing::CompareWithTree;
using testing::OptionsOf;
using testing::RouteReading;

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kScale = 6;
#else
constexpr std::size_t kScale = 1;
#endif

const std::vector<std::vector<std::string>> kForms = {
    {"-c"},
    {},
    {"-o", "yaml"},
    {"-o", "cbor"},
    {"-S", "-c"},
    {"--input", "json", "-c"},
    {"--input", "json", "-o", "yaml"},
    {"--input", "json", "-o", "cbor"},
    {"--string-keys", "--no-detect", "-c"},
    {"--force-float", "-c"},
};

const char* const kValues[] = {
    "1",
    "-2.5",
    "1.0",
    "1e3",
    "-0.0",
    "12345678901234567890123",
    "\"\\u00e9 \\u0001 \\\"q\\\" \\\\\"",
    "x y",
    "true",
    "null",
    "{a: 1, b: [2, {c: 3}]}",
    "[]",
    "{}",
    "[1, two, null]",
    "2024-05-01T10:00:00Z",
    "\"2024-05-01T10:00:00Z\"",
    "{a: 1, a: 2}",
};

// A key as TEXT writes it: plain when it is letters and digits, else quoted.
std::string keyText(std::string_view key) {
  bool plain = !key.empty();
  for (char c : key)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') plain = false;
  if (plain) return std::string(key);
  std::string out = "\"";
  for (char c : key) {
    if (c == '"' || c == '\\') out.push_back('\\');
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out.push_back(c);
  }
  return out + "\"";
}

// A path into `root` (a random walk down), with the value it reaches.
std::string pathInto(std::mt19937_64& rng, const Value& root, const Value*& at) {
  std::string path;
  at = &root;
  for (std::size_t depth = 0; depth < 5 && (depth == 0 || rng() % 3 != 0); ++depth) {
    if (const Map* map = at->tryMap(); map && !map->empty()) {
      std::size_t k = rng() % map->size();
      for (const auto& [key, value] : map->entries()) {
        if (k-- != 0) continue;
        path += (path.empty() ? "" : ".") + keyText(key);
        at = &value;
        break;
      }
    } else if (const List* list = at->tryList(); list && !list->empty()) {
      const std::size_t i = rng() % list->size();
      path += "[" + std::to_string(rng() % 4 == 0 ? -std::int64_t(i) - 1 : std::int64_t(i)) + "]";
      at = &(*list)[i];
    } else {
      break;
    }
  }
  return path.empty() ? "fresh" : path;
}

// One operation of TEXT on `root`.
std::string operation(std::mt19937_64& rng, const Value& root) {
  const Value* at = nullptr;
  const std::string path = pathInto(rng, root, at);
  const std::string value = kValues[rng() % std::size(kValues)];
  switch (rng() % 10) {
    case 0:
      return path + ": undefined";
    case 1:
      return path + "[]: " + value;
    case 2:
      return path + "[^" + std::to_string(rng() % 3) + "]: " + value;
    case 3:
      return path + "[-1]: undefined";
    case 4:
      return path + ".n" + std::to_string(rng() % 3) + ".deep[1]: " + value;
    case 5: {
      const Value* other = nullptr;
      return path + " ^ " + pathInto(rng, root, other);
    }
    case 6:
      return "missing.x[0]: " + value;
    default:
      return path + ": " + value;
  }
}

std::vector<RouteReading> readings(std::mt19937_64& rng, std::size_t textBytes) {
  const auto small = [&](std::size_t most) { return 1 + std::size_t(rng() % most); };
  RouteReading threaded;
  threaded.threads = 2 + rng() % 4;
  threaded.cuts.streamPieceBytes = small(std::max<std::size_t>(textBytes / 3, 2));
  threaded.cuts.checkPieceBytes = small(97);
  threaded.pipePieceBytes = rng() % 2 ? small(512) : 0;
  RouteReading piped;
  piped.pipePieceBytes = small(4096);
  return {RouteReading{}, piped, threaded};
}

Options parsed(std::vector<std::string> args) {
  std::string error;
  std::optional<Options> options = OptionsOf(args, &error);
  if (!options) ADD_FAILURE() << error;
  return options.value_or(Options{});
}

TEST(StreamedPatch, GivesWhatTheTreeGivesOnGeneratedDocumentsAndPatches) {
  std::mt19937_64 rng(21);
  std::size_t served = 0, runs = 0;
  for (std::size_t i = 0; i < 300 / kScale; ++i) {
    const std::string input =
        i % 3 == 2
            ? tavlo::testing::JSONDocuments(500 + i, tavlo::testing::JSONDocuments::kNotationKeys)
                  .document()
            : tavlo::testing::JSONDocuments(500 + i, i % 3 == 1).document();
    // The paths come from the document as the tree reads it (any value when it does not).
    const UnmarshalResult read = Unmarshal(input, ParseOptions{});
    const Value root = read.error ? Value() : read.value;
    std::string patch = operation(rng, root);
    for (std::size_t n = rng() % 3; n > 0; --n) patch += ", " + operation(rng, root);
    std::vector<std::string> args = kForms[rng() % kForms.size()];
    args.push_back(patch);
    const testing::RouteVerdict verdict =
        CompareWithTree(parsed(args), Route::StreamedPatch, input, readings(rng, input.size()));
    runs += verdict.runs;
    served += verdict.served;
    if (!verdict.difference.empty()) {
      std::string shown;
      for (const std::string& a : args) shown += " '" + a + "'";
      FAIL() << "tavlo" << shown << "\non: " << input.substr(0, 400) << "\n" << verdict.difference;
    }
  }
  // The corpus reaches the route, and the tree too.
  EXPECT_GT(served, 0u);
  EXPECT_LT(served, runs);
}

// Patches the route must serve, and those it must leave to the tree, on a document long
// enough that the route checks and writes it on threads of its own choosing.
TEST(StreamedPatch, ServesWhatItCanAndLeavesTheRestToTheTree) {
  std::string items;
  for (int i = 0; i < 12000 / int(kScale); ++i)
    items += std::string(i ? "," : "") + "{\"id\": " + std::to_string(i) +
             ", \"name\": \"caf\\u00e9\", \"tags\": [\"a\", \"b\"], \"p\": 1.50}";
  const std::string input =
      "{\"meta\": {\"count\": 3, \"k.e\\\"y\": 1}, \"items\": [" + items + "], \"z\": null}\n";
  const std::vector<RouteReading> ways = {
      {.threads = 1}, {.threads = 3}, {.threads = 4, .pipePieceBytes = 65536}};
  const struct {
    std::vector<std::string> args;
    bool served;
  } cases[] = {
      {{"-c", "x: 1"}, true},
      {{"x: 1, meta.count: undefined"}, true},
      {{"-o", "yaml", "items[3].tags[]: c"}, true},
      {{"-o", "cbor", "items[^0]: {new: 1}"}, true},
      {{"-c", "items[-1].p: 2.25"}, true},
      {{"-c", "meta.\"k.e\\\"y\": 2"}, true},
      {{"-c", "meta.k\\.e\\\"y: 3"}, true},
      {{"-c", "meta.n.deep.er[2]: x"}, true},
      {{"-c", "items: undefined"}, true},
      {{"-S", "-o", "yaml", "z.a: 1"}, true},
      {{"-c", "meta ^ z"}, false},                         // a swap
      {{"-o", "yaml", "t: 2024-05-01T10:00:00Z"}, false},  // a Time
      {{"-o", "cbor", "f: 1.0"}, false},                   // an integral Float
      {{"-c", "f: 1.0"}, true},                            // written as 1 either way
      {{"-c", "5"}, false},                                // the whole document
      {{"--force-float", "-c", "x: 1"}, false},
      {{"-c", "items[99999].id: 1"}, true},  // grown with nulls
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += " '" + a + "'";
    const testing::RouteVerdict verdict =
        CompareWithTree(parsed(c.args), Route::StreamedPatch, input, ways);
    EXPECT_EQ(verdict.difference, "") << shown;
    EXPECT_EQ(verdict.served, c.served ? verdict.runs : 0u) << shown;
  }
}

}  // namespace
}  // namespace tavlo::cli
