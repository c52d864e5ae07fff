// The parallel whole-text check against the sequential structural walk, its reference: the
// verdicts must agree on every text. Texts are cut into tiny pieces so that every kind of
// place lands at a cut: inside strings full of brackets, commas and quotes, at backslash
// runs, escapes and multi-byte characters, inside numbers, between a name and its value,
// in white space, and across objects whose names repeat and nestings at the depth limit.
#include "tavlo/json/internal/parallel_check.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tavlo/io/internal/arriving_text.hpp"
#include "tavlo/json/internal/plain_json.hpp"
#include "tavlo/json/internal/structural_walk.hpp"
#include "tavlo/testing/cut_documents.hpp"
#include "tavlo/testing/json_documents.hpp"
#include "tavlo/testing/pipe_feed.hpp"

namespace tavlo::detail {
namespace {

bool sequentialVerdict(const PaddedText& text, const ParseOptions& options) {
  StructuralWalk walk(options, std::size_t{256} << 10);
  return walk.start(text) && walk.skip(0) && walk.atEnd();
}

bool containerRoot(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string::npos && (text[first] == '{' || text[first] == '[');
}

// The containers open at each offset of a valid text, outermost first, by a plain scan
// that goes on from where it was.
struct OpenScan {
  const std::string& text;
  std::size_t at = 0;
  bool inString = false;
  std::vector<OpenKind> open;

  const std::vector<OpenKind>& to(std::size_t offset);
};

const std::vector<OpenKind>& OpenScan::to(std::size_t offset) {
  for (std::size_t& i = at; i < offset; ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      open.push_back(c == '{' ? OpenKind::Object : OpenKind::Array);
    } else if (c == '}' || c == ']') {
      open.pop_back();
    }
  }
  return open;
}

// Checks `text` cut as `layout` says against the sequential walk; on a true verdict also the
// piece starts. Returns the verdict.
bool expectSameVerdict(const std::string& text, std::size_t threads,
                       const ParallelCheckLayout& layout, const std::string& label) {
  const PaddedText padded(text);
  bool verdict = false;
  for (const bool floats : {false, true}) {
    ParseOptions options;
    options.ForceFloat64Numbers = floats;
    ParallelCheck check(padded, options, threads, layout);
    const bool expected = sequentialVerdict(padded, options);
    const std::string where = label + "\n pieces of " + std::to_string(layout.pieceBytes) +
                              ", chunks of " + std::to_string(layout.chunkBytes) + ", threads " +
                              std::to_string(threads) + ", floats " + std::to_string(floats);
    verdict = check.Wait();
    EXPECT_EQ(verdict, expected) << where;
    // Only a scalar root or a text that is a single piece goes to the sequential walk here.
    EXPECT_EQ(check.WalkedWhole(), !containerRoot(text) || text.size() <= layout.pieceBytes)
        << where;
    if (!verdict || !expected) continue;
    const std::vector<PieceStart>& pieces = check.Pieces();
    EXPECT_FALSE(pieces.empty()) << where;
    OpenScan scan{text};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i == 0) {
        EXPECT_EQ(pieces[i].offset, 0u) << where;
      } else {
        EXPECT_LT(pieces[i - 1].offset, pieces[i].offset) << where;
        EXPECT_EQ(text[pieces[i].offset - 1], ',') << where << "\n piece " << i;
      }
      EXPECT_EQ(pieces[i].open, scan.to(pieces[i].offset)) << where << "\n piece " << i;
    }
  }
  return verdict;
}

using tavlo::testing::CutDocuments;

TEST(ParallelCheck, AgreesWithTheSequentialWalkOnTextsCutIntoTinyPieces) {
  CutDocuments documents(2026);
  std::mt19937_64 rng(7);
  std::size_t valid = 0;
  std::size_t cutValid = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::string text = documents.document();
    ParallelCheckLayout layout;
    layout.pieceBytes = 1 + rng() % 97;
    layout.chunkBytes = rng() % 3 == 0 ? std::size_t{256} << 10 : 1 + rng() % 64;
    const std::size_t threads = 1 + rng() % 4;
    if (expectSameVerdict(text, threads, layout, text)) {
      ++valid;
      if (text.size() > layout.pieceBytes) ++cutValid;
    }
  }
  // Both verdicts are common, and most valid texts were joined from pieces.
  EXPECT_GT(valid, 250u);
  EXPECT_LT(valid, 750u);
  EXPECT_GT(cutValid, valid / 3);
}

TEST(ParallelCheck, AgreesOnTheNotationReadersGeneratedDocuments) {
  tavlo::testing::JSONDocuments documents(13);
  std::mt19937_64 rng(11);
  for (int i = 0; i < 600; ++i) {
    const std::string text = documents.document();
    ParallelCheckLayout layout;
    layout.pieceBytes = 1 + rng() % 97;
    layout.chunkBytes = 1 + rng() % 300;
    expectSameVerdict(text, 2 + rng() % 3, layout, text);
  }
}

// Each case cut at every offset into two pieces, and into pieces of every small size.
TEST(ParallelCheck, EveryCutOfSmallTexts) {
  const std::string cases[] = {
      R"({"a": "x,\"}", "b": [1, 2, {"c": ",\\"}]})",
      R"({"a": 1, "\u0061": 2})",
      R"({"a": {"x": 1, "y": 2}, "b": {"x": 1, "x": 2}})",
      R"([{"a": 1, "b": 2}, {"a": 1, "b": 2, "a": 3}])",
      R"({"a": [1, 2], "b": 3, "a": 4})",
      R"([1, 2, 3] )",
      R"([1, 2, 3], 4)",
      R"([1, 2, 3,])",
      R"([1, 2, 3)",
      R"({"a": 1, "b": 2])",
      R"([1, {"a": 2, "b": 3]])",
      R"({"a": 1, "b"})",
      R"({"a": 1, "b": })",
      R"({"a": 1, 2})",
      R"([1, "a": 2])",
      R"([[], {}, [[]], {"a": {}}, ""])",
      "[\"\\\\\\\\\", \"\\\\\\\"\", \"\\\"\\\\\"]",
      "[\"\xC3\xA9,\xE2\x82\xAC\", \"\\u00e9,\\ud83d\\ude08\"]",
      "[\"\\ud800\", 1]",
      "[1, \"a\xFF\", 2]",
      "[1, \"a\x01\", 2]",
      "[12345678901234567890123, 1e400, -0, 1.5e-400, 01]",
      "  \n[ 1 ,\t2 ,\r\n3 ]  \n",
      "[1]]",
      "{\"a\": [1, 2]}}",
      "[1, 2] [3]",
      "\"a, b\"",
      "1",
  };
  for (const std::string& text : cases) {
    for (std::size_t pieceBytes = 1; pieceBytes <= text.size(); ++pieceBytes)
      expectSameVerdict(text, 3, {pieceBytes, 1 + pieceBytes % 7}, text);
  }
}

// Nesting at the limit and one past it, with pieces opening and closing the levels.
TEST(ParallelCheck, DepthAcrossPieces) {
  for (const std::size_t levels : {kPlainDepthLimit - 1, kPlainDepthLimit, kPlainDepthLimit + 1}) {
    for (const bool objects : {false, true}) {
      std::string text;
      for (std::size_t i = 0; i < levels; ++i) text += objects ? "{\"a\":1,\"b\":" : "[1,";
      text += "0";
      for (std::size_t i = 0; i < levels; ++i) text += objects ? ",\"c\":2}" : ",2]";
      for (const std::size_t pieceBytes : {1, 7, 64, 1000})
        expectSameVerdict(text, 4, {pieceBytes, 64}, std::to_string(levels) + " levels");
    }
  }
}

// A piece that would hand on more names than the check joins leaves the text to the
// sequential walk, which still finds a name repeated far from the first.
TEST(ParallelCheck, ObjectsWithMoreNamesThanPiecesHandOn) {
  for (const bool repeated : {false, true}) {
    std::string text = "{";
    for (int i = 0; i < 200000; ++i) text += "\"k" + std::to_string(i) + "\":1,";
    text += repeated ? "\"k5\":2}" : "\"end\":2}";
    const PaddedText padded(text);
    ParallelCheck check(padded, ParseOptions{}, 4, {text.size() / 2, std::size_t{256} << 10});
    EXPECT_EQ(check.Wait(), !repeated);
    EXPECT_TRUE(check.WalkedWhole());
  }
}

// A document larger than the size checked on the calling thread, with `tail` as its last
// member, cut as the check chooses.
std::string largeDocument(const std::string& tail) {
  std::string out = "{\"items\": [";
  for (std::size_t i = 0; out.size() < 2 * kParallelCheckMinBytes; ++i) {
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
  for (const std::string& tail : tails) {
    const std::string text = largeDocument(tail);
    const PaddedText padded(text);
    for (const std::size_t threads : {1, 2, 4, 15}) {
      ParallelCheck check(padded, ParseOptions{}, threads);
      EXPECT_EQ(check.Wait(), sequentialVerdict(padded, ParseOptions{}))
          << tail << " (threads " << threads << ")";
    }
  }
}

// The check of a text taken as it arrives through a pipe, against the sequential walk and
// the piece starts a plain scan finds.
void expectSameVerdictArriving(const std::string& text, std::size_t threads,
                               const ParallelCheckLayout& layout, std::uint64_t seed,
                               std::size_t most) {
  ParseOptions options;
  const std::string where = text + "\n pieces of " + std::to_string(layout.pieceBytes) +
                            ", threads " + std::to_string(threads);
  tavlo::testing::ThroughPipe(text, most, seed, [&](int fd) {
    ArrivingText arriving;
    std::optional<ParallelCheck> check;
    std::optional<PipedText> read =
        ReadArriving(fd, text.size(), 1 + seed % 7, arriving, [&](const ArrivingText& t) {
          if (containerRoot(std::string(t.data(), t.Arrived())))
            check.emplace(t, options, threads, layout);
        });
    EXPECT_TRUE(read) << where;
    if (!read) return 0;
    EXPECT_EQ(read->text.view(), text) << where;
    if (!check) return 0;
    const bool verdict = check->Wait(read->text);
    EXPECT_EQ(verdict, sequentialVerdict(read->text, options)) << where;
    if (!verdict) return 0;
    OpenScan scan{text};
    const std::vector<PieceStart>& pieces = check->Pieces();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) {
        EXPECT_EQ(text[pieces[i].offset - 1], ',') << where << "\n piece " << i;
      }
      EXPECT_EQ(pieces[i].open, scan.to(pieces[i].offset)) << where << "\n piece " << i;
    }
    return 0;
  });
}

TEST(ParallelCheck, AgreesOnTextsCheckedAsTheyArrive) {
  CutDocuments cut(2027);
  tavlo::testing::JSONDocuments generated(17);
  std::mt19937_64 rng(5);
  for (int i = 0; i < 400; ++i) {
    const std::string text = i % 2 ? cut.document() : generated.document();
    if (text.empty()) continue;
    ParallelCheckLayout layout;
    layout.pieceBytes = 1 + rng() % 97;
    layout.chunkBytes = 1 + rng() % 64;
    expectSameVerdictArriving(text, 2 + rng() % 3, layout, rng(), 1 + rng() % 41);
  }
  // Large texts in pieces of the default size, with faults at the end.
  for (const std::string tail : {"", ", \"meta\": 1e400", ", \"x\": [}", ", \"\\u0069tems\": 2"})
    expectSameVerdictArriving(largeDocument(tail), 4, {}, 99, 100000);
}

TEST(ParallelCheck, DestroyedWithoutWaiting) {
  const std::string text = largeDocument("");
  const PaddedText padded(text);
  for (const std::size_t threads : {1, 4}) ParallelCheck check(padded, ParseOptions{}, threads);
}

// Checks run from several threads at once share the checking threads: each still gets its
// own verdict, whether it is waited for, destroyed while it runs, or offered more threads
// than are idle.
TEST(ParallelCheck, ChecksRunningAtOnceKeepTheirOwnVerdicts) {
  const std::string tails[] = {"", ", \"x\": [}", ", \"\\u0069tems\": 2", ", \"meta\": 1e400"};
  std::vector<PaddedText> texts;
  std::vector<bool> expected;
  for (const std::string& tail : tails) {
    texts.emplace_back(largeDocument(tail));
    expected.push_back(sequentialVerdict(texts.back(), ParseOptions{}));
  }
  EXPECT_TRUE(expected[0]);
  EXPECT_FALSE(expected[1]);
  std::vector<std::thread> callers;
  std::vector<int> wrong(6, 0);
  for (std::size_t c = 0; c < wrong.size(); ++c) {
    callers.emplace_back([&, c] {
      std::mt19937_64 rng(c);
      for (int round = 0; round < 12; ++round) {
        const std::size_t which = rng() % texts.size();
        const std::size_t threads = 2 + rng() % 15;
        ParallelCheck check(texts[which], ParseOptions{}, threads);
        if (rng() % 4 == 0) continue;  // destroyed while it may still run
        if (check.Wait() != expected[which]) ++wrong[c];
      }
    });
  }
  for (std::thread& t : callers) t.join();
  for (std::size_t c = 0; c < wrong.size(); ++c) EXPECT_EQ(wrong[c], 0) << "caller " << c;
}

}  // namespace
}  // namespace tavlo::detail
