// The parallel whole-text check against the sequential structural walk, its reference: the
// verdicts must agree on every text. Texts are cut into tiny pieces so that every kind of
// place lands at a cut: inside strings full of brackets, commas and quotes, at backslash
// runs, escapes and multi-byte characters, inside numbers, between a name and its value,
// in white space, and across objects whose names repeat and nestings at the depth limit.
#include "tavlo/internal/parallel_check.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tavlo/internal/plain_json.hpp"
#include "tavlo/internal/structural_walk.hpp"
#include "tavlo/testing/json_documents.hpp"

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

// Documents made to break a check that cuts them: strings that look like structure, every
// backslash run, escapes that decode to the same names, numbers and white space of every
// length, empty containers, nesting around the depth limit, and faults anywhere.
class CutDocuments {
 public:
  explicit CutDocuments(std::uint64_t seed) : rng_(seed) {}

  std::string document() {
    std::string out;
    space(out);
    switch (below(24)) {
      case 0:
        deep(out, kPlainDepthLimit - 1 + below(3));
        break;
      case 1:
        value(out, 3);  // mostly a scalar root
        break;
      case 2:
        wideObject(out);
        break;
      default:
        if (below(2)) {
          object(out, 0);
        } else {
          array(out, 0);
        }
    }
    space(out);
    if (below(4) == 0) fault(out);
    return out;
  }

 private:
  std::size_t below(std::size_t n) { return rng_() % n; }
  template <std::size_t N>
  const char* pick(const char* const (&items)[N]) {
    return items[below(N)];
  }

  void space(std::string& out) {
    static constexpr const char* kSpaces[] = {"", "", "", " ", "\n", "\t", "\r\n", "   \n\t  "};
    out += pick(kSpaces);
    if (below(40) == 0) out.append(below(300), ' ');
  }

  // String contents, between the quotes.
  void stringText(std::string& out) {
    static constexpr const char* kParts[] = {"a",
                                             ",",
                                             ":",
                                             "{",
                                             "}",
                                             "[",
                                             "]",
                                             "\\\"",
                                             " ",
                                             "\\\\",
                                             "\\n",
                                             "\\t",
                                             "\\/",
                                             "\\u0061",
                                             "\\u00e9",
                                             "\\ud83d\\ude08",
                                             "\\u002c",
                                             "\xC3\xA9",
                                             "\xE2\x82\xAC",
                                             "\xF0\x9F\x98\x88",
                                             "x,y",
                                             "\\\\\\\"",
                                             "\"",
                                             "\\u005c"};
    const std::size_t n = below(8);
    for (std::size_t i = 0; i < n; ++i) {
      if (below(6) == 0) {
        // A backslash run of any length; an odd one escapes what follows.
        const std::size_t run = 1 + below(9);
        out.append(run, '\\');
        if (run % 2 == 1) out += pick({"\"", "\\", "n", "u0062"});
      } else {
        const char* part = pick(kParts);
        // A bare quote ends the string early: the text is then mostly invalid.
        if (std::string_view(part) == "\"" && below(20) != 0) continue;
        out += part;
      }
    }
  }

  void string(std::string& out) {
    out += '"';
    stringText(out);
    out += '"';
  }

  // Names, some of which decode to the same text.
  void name(std::string& out, std::vector<std::string>& used) {
    static constexpr const char* kNames[] = {"a", "b",     "\xC3\xA9",         "",   "a,b", "\\\"",
                                             "}", "{\\\\", "\xF0\x9F\x98\x88", "id", "x:y"};
    // The same texts as some names above, escaped.
    static constexpr const char* kEscaped[] = {"\\u0061", "\\u0062", "\\u00e9", "\\u0022",
                                               "\\ud83d\\ude08"};
    std::string n = below(8) == 0 ? pick(kEscaped) : pick(kNames);
    // Mostly names not used before in the object (by their text), now and then a repeat,
    // which may be far from the first.
    if (below(60) != 0)
      while (std::find(used.begin(), used.end(), n) != used.end()) n += 'z';
    used.push_back(n);
    out += '"' + n + '"';
  }

  void number(std::string& out) {
    static constexpr const char* kNumbers[] = {"0",
                                               "-0",
                                               "1",
                                               "-1",
                                               "12345",
                                               "1.5",
                                               "-0.25",
                                               "1e5",
                                               "1E+5",
                                               "2.5e-3",
                                               "9223372036854775807",
                                               "9223372036854775808",
                                               "4.9e-324",
                                               "0.000000000000000000001"};
    // Numbers the walk leaves to the notation, and texts that are no numbers.
    static constexpr const char* kOutside[] = {"18446744073709551616",
                                               "123456789012345678901234567890",
                                               "1e400",
                                               "-1e400",
                                               "01",
                                               "1.",
                                               "-",
                                               ".5",
                                               "1e",
                                               "+1",
                                               "0x1"};
    out += below(40) == 0 ? pick(kOutside) : pick(kNumbers);
  }

  void value(std::string& out, int depth) {
    const std::size_t roll = below(12);
    if (depth < 4 && roll < 3) return object(out, depth + 1);
    if (depth < 4 && roll < 5) return array(out, depth + 1);
    switch (below(5)) {
      case 0:
        return number(out);
      case 1:
        out += pick({"true", "false", "null"});
        return;
      default:
        return string(out);
    }
  }

  void object(std::string& out, int depth) {
    out += '{';
    std::vector<std::string> used;
    const std::size_t n = below(9);
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out += ',';
      space(out);
      name(out, used);
      space(out);
      out += ':';
      space(out);
      value(out, depth);
      space(out);
    }
    out += '}';
  }

  void array(std::string& out, int depth) {
    out += '[';
    const std::size_t n = below(9);
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out += ',';
      space(out);
      value(out, depth);
      space(out);
    }
    out += ']';
  }

  // An object with many members, whose names may repeat far apart.
  void wideObject(std::string& out) {
    out += '{';
    const std::size_t n = 20 + below(200);
    const std::size_t repeat = below(3) == 0 ? below(n) : n;
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out += ',';
      if (i == repeat) {
        out += "\"\\u006b0\":";  // "k0" once more, escaped
      } else {
        out += "\"k" + std::to_string(i) + "\":";
      }
      value(out, 3);
    }
    out += '}';
  }

  // Nesting `levels` deep through objects and arrays with members on both sides, so the
  // pieces that open and close them start and end inside.
  void deep(std::string& out, std::size_t levels) {
    std::vector<bool> objects;
    for (std::size_t i = 0; i < levels; ++i) {
      objects.push_back(below(2) == 0);
      out += objects.back() ? "{\"a\":1,\"b\":" : "[1,";
    }
    out += below(2) ? "0" : "{}";
    for (std::size_t i = levels; i-- > 0;) out += objects[i] ? ",\"c\":2}" : ",2]";
  }

  // One fault anywhere: a byte changed, taken out or added, the text cut short or followed.
  void fault(std::string& out) {
    if (out.empty()) return;
    const std::size_t at = below(out.size());
    static constexpr const char* kBytes[] = {",",  ":",    "{",    "}", "[", "]",    "\"",
                                             "\\", "\xFF", "\x01", "1", " ", "\xC3", "\x80"};
    switch (below(6)) {
      case 0:
        out[at] = pick(kBytes)[0];
        break;
      case 1:
        out.erase(at, 1);
        break;
      case 2:
        out.insert(at, pick(kBytes));
        break;
      case 3:
        out.resize(at);
        break;
      case 4:
        out += pick({",", "]", "}", "x", " 1", ",{}"});
        break;
      default:
        // A closing bracket of the other kind.
        for (std::size_t i = at; i < out.size(); ++i) {
          if (out[i] == '}' || out[i] == ']') {
            out[i] = out[i] == '}' ? ']' : '}';
            break;
          }
        }
    }
  }

  std::mt19937_64 rng_;
};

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
