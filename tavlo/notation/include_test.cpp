// File includes (`@name` with file input enabled) and the JSON and CBOR decoders behind them.
#include "tavlo/notation/internal/include.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tavlo/document.hpp"
#include "tavlo/testing/describe_for_test.hpp"
#include "value/limits.hpp"

namespace tavlo {
namespace {

using namespace tavlo::testing;

namespace fs = std::filesystem;

// A fresh directory of files for one test.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/tavlo-include-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  // Runs even when an ASSERT ended the test early, so no files are left behind.
  void TearDown() override { fs::remove_all(dir_); }

  // Binary mode and the explicit size keep NUL bytes and line ends as given. The stream is a
  // temporary that closes at the end of its statement, so the file is complete before its path is
  // returned.
  std::string write(const std::string& name, std::string_view content) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary).write(content.data(), std::streamsize(content.size()));
    return path;
  }

  fs::path dir_;
};

ParseOptions fileInput(bool stringKeys = false) {
  ParseOptions o;
  o.EnableFileInput = true;
  // Lets the cases write `x: ...` without braces around it.
  o.EnableObjectDetection = true;
  o.ForceStringKeys = stringKeys;
  return o;
}

TEST_F(Files, DecodesByFileName) {
  const std::string json = write("obj.json", R"({"a": "b", "n": 1, "l": [true, null, 2.5]})");
  // The literal is split because a hex escape takes every hex digit that follows: `\x61a` would be
  // read as one escape.
  const std::string cbor = write("obj.cbor",
                                 "\xA2\x61"
                                 "a\x61"
                                 "b\x01\x82\x01\x02");
  const std::string text = write("text.txt", "hello\n");
  const std::string number = write("number.txt", "123");
  // The length is given because the text ends in a NUL byte, which a plain literal conversion
  // would drop.
  const std::string binary = write("bin.dat", std::string_view("\xff\xfe\x00", 3));
  // The extension is matched by case, so this file is not decoded and its content comes back as
  // the string "{}".
  const std::string upper = write("obj.JSON", "{}");
  const struct {
    std::string text;
    bool stringKeys;
    // Describe marks kinds by suffix: `1f` is a Float, `1u` a Uint. This shows that JSON numbers
    // all become Float while CBOR keeps integers. Text files give strings without coercion, so
    // `123` stays a string, and content that is not UTF-8 gives bytes.
    std::string want;
  } cases[] = {
      {"x: @" + json, false, R"({x: {a: "b", l: [true, null, 2.5f], n: 1f}})"},
      {"x: @" + cbor, false, R"({x: any{1u: [1u, 2u], "a": "b"}})"},
      {"x: @" + cbor, true, R"({x: {1: [1u, 2u], a: "b"}})"},
      {"x: @" + text, false, R"({x: "hello\n"})"},
      {"x: @" + number, false, R"({x: "123"})"},
      {"x: @" + binary, false, R"({x: b"FFFE00"})"},
      {"x: @" + upper, false, R"({x: "{}"})"},
      {"x[]: @" + text + " // a comment", false, R"({x: ["hello\n"]})"},
      {"[@" + number + ", @" + number + "]", false, R"(["123", "123"])"},
  };
  for (const auto& c : cases) {
    auto [value, err] = Unmarshal(c.text, fileInput(c.stringKeys));
    ASSERT_FALSE(err) << c.text << ": " << err.Pretty();
    EXPECT_EQ(Describe(value), c.want) << c.text;
  }

  // Without file input the text stays a string.
  ParseOptions plain;
  // File input is left unset here, which shows that it is off by default.
  plain.EnableObjectDetection = true;
  auto [value, err] = Unmarshal("x: @" + text, plain);
  ASSERT_FALSE(err);
  EXPECT_EQ(Describe(value), "{x: \"@" + text + "\"}");
}

TEST_F(Files, ReportsFailuresAtTheValue) {
  const std::string badJSON = write("bad.json", "{nope");
  const std::string badCBOR = write("bad.cbor", "not-cbor");
  const std::string missing = (dir_ / "missing.txt").string();
  const std::string fifo = (dir_ / "fifo").string();
  // Nobody opens the other end, so a blocking open would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Sparse: the size alone is over the bound, no bytes need to be written.
  const std::string tooLarge = write("large.json", "");
  // One byte over the limit of 268435456. ReadWholeFile compares the size from fstat before it
  // reads, so the row stays fast.
  fs::resize_file(tooLarge, kMaxIncludeBytes + 1);
  const std::string notRegular = ": not a regular file; only regular files can be included";
  const struct {
    std::string file;
    // Only the start of the message is compared, which lets the two decoder rows leave out the
    // decoder's own wording.
    std::string message;
  } cases[] = {
      {missing, "Unable to read file: open " + missing + ": No such file or directory"},
      {dir_.string(), "Unable to read file: read " + dir_.string() + notRegular},
      // Endless or blocking: a device, and a FIFO that nobody writes to.
      {"/dev/zero", "Unable to read file: read /dev/zero" + notRegular},
      {"/dev/null", "Unable to read file: read /dev/null" + notRegular},
      {fifo, "Unable to read file: read " + fifo + notRegular},
      {tooLarge, "Unable to read file: read " + tooLarge + ": larger than 268435456 bytes, " +
                     "the most one include may read"},
      {badJSON, "Unable to unmarshal JSON: "},
      {badCBOR, "Unable to unmarshal CBOR: "},
  };
  for (const auto& c : cases) {
    const std::string text = "{a: @" + c.file + "}";
    auto [value, err] = Unmarshal(text, fileInput());
    ASSERT_TRUE(err) << c.file;
    EXPECT_EQ(err.Message().substr(0, c.message.size()), c.message);
    // The offset is the end of the value, not its start, and the length includes the `@`. For `{a:
    // @/dev/zero}`, 15 bytes long, the offset is 14 and the length 10, which leads back to the `@`
    // at 4.
    EXPECT_EQ(err.Offset(), text.size() - 1) << err.Message();
    EXPECT_EQ(err.Length(), c.file.size() + 1);
  }

  // A name cut short by a NUL byte from an escape must not open the file before the NUL.
  const std::string text = write("text.txt", "hello");
  // The raw literal passes the escape on as six characters, and the notation turns it into the
  // NUL. `text.txt` exists, so a name cut at the NUL would open successfully and the test would
  // catch it.
  auto [value, err] = Unmarshal("{a: @" + text + R"(\u0000.json})", fileInput());
  ASSERT_TRUE(err) << Describe(value);
  // 21 is the length of the expected prefix.
  EXPECT_EQ(err.Message().substr(0, 21), "Unable to read file: ");
}

struct DecodeCase {
  std::string input;
  std::string want;  // Describe() of the value, or the start of the error after "!"
};

std::string decodedOrError(const DecodeResult& r) { return r ? Describe(*r) : "!" + r.error(); }

// Errors are compared by prefix and values in full. A bare "!" therefore accepts any error, which
// suits rows whose message comes from the JSON library.
void expectDecoded(const DecodeCase& c, const DecodeResult& r) {
  const std::string got = decodedOrError(r);
  if (c.want.starts_with("!"))
    EXPECT_EQ(got.substr(0, c.want.size()), c.want);
  else
    EXPECT_EQ(got, c.want);
}

// Reads two digits at a time by position, so spaces must be removed first.
std::string fromHex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

TEST(DecodeJSON, NumbersAreFloatsAndInputIsChecked) {
  // 18446744073709551616 is one too big for 64 bits and `-0` would lose its sign as an integer, so
  // both rely on the second parse with `.0` added. The row with "-0" in quotes shows that strings
  // are left alone in that pass. Of duplicate keys the last wins, and only one byte order mark is
  // skipped, so a second one is an error.
  const DecodeCase cases[] = {
      {R"([1, -2, 18446744073709551615, 18446744073709551616, 1.5e3, -0])",
       "[1f, -2f, 1.8446744073709552e+19f, 1.8446744073709552e+19f, 1500f, -0f]"},
      {R"({"s": "a\"b", "k": 1, "k": 2})", R"({k: 2f, s: "a\"b"})"},
      {R"(["1.0", "12345678901234567890123"])", R"(["1.0", "12345678901234567890123"])"},
      {"-0", "-0f"},
      {"[-0, 0, -0.0, -0e1, 1]", "[-0f, 0f, -0f, -0f, 1f]"},
      {R"({"a": -0, "b": "-0"})", R"({a: -0f, b: "-0"})"},
      {"\xEF\xBB\xBF{\"a\": 1}", "{a: 1f}"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF{}", "!"},
      {"[1e400]", "!"},
      {"{nope", "!"},
      {"[\"\xff\"]", "!"},
      {"[1] [2]", "!"},
      {std::string(2000, '[') + std::string(2000, ']'), "!"},
  };
  for (const auto& c : cases) expectDecoded(c, DecodeJSON(c.input));
}

TEST(DecodeCBOR, KindsTagsAndSimpleValues) {
  // A negative CBOR integer stores n and means -1 - n. 3b7fffffffffffffff is thus exactly the
  // smallest Int, while 3bffffffffffffffff is -2^64 and has to become a Float. Big numbers in tags
  // 2 and 3 follow the same rule: c24101 is small enough for a Uint, c34100 is -1 - 0 = -1, and
  // 2^64 becomes a Float.
  const DecodeCase cases[] = {
      {"1bffffffffffffffff", "18446744073709551615u"},
      {"3bffffffffffffffff", "-1.8446744073709552e+19f"},
      {"3b7fffffffffffffff", "-9223372036854775808"},
      {"c249010000000000000000", "1.8446744073709552e+19f"},
      {"c24101", "1u"},
      {"c34100", "-1"},
      {"f7", "null"},
      {"f0", "16u"},
      {"f820", "32u"},
      {"f8ff", "255u"},
      {"c074323031332d30332d32315432303a30343a30305a", R"(t"2013-03-21T20:04:00Z")"},
      {"c11a514b67b0", R"(t"2013-03-21T20:04:00Z")"},
      {"c1fb41d452d9ec200000", R"(t"2013-03-21T20:04:00.5Z")"},
      {"c13a514b67af", R"(t"1926-10-13T03:56:00Z")"},
      // The first and last seconds RFC 3339 can write, and the ones just outside.
      {"c13b0000000e79747bff", R"(t"0000-01-01T00:00:00Z")"},
      {"c11b0000003afff4417f", R"(t"9999-12-31T23:59:59Z")"},
      {"c13b0000000e79747c00", "!tag 1 time out of range"},
      {"c11b0000003afff44180", "!tag 1 time out of range"},
      {"c1fb42e0000000000000", "!tag 1 time out of range"},
      {"c11b7fffffffffffffff", "!tag 1 time out of range"},
      // One-byte tags 6 to 20 give their content, like their two-byte forms.
      {"c601", "1u"},
      {"d46161", R"("a")"},
      {"d81461 61", R"("a")"},
      {"cd c6 02", "2u"},
      {"5fc64101ff", "!only strings of the same type"},
      {"d74401020304", R"(b"01020304")"},
      {"d82076687474703a2f2f7777772e6578616d706c652e636f6d", R"("http://www.example.com")"},
      {"5f42010243030405ff", R"(b"0102030405")"},
      {"7f657374726561646d696e67ff", R"("streaming")"},
      {"a201020304", "any{1u: 2u, 3u: 4u}"},
      {"a2f5f4f6fb3ff8000000000000", "any{null: 1.5f, true: false}"},
      {"a16161a0", R"(any{"a": any{}})"},
      // Not accepted.
      {"f818", "!simple value 24 in two bytes is not well-formed"},
      {"", "!unexpected end of data"},
      {"83010203ff", "!extra data after the first item"},
      {"ff", "!unexpected break"},
      {"8301", "!unexpected end of data"},
      {"a18001", "!map keys of kind list are not supported"},
      {"c0 01", "!"},
      {"c074323031332d31332d32315432303a30343a30305a", "!tag 0 holds an invalid RFC 3339 time"},
      {"c1f97c00", "!tag 1 time out of range"},
      {"c26161", "!tag 2 needs a byte string"},
      {"5f6161ff", "!only strings of the same type"},
      {"62c328", "!text string is not valid UTF-8"},
      {"1c", "!malformed item"},
      {"9bffffffffffffffff", "!unexpected end of data"},
  };
  for (const auto& c : cases) {
    std::string hex = c.input;
    // Some rows use spaces to set the tags apart; the trace below still shows the row as written.
    std::erase(hex, ' ');
    SCOPED_TRACE(c.input);
    expectDecoded(c, DecodeCBOR(fromHex(hex)));
  }

  // Nesting is bounded without recursion.
  const DecodeResult deep = DecodeCBOR(std::string(100000, '\x81') + "\x01");
  // Must stop the test on failure, because the error may only be read when there is no value.
  ASSERT_FALSE(deep.has_value());
  EXPECT_NE(deep.error().find("the data nests deeper than 1000 levels"), std::string::npos)
      << deep.error();
}

// Does a decoded value match the JSON rendering of the expected one? Numbers compare by value
// (JSON has no integer kinds), objects match maps with text keys of either map kind.
bool matchesJSON(const Value& got, const Value& want) {
  switch (want.kind()) {
    case Kind::Float: {
      double g;
      if (got.isFloat()) {
        g = got.asFloat();
        // The comparison at the end treats 0.0 and -0.0 as equal, so the sign is checked
        // separately. Integers have no negative zero and need no such check.
        if (std::signbit(g) != std::signbit(want.asFloat())) return false;
      } else if (got.isInt()) {
        g = double(got.asInt());
      } else if (got.isUint()) {
        // Rounds as DecodeJSON does for the expected side, so the largest Uint equals its JSON
        // rendering although a double cannot hold it exactly.
        g = double(got.asUint());
      } else {
        return false;
      }
      return g == want.asFloat();
    }
    case Kind::List: {
      // The size check comes first because the loop indexes both lists by the same position.
      if (!got.isList() || got.asList().size() != want.asList().size()) return false;
      for (std::size_t i = 0; i < got.asList().size(); ++i)
        if (!matchesJSON(got.asList()[i], want.asList()[i])) return false;
      return true;
    }
    case Kind::Map: {
      // Equal sizes, together with finding each expected key, prove that the decoded map has no
      // extra keys.
      if (!got.isAnyMap() || got.asAnyMap().size() != want.asMap().size()) return false;
      for (const auto& [key, item] : want.asMap().entries()) {
        const Value* mine = got.asAnyMap().find(Value(key));
        if (!mine || !matchesJSON(*mine, item)) return false;
      }
      return true;
    }
    default:
      // Leaves null, booleans and strings, which need the same kind on both sides.
      return SameValue(got, want);
  }
}

TEST_F(Files, CborAppendixExamplesThroughIncludes) {
  // The build has to define TAVLO_TESTDATA_DIR as a string literal, or this does not compile.
  const std::string path = std::string(TAVLO_TESTDATA_DIR) + "/cbor/appendix_a.json";
  const FileResult file = ReadWholeFile(path);
  ASSERT_TRUE(file) << file.error();
  const DecodeResult examples = DecodeJSON(*file);
  ASSERT_TRUE(examples) << examples.error();
  ASSERT_TRUE(examples->isList());
  std::size_t checked = 0;
  for (const Value& example : examples->asList()) {
    const Map& fields = example.asMap();
    const Value* decoded = fields.find("decoded");
    // Skips examples without a `decoded` field. An example whose `decoded` is JSON null is still
    // checked, since find then returns a pointer to a null value.
    if (!decoded) continue;
    const std::string hex(fields.find("hex")->asString());
    // The `.cbor` ending selects the decoder, and the running number gives each example its own
    // file.
    const std::string name = write("example-" + std::to_string(checked) + ".cbor", fromHex(hex));
    ParseOptions o;
    o.EnableFileInput = true;
    // The include is the whole input here, so no object detection is needed. Keys are not forced
    // to strings either, which is why matchesJSON looks maps up by Value.
    auto [value, err] = Unmarshal("@" + name, o);
    ASSERT_FALSE(err) << hex << ": " << err.Message();
    EXPECT_TRUE(matchesJSON(value, *decoded)) << hex << " gave " << Describe(value);
    ++checked;
  }
  // Without this the test would pass with nothing compared if the list were empty or the field had
  // another name.
  EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace tavlo
