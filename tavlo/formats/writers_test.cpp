/*
 * Pins the exact text or bytes that the JSON, CBOR and YAML writers give for hand-built values,
 * along with float text, sink errors and nesting depth. Most tests build a Value with the short
 * builders, run it through a helper that writes to an OutputSink, and compare the result with a
 * literal. Tests of long output give the sink a temporary file instead and read that file back
 * once the sink is finished. The CBOR and YAML output is also loaded with libcbor and yaml-cpp, so
 * that it is judged by a reader other than the project's own.
 */
#include <cbor.h>
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "tavlo/cbor_writer.hpp"
#include "tavlo/formats/internal/float_text.hpp"
#include "tavlo/formats/internal/json_string.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/nesting.hpp"
#include "tavlo/notation/internal/coerce.hpp"
#include "tavlo/testing/test_builders.hpp"
#include "tavlo/yaml_writer.hpp"
#include "value/limits.hpp"

namespace tavlo {
namespace {

using testing::A;
using testing::B;
using testing::L;
using testing::M;

// The seconds count from the epoch in UTC and the offset only moves the printed clock: 1577880000
// - 3600 is 11:00 UTC, which prints as 12:00 with an offset of 3600.
Value timeValue(std::int64_t seconds, std::int32_t nanos, std::int32_t offset, std::string zone) {
  Time t;
  t.seconds = seconds;
  t.nanos = nanos;
  t.offset = offset;
  t.zone = std::move(zone);
  return Value::FromTime(t);
}

// The sink gets -1 where other tests pass a file descriptor, so the whole output can be taken from
// text() without calling finish().
std::string json(const Value& v, JSONLayout layout = JSONLayout::Compact,
                 KeyOrder order = KeyOrder::Entered) {
  OutputSink sink(-1);
  WriteJSON(sink, v, layout, order);
  return sink.text();
}

std::string hex(std::string_view bytes) {
  std::string out;
  char buf[3];
  // The bytes must be unsigned: a signed 0x80 would widen to ffffff80, and the three-byte buffer
  // would keep only its leading "ff".
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof(buf), "%02x", c);
    out += buf;
  }
  return out;
}

// Returns lower-case hex without spaces, so expected strings that are spaced for reading must have
// their spaces erased before the comparison.
std::string cbor(const Value& v, KeyOrder order = KeyOrder::Entered) {
  OutputSink sink(-1);
  WriteCBOR(sink, v, order);
  return hex(sink.text());
}

std::string yaml(const Value& v, KeyOrder order = KeyOrder::Entered) {
  OutputSink sink(-1);
  WriteYAML(sink, v, order);
  return sink.text();
}

TEST(FloatText, ShortestDigitsPlainInTheMiddleRange) {
  // The cases sit on both sides of each change of notation: 1e20 is still plain and 1e21 is not,
  // 1e-6 is plain and 1.5e-7 is not. The last two are the smallest and the largest positive
  // double, and negative zero must keep its sign.
  const std::pair<double, std::string_view> cases[] = {
      {1.0, "1"},
      {-0.0, "-0"},
      {1.5, "1.5"},
      {100000.0, "100000"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-6, "0.000001"},
      {1.5e-7, "1.5e-7"},
      {-2.5e300, "-2.5e+300"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const auto& [f, want] : cases) {
    std::string out;
    AppendFiniteFloat(out, f);
    EXPECT_EQ(out, want);
  }
}

TEST(JSONWriter, MapsEveryKind) {
  // The lowest int64 is spelled as a subtraction because 9223372036854775808 does not fit a signed
  // 64-bit literal. NaN and the infinities have no JSON form and become null, and a byte that is
  // not UTF-8 becomes the replacement character, written as an escape.
  const std::pair<Value, std::string_view> cases[] = {
      {Value(), "null"},
      {true, "true"},
      {Value(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808"},
      {Value(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
      {Value(9007199254740993), "9007199254740993"},  // not representable as a double
      {1e21, "1e+21"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {"a\"b\\\n<\x01\xff", R"("a\"b\\\n<\u0001\ufffd")"},
      {B("hello"), R"("aGVsbG8=")"},
      {B(""), R"("")"},
      {timeValue(1577880000, 0, 0, "UTC"), R"("2020-01-01T12:00:00Z")"},
      {timeValue(1577880000 - 3600, 500000000, 3600, ""), R"("2020-01-01T12:00:00.5+01:00")"},
      {L({}), "[]"},
      {M({}), "{}"},
      {M({{"b", 1}, {"a", L({true, Value()})}}), R"({"b":1,"a":[true,null]})"},
      // AnyMap keys become their printed text.
      {A({{Value(10), 1}, {Value(2.5), 2}, {Value(true), 4}}), R"({"10":1,"2.5":2,"true":4})"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(json(v), want);
}

// Entries come in the order their keys entered the map; sorted, JSON and YAML order keys by
// their written text and CBOR by the encoded key.
TEST(Writers, KeepEntryOrderOrSortKeys) {
  // Ends as a, m, z: erasing z leaves a and m, and setting it again appends it. That is also the
  // sorted order, so both key orders expect the same output.
  Value erasedAndBack = M({{"z", 1}, {"a", 2}, {"m", 3}});
  erasedAndBack.asMap().erase("z");
  erasedAndBack.asMap().set("a", 4);  // keeps its place
  erasedAndBack.asMap().set("z", 5);  // comes back last
  Value large = Value::NewMap();      // indexed, with a vacant slot left by the erase
  // Filled from 20 down to 1, so that the entered order differs from the sorted one.
  for (int i = 20; i > 0; --i) large.asMap().set("k" + std::to_string(i), i);
  large.asMap().erase("k10");
  std::string largeEntered = "{", largeSorted = "{";
  for (int i = 20; i > 0; --i)
    if (i != 10) largeEntered += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  // The order of the keys as text, not as numbers: k1, k11 to k19, k2, k20, k3 and so on, without
  // the erased k10.
  for (int i : {1, 11, 12, 13, 14, 15, 16, 17, 18, 19, 2, 20, 3, 4, 5, 6, 7, 8, 9})
    largeSorted += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  // The closing brace replaces the comma left after the last entry.
  largeEntered.back() = '}';
  largeSorted.back() = '}';

  struct Case {
    Value v;
    std::string json, jsonSorted, cbor, cborSorted, yaml, yamlSorted;
  };
  // In the first case the sorted orders differ between formats: as text "aa" comes before "b", but
  // in CBOR the length leads the key, so 6162 comes before 626161.
  const Case cases[] = {
      {M({{"b", 1}, {"aa", 2}, {"B", 3}}), R"({"b":1,"aa":2,"B":3})", R"({"B":3,"aa":2,"b":1})",
       "a3 616201 62616102 614203", "a3 614203 616201 62616102", "b: 1\naa: 2\nB: 3",
       "B: 3\naa: 2\nb: 1"},
      {erasedAndBack, R"({"a":4,"m":3,"z":5})", R"({"a":4,"m":3,"z":5})", "a3 616104 616d03 617a05",
       "a3 616104 616d03 617a05", "a: 4\nm: 3\nz: 5", "a: 4\nm: 3\nz: 5"},
      // Texts 1 < 10 < true; encoded 1 (0x01) < -1 (0x20) < "1" (0x61 0x31).
      {A({{Value(10), 1}, {Value(true), 2}, {Value("1"), 3}, {Value(-1), 4}}),
       R"({"10":1,"true":2,"1":3,"-1":4})", R"({"-1":4,"1":3,"10":1,"true":2})",
       "a4 0a01 f502 613103 2004", "a4 0a01 2004 613103 f502", "10: 1\ntrue: 2\n\"1\": 3\n-1: 4",
       "-1: 4\n\"1\": 3\n10: 1\ntrue: 2"},
      {large, largeEntered, largeSorted, "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(json(c.v), c.json);
    EXPECT_EQ(json(c.v, JSONLayout::Compact, KeyOrder::Sorted), c.jsonSorted);
    // An empty CBOR expectation marks a case that is checked as JSON only; the YAML checks are
    // skipped with it.
    if (c.cbor.empty()) continue;
    std::string want = c.cbor, wantSorted = c.cborSorted;
    std::erase(want, ' ');
    std::erase(wantSorted, ' ');
    EXPECT_EQ(cbor(c.v), want);
    EXPECT_EQ(cbor(c.v, KeyOrder::Sorted), wantSorted);
    EXPECT_EQ(yaml(c.v), c.yaml);
    EXPECT_EQ(yaml(c.v, KeyOrder::Sorted), c.yamlSorted);
  }
}

TEST(JSONWriter, IndentsByTwoSpaces) {
  // The empty list must stay on its key's line as [], and no line feed follows the last brace.
  Value v = M({{"address", M({{"city", "Berlin"}})},
               {"name", "Alice"},
               {"none", L({})},
               {"tags", L({"a", "b"})}});
  EXPECT_EQ(json(v, JSONLayout::Indented),
            "{\n"
            "  \"address\": {\n"
            "    \"city\": \"Berlin\"\n"
            "  },\n"
            "  \"name\": \"Alice\",\n"
            "  \"none\": [],\n"
            "  \"tags\": [\n"
            "    \"a\",\n"
            "    \"b\"\n"
            "  ]\n"
            "}");
}

TEST(JSONWriter, FlushesLargeOutputInChunksToTheFile) {
  std::FILE* tmp = std::tmpfile();
  ASSERT_NE(tmp, nullptr);
  Value list = Value::NewList();
  // Each entry takes about 26 bytes, so the document is roughly 529 KB, far above the 64 KiB
  // allowed for the buffer below.
  for (int i = 0; i < 20000; ++i) list.asList().push_back(M({{"id", i}, {"name", "item"}}));
  const std::string want = json(list);
  {
    OutputSink sink(fileno(tmp), 4096);
    WriteJSON(sink, list, JSONLayout::Compact);
    EXPECT_LT(sink.buffer().capacity(), 64u * 1024);  // never held the whole document
    // Writes out what is still in the buffer, so it must come before the file is read.
    sink.finish();
    EXPECT_TRUE(sink.ok());
  }
  // One byte more than expected, so that surplus output shows as a longer text instead of being
  // cut to a match.
  std::string got(want.size() + 1, '\0');
  // The sink wrote through the same descriptor, which leaves the file position at the end.
  std::rewind(tmp);
  got.resize(std::fread(got.data(), 1, got.size(), tmp));
  std::fclose(tmp);
  EXPECT_EQ(got, want);
}

// A text longer than a piece is written in pieces, each cut before a byte that starts a
// UTF-8 sequence (bytes: on a multiple of three), and flushed as it goes. The reference is
// the text escaped in one piece. Texts of lengths around the piece size (1 MiB) and its
// multiples, with multi-byte sequences, broken sequences, runs of continuation bytes,
// escapes and control characters placed across every cut.
TEST(JSONWriter, WritesALongTextInPiecesAsInOne) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  // Fillers can also join: f0 9f 98 followed by 80 makes one whole sequence, so a cut may meet
  // valid text put together from broken parts.
  const std::string fillers[] = {"x",    "\xc3\xa9",     "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                                 "\x80", "\xf0\x9f\x98", "\xe2\x82",     "\"",
                                 "\\",   "\n",           "\x01",         "\x80\x80\x80\x80\x80"};
  // The fixed seed gives the same texts on each run, so a failing round can be repeated.
  std::mt19937_64 rng(23);
#if defined(__SANITIZE_ADDRESS__)
  // Keep this at four or more: only rounds whose number leaves 3 when divided by 4 use the
  // two-piece length.
  constexpr int kRounds = 8;
#else
  constexpr int kRounds = 40;
#endif
  for (int round = 0; round < kRounds; ++round) {
    // The random part moves the length by -4 to +4 bytes around the piece size. The subtraction
    // comes last, so the unsigned sum cannot wrap.
    const std::size_t length = (round % 4 == 3 ? 2 * kPiece : kPiece) + rng() % 9 - 4;
    std::string text;
    text.reserve(length + 8);
    // Mostly plain text, with the kinds of bytes above around each place a cut may fall.
    while (text.size() < length) {
      const std::size_t at = text.size() % kPiece;
      // The window is wider than the eight plain bytes added at a time: a plain step from 12 bytes
      // before a cut ends 4 bytes before it, so fillers always reach the cut itself.
      const bool nearCut = at + 12 > kPiece || at < 12;
      text += nearCut || rng() % 64 == 0 ? fillers[rng() % std::size(fillers)] : "abcdefgh";
    }
    // The last addition may overshoot by up to seven bytes; trimming it can also leave a broken
    // sequence at the very end.
    text.resize(length);
    for (const bool bytes : {false, true}) {
      SCOPED_TRACE("round " + std::to_string(round) + (bytes ? ", bytes" : ", text"));
      const Value v = bytes ? Value::FromBytes(text) : Value(text);
      std::string want;
      if (bytes) {
        want = "\"";
        AppendBase64(want, text);
        want += "\"";
      } else {
        AppendJSONString(want, text, JSONEscaping::Minimal);
      }
      std::FILE* tmp = std::tmpfile();
      ASSERT_NE(tmp, nullptr);
      {
        OutputSink sink(fileno(tmp), 4096);
        WriteJSON(sink, v, JSONLayout::Compact);
        EXPECT_LT(sink.buffer().capacity(), 16u * kPiece);  // never the whole escaped text
        sink.finish();
        EXPECT_TRUE(sink.ok());
      }
      std::string got(want.size() + 1, '\0');
      std::rewind(tmp);
      got.resize(std::fread(got.data(), 1, got.size(), tmp));
      std::fclose(tmp);
      ASSERT_EQ(got.size(), want.size());
      // Compared as a bool, so that a mismatch does not print megabytes of text.
      EXPECT_TRUE(got == want);
    }
  }
}

TEST(OutputSink, ReportsWriteFailures) {
  // On Linux a write to this device fails with ENOSPC, as on a full disk.
  std::FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  OutputSink sink(fileno(full));
  // Filled directly, so the data waits in the buffer until finish() tries to write it.
  sink.buffer() = "data";
  sink.finish();
  EXPECT_FALSE(sink.ok());
  EXPECT_EQ(sink.error(), ENOSPC);
  std::fclose(full);
}

TEST(CBORWriter, KeepsKindsAndSortsEncodedKeys) {
  // Floats take the shortest form that loses nothing: 1.5 fits single precision (fa), 0.1 needs a
  // double (fb). A negative integer n is stored as -1 - n, so the lowest int64 becomes 3b with
  // 7fffffffffffffff. A time is tag 0 (c0) around its text, here 20 bytes long (74).
  const std::pair<Value, std::string_view> cases[] = {
      {Value(), "f6"},
      {false, "f4"},
      {Value(0), "00"},
      {Value(-1), "20"},
      {Value(std::int64_t{-9223372036854775807 - 1}), "3b7fffffffffffffff"},
      {Value(std::uint64_t{18446744073709551615u}), "1bffffffffffffffff"},
      {1.5, "fa3fc00000"},
      {0.1, "fb3fb999999999999a"},
      {"é", "62c3a9"},
      {"\xff", "63efbfbd"},
      {B("\x01\x02"), "420102"},
      {L({1, L({})}), "820180"},
      {timeValue(1577880000, 0, 0, "UTC"), "c074323032302d30312d30315431323a30303a30305a"},
      // "b" encodes shorter than "aa", so it sorts first.
      {M({{"aa", 1}, {"b", 2}}), "a2616202626161 01"},
      // AnyMap keys keep their kinds: 1 (0x01) < -1 (0x20) < "a" (0x61).
      {A({{Value("a"), 1}, {Value(-1), 2}, {Value(1), 3}}), "a3010320026161 01"},
  };
  for (const auto& [v, want] : cases) {
    std::string expected(want);
    std::erase(expected, ' ');
    EXPECT_EQ(cbor(v, KeyOrder::Sorted), expected);
  }
}

TEST(CBORWriter, OutputDecodesWithLibcbor) {
  Value v = M({{"list", L({1, -2, 2.5, "x", B("yz")})}, {"nested", M({{"k", Value()}})}});
  OutputSink sink(-1);
  WriteCBOR(sink, v);
  cbor_load_result result;
  cbor_item_t* item = cbor_load(reinterpret_cast<const unsigned char*>(sink.text().data()),
                                sink.text().size(), &result);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(result.error.code, CBOR_ERR_NONE);
  // The decoder stops after one item, so this shows that no stray bytes follow the map.
  EXPECT_EQ(result.read, sink.text().size());
  EXPECT_TRUE(cbor_isa_map(item));
  EXPECT_EQ(cbor_map_size(item), 2u);
  cbor_decref(&item);
}

TEST(YAMLWriter, BlockStyleWithTypeSafeQuoting) {
  // Texts that would read as another type or as syntax must be quoted, and "plain" must not be.
  // The same holds for keys: the integer 1 is bare while the text "2" is quoted.
  Value v = M({{"name", "Alice"},
               {"flags", L({"true", "null", "12", "yes", "-x", "", "plain"})},
               {"n", Value()},
               {"b", false},
               {"f", 1.5},
               {"i", -3},
               {"nan", std::numeric_limits<double>::quiet_NaN()},
               {"t", timeValue(1577880000, 0, 0, "UTC")},
               {"bin", B("hello")},
               {"any", A({{Value(1), "one"}, {Value("2"), "two"}})},
               {"empty", M({})}});
  const std::string out = yaml(v, KeyOrder::Sorted);
  EXPECT_EQ(out,
            "any:\n"
            "  1: one\n"
            "  \"2\": two\n"
            "b: false\n"
            "bin: !!binary \"aGVsbG8=\"\n"
            "empty: {}\n"
            "f: 1.5\n"
            "flags:\n"
            "  - \"true\"\n"
            "  - \"null\"\n"
            "  - \"12\"\n"
            "  - \"yes\"\n"
            "  - \"-x\"\n"
            "  - \"\"\n"
            "  - plain\n"
            "i: -3\n"
            "\"n\": null\n"  // a 1.1 reader takes a bare n for false
            "name: Alice\n"
            "nan: .nan\n"
            "t: 2020-01-01T12:00:00Z");
  // Whatever is written reads back with the same scalar types.
  const YAML::Node back = YAML::Load(out);
  EXPECT_EQ(back["flags"][0].as<std::string>(), "true");
  EXPECT_EQ(back["i"].as<int>(), -3);
}

TEST(YAMLWriter, EscapesCharactersYAMLMayNotHoldRaw) {
  // Some literals are split because a hex escape takes in every hex digit after it: "\x85d" would
  // be read as one escape.
  const std::string out =
      yaml(L({"x\x7f"
              "y",
              "c\xc2\x85"
              "d",
              "p\xe2\x80\xa8q", "n\xef\xbf\xbeo", "a\rb", "caf\xc3\xa9"}));
  EXPECT_EQ(out,
            "- \"x\\x7Fy\"\n"
            "- \"c\\x85d\"\n"
            "- \"p\\Lq\"\n"
            "- \"n\\uFFFEo\"\n"  // the non-character is kept
            "- \"a\\rb\"\n"
            "- caf\xc3\xa9");  // ordinary non-ASCII text stays as it is
}

// Keys whose written form passes the 1024 characters a key may take on its value's line: plain,
// and short texts that escaping makes that long. Each reads back under its own text.
TEST(YAMLWriter, LongKeysReadBack) {
  // An escaped \x01 takes four characters, so 300 of them come to 1200, past the limit. 120 of
  // \x7F come to 480, so escaped keys below the limit are tried too.
  const std::string keys[] = {std::string(1100, 'k'), std::string(300, '\x01'),
                              std::string(120, '\x7f'), "short\x01"};
  for (const std::string& key : keys) {
    const std::string out = yaml(M({{key, 1}, {"b", 2}}));
    YAML::Node back;
    ASSERT_NO_THROW(back = YAML::Load(out)) << out;
    EXPECT_EQ(back[key].as<int>(), 1) << out;
    // The entry after the long key must survive as a key of its own.
    EXPECT_EQ(back["b"].as<int>(), 2) << out;
  }
}

TEST(NestsWithin, CountsContainerLevels) {
  // Only containers count: a scalar needs no level, an empty list already needs one, and a list in
  // a map in a list needs three.
  EXPECT_TRUE(NestsWithin(Value(1), 0));
  EXPECT_FALSE(NestsWithin(L({}), 0));
  EXPECT_TRUE(NestsWithin(L({M({{"a", L({})}})}), 3));
  EXPECT_FALSE(NestsWithin(L({M({{"a", L({})}})}), 2));
  // A list that holds itself has no deepest level, so the check must give up at the limit instead
  // of following it forever.
  Value self = L({});
  self.asList().push_back(self);
  EXPECT_FALSE(NestsWithin(self, kMaxNestingDepth));
  // Takes the list out of itself, so that the cycle does not outlive the test.
  self.asList().clear();
}

}  // namespace
}  // namespace tavlo
