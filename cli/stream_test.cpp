// Streams of JSON lines on several threads (the NDJSON lines route) against the tree, which
// reads them one at a time, through the route tester: generated streams (lines of every length,
// blank lines, CRLF, byte-order marks, huge lines, bad lines at any place) under every output
// format and step the mode allows, read from a file or a pipe in small pieces and cut into blocks
// of any size. Output, error messages and exit code must be the same.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "cli/route.hpp"
#include "cli/testing/route_tester.hpp"
#include "tavlo/testing/json_documents.hpp"

namespace tavlo::cli {
namespace {

Options parsed(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"tavlo", "--input", "ndjson", "--no-files"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  CommandLine cmd = ParseCommandLine(int(argv.size()), argv.data());
  if (!cmd.options) ADD_FAILURE() << cmd.err;
  return cmd.options.value_or(Options{});
}

// One line of a stream, without its ending.
std::string line(std::mt19937_64& rng, tavlo::testing::JSONDocuments& documents, bool bad) {
  const auto pick = [&](auto n) { return std::size_t(rng() % n); };
  if (bad) {
    static const char* const kBad[] = {
        "{",         "{\"a\": 1,}", "[1 2]", "nul", "1e400", "\"\xff\"", "1 2", "{\"a\" 1}", "@x",
        "{\"a\": 1", "\"\\u12\"",   "\x01",  "[",   "{}}",   "'a'",      "tru", "\"a\nb"};
    std::string out = kBad[pick(std::size(kBad))];
    // Too deep to read.
    if (pick(8) == 0) out = std::string(1001, '[') + std::string(1001, ']');
    return out;
  }
  switch (pick(12)) {
    case 0:
      return std::string(" \t\r", pick(4));  // blank
    case 1: {
      std::string doc = documents.document();
      for (char& c : doc)
        if (c == '\n') c = ' ';
      return doc;
    }
    case 2:
      return "\xEF\xBB\xBF{\"a\": 1}";
    case 3: {
      static const char* const kScalars[] = {"1",
                                             "\"x\"",
                                             "true",
                                             "false",
                                             "null",
                                             "-0",
                                             "1e308",
                                             "0.1",
                                             "18446744073709551615",
                                             "[]",
                                             "{}",
                                             "\"\"",
                                             "123456789012345678901234"};
      return kScalars[pick(std::size(kScalars))];
    }
    case 4:  // longer than small blocks, pipe pieces and the pieces of output
      return "{\"a\": 7, \"b\": \"" + std::string(70'000 + pick(30'000), 'h') + "\"}";
    default: {
      std::string out = "{\"a\": " + std::to_string(int(pick(5)) - 1) + ", \"b\": \"s" +
                        std::to_string(pick(100)) + "\", \"ok\": " + (pick(3) ? "true" : "false");
      out += ", \"items\": [";
      for (std::size_t i = 0, n = pick(4); i < n; ++i)
        out += (i ? ", " : "") + std::string("{\"x\": ") + std::to_string(pick(4)) + "}";
      out += "], \"deep\": " +
             std::string(pick(3) ? "1" : std::string(600, '[') + std::string(600, ']'));
      return out + "}";
    }
  }
}

// A stream of `lines` lines with a bad one at each place `badEvery` picks (0: none).
std::string stream(std::uint64_t seed, std::size_t lines, std::size_t badEvery) {
  std::mt19937_64 rng(seed);
  tavlo::testing::JSONDocuments documents(seed, tavlo::testing::JSONDocuments::kNotationKeys);
  std::string out;
  for (std::size_t i = 0; i < lines; ++i) {
    out += line(rng, documents, badEvery != 0 && rng() % badEvery == 0);
    // The last line may have no line feed.
    if (i + 1 < lines || rng() % 2) out += rng() % 4 ? "\n" : "\r\n";
  }
  return out;
}

// The ways a stream can be read and evaluated.
const std::vector<std::vector<std::string>> kModes = {
    {},
    {"-o", "cli"},
    {"-o", "pretty"},
    {"-o", "yaml"},
    {"-o", "cbor"},
    {"-S"},
    {"--force-float"},
    {"-r", "-q", "b"},
    {"-q", "a"},
    {"-e", "-q", "a"},
    {"-q", "items[x > 1]"},
    {"-q", "*"},
    {"-q", "items[.."},
    {"--expr", "a > 0"},
    {"-e", "--expr", "ok"},
    {"--expr", "a +"},
    {"--check", "--expr", "a > 1"},
    {"--strict", "--expr", "b + 1"},
    {"c: 3"},
    {"items[]: 9", "-q", "items", "-o", "yaml"},
    {"a: [: 1"},
    {"d: 1", "-q", "d", "--expr", "d + a"},
    {"--where", "a > 0"},
    {"-e", "--where", "a > 9"},
    {"--where", "ok", "-q", "b"},
    {"--where", "a +"},
    {"--strict", "--where", "a >= 0 and ok"},
    {"--where", "b startsWith \"s1\"", "-o", "yaml"},
    {"--where", "@ == 1"},
    {"--where", "a > 0", "c: 3"},
    {"--where", "a * a == 1", "--expr", "a + 1"},
};

struct Reading {
  std::size_t threads;
  std::size_t blockBytes;
  std::size_t pieceBytes;  // 0: read from a file
};
const Reading kReadings[] = {
    {2, 1, 0},   {3, 13, 4093}, {8, 200, 0}, {4, 4096, 65536}, {8, kStreamBlockBytes, 0},
    {16, 40, 0}, {16, 300, 0},
};

// The NDJSON lines route on threads against the tree, which reads the lines one at a time.
void expectSameAsOneThread(const std::vector<std::string>& args, const std::string& input,
                           const std::string& what) {
  std::vector<testing::RouteReading> readings;
  for (const Reading& r : kReadings) {
    // Reading a large stream a few bytes at a time only takes long.
    if (r.blockBytes < 256 && input.size() > 100'000) continue;
    readings.push_back(
        {.threads = r.threads, .streamBlockBytes = r.blockBytes, .pipePieceBytes = r.pieceBytes});
  }
  const Options options = parsed(args);
  // With --where (and nothing applied before it) the filter serves the run; the lines route
  // can serve it as well.
  std::vector<Route> routes{Route::NDJSONLines};
  if (options.where && options.text.empty()) routes.push_back(Route::NDJSONFilter);
  for (const Route route : routes) {
    // The filter writes a kept line as it came where nothing changes it, and the tree writes
    // it compact; compact lines compare the lines kept.
    Options compared = options;
    compared.compact = compared.compact || route == Route::NDJSONFilter;
    const testing::RouteVerdict verdict =
        testing::CompareWithTree(compared, route, input, readings);
    EXPECT_EQ(verdict.difference, "") << what << " on " << RouteDescription(route);
    EXPECT_EQ(verdict.served, readings.size()) << what << " on " << RouteDescription(route);
  }
}

TEST(StreamOnThreads, GivesWhatOneThreadGivesInEveryMode) {
  for (std::size_t m = 0; m < kModes.size(); ++m) {
    for (const bool keepGoing : {false, true}) {
      std::vector<std::string> args = kModes[m];
      if (keepGoing) args.push_back("--keep-going");
      for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        // Clean streams, streams with a few bad lines and streams with many.
        const std::size_t badEvery = seed == 1 ? 0 : seed == 2 ? 40 : 4;
        const std::string input = stream(seed * 100 + m, 30 + seed * 20, badEvery);
        std::string what = "mode";
        for (const std::string& a : args) what += " " + a;
        expectSameAsOneThread(args, input, what + " seed " + std::to_string(seed));
      }
    }
  }
}

TEST(StreamOnThreads, GivesWhatOneThreadGivesAtTheEdgesOfAStream) {
  const std::string record = "{\"a\": 1}";
  const std::string many = [&] {
    std::string out;
    for (int i = 0; i < 20'000; ++i) out += "{\"a\": " + std::to_string(i) + "}\n";
    return out;
  }();
  const struct {
    const char* what;
    std::string input;
  } cases[] = {
      {"empty", ""},
      {"one line feed", "\n"},
      {"blank lines only", "\n \n\t\r\n\r\n"},
      {"no final line feed", record},
      {"CRLF", record + "\r\n" + record + "\r\n"},
      {"a carriage return alone", record + "\r"},
      {"bad first line", "{\n" + record + "\n"},
      {"bad last line", record + "\n" + record + "\n{"},
      {"bad line after many", many + "[1,]\n" + many},
      {"many lines", many},
      {"byte-order mark on every line", "\xEF\xBB\xBF" + record + "\n\xEF\xBB\xBF" + record},
      {"a huge line", record + "\n[\"" + std::string(3'000'000, 'z') + "\"]\n" + record},
      // The buffers that held a huge line and its output are used again, or given back.
      {"many lines after a huge one", "{\"a\": \"" + std::string(3'000'000, 'z') + "\"}\n" + many +
                                          "{\"a\": \"" + std::string(1'500'000, 'y') + "\"}\n" +
                                          many},
      // Failures in most blocks, whichever thread counts its lines first.
      {"a bad line every few",
       [&] {
         std::string out;
         for (int i = 0; i < 3'000; ++i)
           out += i % 7 == 3 ? "{\"a\": [1,}\n" : "{\"a\": " + std::to_string(i) + "}\n";
         return out;
       }()},
      {"a bad line at the end of each block of a few bytes",
       [&] {
         std::string out;
         for (int i = 0; i < 400; ++i) out += i % 2 ? "[1,\n" : "{\"a\": 12345678}\n";
         return out;
       }()},
  };
  for (const auto& c : cases)
    for (const auto& args : {std::vector<std::string>{"-q", "a"},
                             std::vector<std::string>{"--keep-going", "-e", "-q", "a"},
                             std::vector<std::string>{"--keep-going"}})
      expectSameAsOneThread(args, c.input, c.what);
}

}  // namespace
}  // namespace tavlo::cli
