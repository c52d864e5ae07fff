// Streaming conversion written on several threads against the same conversion on one
// thread and against the tree writers: cut into pieces anywhere (tiny pieces put a cut
// after every item and member, at every depth and in every kind of container), the output
// must be byte for byte the same, and a text one thread leaves to the tree is left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tavlo/json/internal/plain_json_stream.hpp"
#include "tavlo/testing/cut_documents.hpp"
#include "tavlo/testing/describe_for_test.hpp"
#include "tavlo/testing/first_pass_compare.hpp"
#include "tavlo/testing/json_documents.hpp"
#include "tavlo/testing/pipe_feed.hpp"
#include "tavlo/testing/stream_forms.hpp"
#include "tavlo/threads/internal/ordered_pieces.hpp"

namespace tavlo {
namespace {

using namespace tavlo::testing;

// Documents for cutting into pieces: the awkward names, numbers and strings of
// JSONDocuments (and now and then a whole document of it, which may be broken), in lists
// and maps nested to random depths, sometimes close to the depth limit with items beside
// the nested one at every level; empty containers; strings longer than a piece and longer
// than a chunk of output.
class PieceDocuments {
 public:
  explicit PieceDocuments(std::uint64_t seed) : rng_(seed) {}

  std::string document() {
    std::string out;
    space(out);
    if (rng_() % 12 == 0)
      deep(out);
    else
      container(out, 0, rng_() % 3 == 0 ? 14 : 4);
    space(out);
    return out;
  }

 private:
  template <std::size_t N>
  const char* pick(const char* const (&items)[N]) {
    return items[rng_() % N];
  }
  void space(std::string& out) {
    static constexpr const char* kSpaces[] = {"", "", "", " ", "\n  ", "\t", "\r\n"};
    out += pick(kSpaces);
  }

  std::string longString() {
    static constexpr const char* kBits[] = {
        "a", "bc", " ", "\\n", "\\u00e9", "\xC3\xA9", "\\\"", "\xF0\x9F\x98\x88", "\\ud83d\\ude08",
        ",", "]",  "}", ":",   "\\\\"};
    const std::size_t n = rng_() % 4 == 0 ? 20000 + rng_() % 60000 : 1 + rng_() % 60;
    std::string s = "\"";
    while (s.size() < n) s += pick(kBits);
    return s + "\"";
  }

  void value(std::string& out, std::size_t depth, std::size_t maxDepth) {
    switch (rng_() % 9) {
      case 0:
      case 1:
      case 2:
        if (depth < maxDepth) return container(out, depth + 1, maxDepth);
        [[fallthrough]];
      case 3:
        out += pick(JSONDocuments::kNumbers);
        return;
      case 4:
        out += longString();
        return;
      case 5:
        out += pick({"[]", "{}", "[ ]", "{\n}"});
        return;
      case 6:
        out += pick({"true", "false", "null"});
        return;
      case 7:
        out += '"';
        out += pick(JSONDocuments::kStrings);
        out += '"';
        return;
      default:
        if (rng_() % 4 == 0) {
          out += JSONDocuments(rng_()).document();
        } else {
          out += std::to_string(static_cast<std::int64_t>(rng_()) >> (rng_() % 64));
        }
    }
  }

  void container(std::string& out, std::size_t depth, std::size_t maxDepth) {
    const bool object = rng_() % 2;
    out += object ? '{' : '[';
    const std::size_t n = rng_() % 7;
    std::vector<std::string> used;
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out += ',';
      space(out);
      if (object) {
        std::string key = pick(JSONDocuments::kKeys);
        while (std::find(used.begin(), used.end(), key) != used.end()) key += "q";
        used.push_back(key);
        out += '"' + key + "\":";
        space(out);
      }
      value(out, depth, maxDepth);
      space(out);
    }
    out += object ? '}' : ']';
  }

  // Nesting around the depth limit, with an item before and after the nested one.
  void deep(std::string& out) {
    const std::size_t levels = 940 + rng_() % 60;
    std::vector<bool> objects;
    for (std::size_t i = 0; i < levels; ++i) {
      objects.push_back(rng_() % 2);
      out += objects.back() ? "{\"a\": 1, \"b\":" : "[\"x\", ";
    }
    container(out, 0, 2);
    for (std::size_t i = levels; i-- > 0;) out += objects[i] ? ", \"c\": [2]}" : ", {}]";
  }

  std::mt19937_64 rng_;
};

std::string firstDifference(const std::string& a, const std::string& b) {
  const auto at = std::size_t(
      std::mismatch(a.begin(), a.begin() + std::ptrdiff_t(std::min(a.size(), b.size())), b.begin())
          .first -
      a.begin());
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
         ", first difference at " + std::to_string(at) + ": \"" + a.substr(at, 40) +
         "\" against \"" + b.substr(at, 40) + "\"";
}

TEST(PlainJSONStreamThreads, WritesWhatOneThreadAndTheWritersWrite) {
  const ParseOptions sets[] = {optionsFor(kNone), optionsFor(kFloats), optionsFor(kStrKeys)};
  std::size_t taken = 0;
  for (std::uint64_t seed = 1; seed <= 200 && !::testing::Test::HasFailure(); ++seed) {
    const std::string text = PieceDocuments(seed).document();
    const ParseOptions& options = sets[seed % 3];
    const UnmarshalResult parsed = Unmarshal(text, options);
    for (const StreamOutput& form : StreamForms()) {
      const std::string what = "seed " + std::to_string(seed) + " as " + DescribeForm(form);
      OutputSink one(-1, 64);
      const bool took = StreamPlainJSON(PaddedText(text), options, form, one);
      if (took) {
        ++taken;
        ASSERT_FALSE(parsed.error) << what;
        const std::string tree = TreeOutput(parsed.value, form);
        EXPECT_TRUE(one.text() == tree) << what << ": " << firstDifference(one.text(), tree);
      }
      // Cuts after every item, after a few, and far apart, on few threads and many; checked
      // on one thread (the pieces of the check are too long to cut these texts) and in
      // pieces of a few bytes.
      for (const StreamThreads& threads :
           {StreamThreads{2, 1}, StreamThreads{3, 5}, StreamThreads{8, 64}, StreamThreads{4, 300},
            StreamThreads{3, 5, 3}, StreamThreads{4, 40, 1 + seed % 50}}) {
        OutputSink many(-1, 64);
        EXPECT_EQ(StreamPlainJSON(PaddedText(text), options, form, many, threads), took)
            << what << " on " << threads.threads << " threads";
        EXPECT_TRUE(many.text() == one.text())
            << what << " on " << threads.threads << " threads, pieces of " << threads.pieceBytes
            << ": " << firstDifference(many.text(), one.text());
      }
    }
  }
  EXPECT_GT(taken, 200u);  // the stream must actually run
}

// The conversion of a text read from a pipe as it arrives (its first pass on the pieces
// that are in) against the conversion of the whole text, on texts fed in small writes.
TEST(PlainJSONStreamThreads, WritesATextReadAsItArrivesAsTheWholeText) {
  const ParseOptions sets[] = {optionsFor(kNone), optionsFor(kFloats), optionsFor(kStrKeys)};
  std::size_t taken = 0;
  for (std::uint64_t seed = 1; seed <= 120 && !::testing::Test::HasFailure(); ++seed) {
    const std::string text = PieceDocuments(seed + 1000).document();
    const ParseOptions& options = sets[seed % 3];
    for (const StreamOutput& form : StreamForms()) {
      const std::string what = "seed " + std::to_string(seed) + " as " + DescribeForm(form);
      OutputSink whole(-1, 64);
      const bool took = StreamPlainJSON(PaddedText(text), options, form, whole);
      taken += took;
      const StreamThreads threads{2 + seed % 3, 1 + seed % 40, 1 + seed % 60};
      OutputSink arrived(-1, 64);
      PipedText read;
      const bool tookArriving = ThroughPipe(text, 1 + seed * 37 % 8192, seed, [&](int fd) {
        return StreamPlainJSON(fd, text.size(), read, options, form, arrived, threads);
      });
      EXPECT_EQ(tookArriving, took) << what;
      EXPECT_EQ(read.text.view(), text) << what;
      EXPECT_TRUE(arrived.text() == whole.text())
          << what << ": " << firstDifference(arrived.text(), whole.text());
    }
  }
  EXPECT_GT(taken, 100u);
}

// The first pass on pieces against the first pass on one thread, on documents made to break
// a cut, cut into pieces of 1 to 97 bytes and indexed in chunks of 1 to 64 bytes (or whole),
// with split points after every ',' and far apart; for CBOR, with the containers' counts.
TEST(PlainJSONStreamThreads, FirstPassOnPiecesFindsWhatOneThreadFinds) {
  std::mt19937_64 rng(31);
  std::size_t taken = 0;
  std::size_t joined = 0;
  for (std::uint64_t seed = 1; seed <= 1500 && !::testing::Test::HasFailure(); ++seed) {
    const std::string text =
        seed % 5 == 0 ? PieceDocuments(seed).document() : CutDocuments(seed).document();
    ParseOptions options;
    options.ForceFloat64Numbers = seed % 4 == 0;
    const std::size_t threads = 1 + rng() % 4;
    const std::size_t pieceBytes = 1 + rng() % 97;
    const std::size_t chunkBytes = rng() % 3 == 0 ? std::size_t{256} << 10 : 1 + rng() % 64;
    const std::size_t splitEvery = rng() % 2 == 0 ? 1 : 1 + rng() % 200;
    for (const StreamFormat format : {StreamFormat::JSON, StreamFormat::CBOR}) {
      const StreamOutput form{format, JSONLayout::Compact, KeyOrder::Entered};
      EXPECT_EQ(
          FirstPassDifference(text, options, form, threads, pieceBytes, chunkBytes, splitEvery), "")
          << "seed " << seed << " as " << DescribeForm(form) << " on " << threads
          << " threads, pieces of " << pieceBytes << ", chunks of " << chunkBytes
          << ", split every " << splitEvery << ": " << text.substr(0, 300);
    }
    const detail::FirstPass pass = detail::FirstPassOnPieces(
        PaddedText(text), options, {StreamFormat::CBOR, JSONLayout::Compact, KeyOrder::Entered},
        splitEvery, threads, pieceBytes, chunkBytes);
    if (pass.taken) ++taken;
    if (pass.taken && !pass.undecided && pass.plan.blocks.size() > 1) ++joined;
  }
  // Both verdicts are common, and many texts taken were joined from several pieces.
  EXPECT_GT(taken, 300u);
  EXPECT_LT(taken, 1200u);
  EXPECT_GT(joined, taken / 3);
}

// Counts of containers that span many pieces, and the depth limit with pieces opening and
// closing the levels: at the limit the text is taken, one past it not.
TEST(PlainJSONStreamThreads, FirstPassOnPiecesAcrossManyPieces) {
  std::string wide = "{\"list\": [";
  for (int i = 0; i < 3000; ++i) wide += (i ? ", " : "") + std::to_string(i % 7 == 0 ? -i : i);
  wide += "], \"map\": {";
  for (int i = 0; i < 800; ++i)
    wide += std::string(i ? ", " : "") + "\"k" + std::to_string(i) + "\": [" + std::to_string(i) +
            ", {\"x\": \"a\\\\\\\"b,\"}]";
  wide += "}}";
  std::vector<std::string> texts = {wide};
  for (const std::size_t levels :
       {detail::kPlainDepthLimit - 1, detail::kPlainDepthLimit, detail::kPlainDepthLimit + 1}) {
    std::string deep;
    for (std::size_t i = 0; i < levels; ++i) deep += i % 2 ? "{\"a\": 1, \"b\": " : "[1, ";
    deep += "0";
    for (std::size_t i = levels; i-- > 0;) deep += i % 2 ? ", \"c\": 2}" : ", 2]";
    texts.push_back(deep);
  }
  const StreamOutput cbor{StreamFormat::CBOR, JSONLayout::Compact, KeyOrder::Entered};
  for (std::size_t t = 0; t < texts.size(); ++t) {
    for (const std::size_t pieceBytes : {1, 2, 7, 64, 1000}) {
      for (const std::size_t splitEvery : {1, 50}) {
        EXPECT_EQ(
            FirstPassDifference(texts[t], ParseOptions{}, cbor, 3, pieceBytes, 16, splitEvery), "")
            << "text " << t << ", pieces of " << pieceBytes << ", split every " << splitEvery;
      }
    }
    const detail::FirstPass pass =
        detail::FirstPassOnPieces(PaddedText(texts[t]), ParseOptions{}, cbor, 50, 3, 7, 16);
    EXPECT_FALSE(pass.undecided) << t;
    EXPECT_EQ(pass.taken, t != 3) << t;
  }
}

// Texts one thread leaves to the tree, with the fault past places where pieces start: on
// threads too they are left alone, with nothing written.
TEST(PlainJSONStreamThreads, LeavesToTheTreeWhatOneThreadLeaves) {
  const char* const texts[] = {
      "[1, 2, \"\xFF\"]",                     // not UTF-8
      "[1, 2, \"\xC3\"]",                     // UTF-8 cut short
      "{\"a\": 1, \"b\": [1, 2], \"a\": 3}",  // a repeated name in a later piece
      "[{\"a\": 1}, {\"b\": 2, \"b\": 3}]",
      "[1, 2, 1e400]",
      "[1, 2, [3, 4]",
      "[1, 2] 3",
      "[1, 2, \"\\ud800\"]",
      // Numbers the tree takes and the stream leaves to it.
      "[1, 2, -1.23456789012345678901234567890123456789012345678901234567890123]",
      "[1, 2, 1.5e-0005]",
  };
  for (const char* text : texts) {
    for (const StreamOutput& form : StreamForms()) {
      OutputSink sink(-1);
      for (const std::size_t checkPieceBytes : {0, 1, 3}) {
        EXPECT_FALSE(
            StreamPlainJSON(PaddedText(text), ParseOptions{}, form, sink, {4, 1, checkPieceBytes}))
            << text << " as " << DescribeForm(form) << ", check pieces of " << checkPieceBytes;
        EXPECT_EQ(sink.text(), "");
      }
    }
  }
}

// A text above the size that starts threads, cut as the program cuts it.
TEST(PlainJSONStreamThreads, WritesALargeTextAsOneThreadDoes) {
  std::string text = "{\"meta\": {\"count\": 3}, \"items\": [";
  for (int i = 0; text.size() < 3 * kMinThreadedStreamBytes; ++i) {
    if (i) text += ", ";
    text += "{\"id\": " + std::to_string(i) + ", \"name\": \"item-\\u00e9" + std::to_string(i) +
            "\", \"price\": " + std::to_string(i % 1000) + "." + std::to_string(i % 7 + 1) +
            ", \"tags\": [\"a\", [" + std::to_string(-i) + ", {}]], \"x\": {\"y\": null}}";
  }
  text += "]}";
  for (const StreamOutput& form : StreamForms()) {
    OutputSink one(-1);
    ASSERT_TRUE(StreamPlainJSON(PaddedText(text), ParseOptions{}, form, one));
    for (std::size_t threads : {2, 5}) {
      OutputSink many(-1);
      ASSERT_TRUE(StreamPlainJSON(PaddedText(text), ParseOptions{}, form, many, {threads, 0}));
      EXPECT_TRUE(many.text() == one.text())
          << DescribeForm(form) << " on " << threads
          << " threads: " << firstDifference(many.text(), one.text());
    }
  }
}

// Pieces finished in any order go out in their own order; a worker far ahead waits for
// room instead of holding everything, and the one being written never waits.
TEST(OrderedPieces, HandsPiecesOnInOrderWithLittleHeld) {
  for (std::size_t maxHeld : {1, 10, 1000}) {
    constexpr std::size_t kPieces = 40;
    detail::OrderedPieces pieces(kPieces, maxHeld);
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
      workers.emplace_back([&] {
        while (const std::optional<std::size_t> i = pieces.claim()) {
          for (std::size_t k = 0; k < *i % 5; ++k)
            (void)pieces.put(*i, std::to_string(*i) + "." + std::to_string(k) + " ");
          pieces.finish(*i);
        }
      });
    OutputSink sink(-1);
    pieces.writeAll(sink);
    for (std::thread& w : workers) w.join();
    std::string want;
    for (std::size_t i = 0; i < kPieces; ++i)
      for (std::size_t k = 0; k < i % 5; ++k)
        want += std::to_string(i) + "." + std::to_string(k) + " ";
    EXPECT_EQ(sink.text(), want) << maxHeld;
  }
}

// A worker's failure ends the run and reaches the calling thread.
TEST(OrderedPieces, PassesAWorkersFailureOn) {
  detail::OrderedPieces pieces(100, 16);
  std::thread worker([&] {
    while (const std::optional<std::size_t> i = pieces.claim()) {
      if (*i == 3) {
        pieces.fail(std::make_exception_ptr(std::bad_alloc()));
        continue;
      }
      (void)pieces.put(*i, "x");
      pieces.finish(*i);
    }
  });
  OutputSink sink(-1);
  EXPECT_THROW(pieces.writeAll(sink), std::bad_alloc);
  worker.join();
  // Whatever went out before the failure came in order.
  EXPECT_EQ(sink.text(), std::string(sink.text().size(), 'x'));
  EXPECT_LE(sink.text().size(), 3u);
}

}  // namespace
}  // namespace tavlo
