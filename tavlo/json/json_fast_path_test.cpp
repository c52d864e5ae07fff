// The JSON shortcut of Unmarshal against the general path (Document::Unmarshal): for
// conformance files and generated documents both give the same value or both fail.
#include "tavlo/json/internal/json_fast_path.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <simdjson.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tavlo/document.hpp"
#include "tavlo/json/internal/plain_json.hpp"
#include "tavlo/json/internal/structural_walk.hpp"
#include "tavlo/mapped_file.hpp"
#include "tavlo/padded_text.hpp"
#include "tavlo/testing/describe_for_test.hpp"
#include "tavlo/testing/json_documents.hpp"
#include "value/limits.hpp"

namespace tavlo {
namespace {

using namespace tavlo::testing;

// Every combination of the options that change how JSON reads.
std::vector<ParseOptions> optionSets() {
  std::vector<ParseOptions> out;
  for (unsigned bits = 0; bits < 8; ++bits) {
    ParseOptions o;
    o.EnableObjectDetection = bits & 1;
    o.ForceFloat64Numbers = bits & 2;
    o.ForceStringKeys = bits & 4;
    out.push_back(o);
  }
  return out;
}

std::string describeOptions(const ParseOptions& o) {
  std::string s;
  if (o.EnableObjectDetection) s += " detect";
  if (o.ForceFloat64Numbers) s += " floats";
  if (o.ForceStringKeys) s += " string-keys";
  return s.empty() ? " none" : s;
}

// Whether the shortcut took `text`.
bool expectSameAsGeneralPath(const std::string& text, const ParseOptions& options,
                             const std::string& label) {
  const std::string where = label + " with options" + describeOptions(options);
  Document doc(options);
  const UnmarshalResult general = doc.Unmarshal(text);
  const UnmarshalResult viaFree = Unmarshal(text, options);
  EXPECT_EQ(bool(general.error), bool(viaFree.error)) << where;
  if (general.error && viaFree.error) {
    EXPECT_EQ(general.error.Message(), viaFree.error.Message()) << where;
    EXPECT_EQ(general.error.Offset(), viaFree.error.Offset()) << where;
  } else if (!general.error && !viaFree.error) {
    EXPECT_TRUE(SameValueInOrder(general.value, viaFree.value))
        << where << "\n general: " << Describe(general.value)
        << "\n free:    " << Describe(viaFree.value);
  }

  const std::optional<Value> fast = UnmarshalPlainJSON(text, options);
  if (!fast) return false;
  EXPECT_FALSE(general.error) << where << ": the shortcut took a text the general path rejects: "
                              << general.error.Message();
  if (!general.error) {
    EXPECT_TRUE(SameValueInOrder(general.value, *fast))
        << where << "\n general: " << Describe(general.value) << "\n fast:    " << Describe(*fast);
  }
  // Both builders behind the shortcut, on the heap and in an arena (which only large texts
  // get otherwise), the walk also in chunks small enough to cut the text at every token:
  // each one that takes the text gives the same value.
  const simdjson::padded_string padded(text);
  const PaddedText paddedText(text);
  for (const std::size_t arenaFrom : {std::numeric_limits<std::size_t>::max(), std::size_t{0}}) {
    const std::pair<const char*, std::optional<Value>> builds[] = {
        {"on-demand", detail::BuildPlainJSON(padded, options, arenaFrom)},
        {"walk", detail::BuildWalkedJSON(paddedText, options, arenaFrom)},
        {"walk in 1-byte chunks", detail::BuildWalkedJSON(paddedText, options, arenaFrom, 1)},
        {"walk in 7-byte chunks", detail::BuildWalkedJSON(paddedText, options, arenaFrom, 7)},
    };
    for (const auto& [name, built] : builds) {
      if (!built) continue;
      EXPECT_TRUE(SameValueInOrder(*fast, *built))
          << where << "\n fast: " << Describe(*fast) << "\n " << name
          << (arenaFrom == 0 ? " in arena: " : ": ") << Describe(*built);
    }
  }
  // The shortcut never sees wrapping, so object detection must never wrap a JSON text.
  EXPECT_FALSE(doc.detectedObject()) << where;
  return true;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(JSONFastPath, AgreesWithGeneralPathOnConformanceFiles) {
  const std::filesystem::path dir = std::filesystem::path(TAVLO_TESTDATA_DIR) / "json";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  std::size_t files = 0, taken = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 2 || name[1] != '_' || !name.ends_with(".json")) continue;
    ++files;
    const std::string text = readFile(entry.path());
    for (const ParseOptions& options : optionSets()) {
      const bool took = expectSameAsGeneralPath(text, options, name);
      if (name[0] == 'y' && took) ++taken;
    }
  }
  EXPECT_GT(files, 200u);
  // Most y_ files are plain JSON; the shortcut must actually run on them.
  EXPECT_GT(taken, 8u * 60u);
}

// Documents the shortcut leaves to the general path, and a few it takes.
TEST(JSONFastPath, FallsBackOnWhatItCannotBeSureOf) {
  struct Case {
    const char* text;
    bool floats;
    bool taken;
  };
  const Case cases[] = {
      {R"({"a": {"b": 1}, "a": {"c": 2}})", false, false},  // repeated member merges
      {R"({"a": 1, "\u0061": 2})", false, false},           // repeated after decoding
      {"\xEF\xBB\xBF{\"a\": 1}", false, false},             // byte-order mark
      {R"({".5": 1, "0.5": 2})", false, true},              // quoted names stay text
      {R"({".a": 1, "1": 2, "": 3})", false, true},
      {R"([-0])", true, false},  // -0 is -0.0 only in the text
      {R"([-0.5, 0, "2020-01-01"])", true, true},
      {R"([-0])", false, true},
      {R"([1e400])", false, false},                  // stays the text 1e400
      {R"(["\ud800"])", false, false},               // lone surrogate
      {R"([100000000000000000000])", false, false},  // beyond 64 bits
      {R"([18446744073709551615])", false, true},
      {"a: 1", false, false},
      {"{a: 1}", false, false},
      {"[1, 2,]", false, false},
      // errors the parser finds only while the value is being built
      {"[1 2]", false, false},
      {R"([1.000000000000000000001:{"b": 1}}])", false, false},
      {R"(["b":{"b": 1}}])", false, false},
      {R"({"a": 1,})", false, false},
      {R"({"a" 1})", false, false},
      {R"([1, {"a": [true, nul]}])", false, false},
      {"[1, [2, 3]", false, false},
      {R"({"a": 1} x)", false, false},
      {R"("a" "b")", false, false},
      {"1 2", false, false},
      {"null x", false, false},
      {"100000000000000000000", false, false},
      {"-0", true, false},
      {"18446744073709551615", false, true},
      {" -9223372036854775808 ", false, true},
      {"", false, false},
      {"  true  ", false, true},
      {"\"x\"", false, true},
      {"{}", false, true},
      {"[[], {}]", false, true},
  };
  for (const Case& c : cases) {
    ParseOptions o;
    o.ForceFloat64Numbers = c.floats;
    EXPECT_EQ(UnmarshalPlainJSON(c.text, o).has_value(), c.taken) << c.text;
    for (bool detect : {false, true}) {
      o.EnableObjectDetection = detect;
      expectSameAsGeneralPath(c.text, o, c.text);
    }
  }
}

// A literal (or the start of one) followed by any byte, at the root, in a list and as a
// member value: the shortcut must not read `falsex` as `false`.
TEST(JSONFastPath, LiteralsFollowedByAnyByte) {
  const char* literals[] = {"true", "false", "null", "tru", "fals", "nul", "t", "f", "n"};
  const char* frames[][2] = {{"", ""}, {"[", "]"}, {"{\"k\": ", "}"}, {"[", ", 1]"}};
  for (const char* literal : literals) {
    for (int byte = 0; byte < 256; ++byte) {
      for (const auto& frame : frames) {
        const std::string text =
            std::string(frame[0]) + literal + std::string(1, static_cast<char>(byte)) + frame[1];
        const std::string label = "literal " + std::string(literal) + " + byte " +
                                  std::to_string(byte) + " in " + frame[0] + "…" + frame[1];
        expectSameAsGeneralPath(text, ParseOptions{}, label);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST(JSONFastPath, TracingAndExistingDataTakeTheGeneralPath) {
  ParseOptions o;
  std::vector<std::string> traced;
  o.DebugLogger = [&](std::string_view format, std::span<const Value>) {
    traced.emplace_back(format);
  };
  UnmarshalResult r = Unmarshal(R"({"a": [1]})", o);
  ASSERT_FALSE(r.error);
  EXPECT_EQ(Describe(r.value), "{a: [1]}");
  EXPECT_FALSE(traced.empty());

  Value existing = Value::NewMap();
  existing.asMap().set("keep", Value(true));
  r = Unmarshal(R"({"a": 1})", ParseOptions{}, existing);
  ASSERT_FALSE(r.error);
  EXPECT_EQ(Describe(r.value), "{a: 1, keep: true}");
}

// Nesting around the depth bounds of parsing and of walking paths.
TEST(JSONFastPath, AgreesNearTheNestingLimit) {
  for (std::size_t depth = kMaxNestingDepth - 24; depth <= kMaxNestingDepth + 4; ++depth) {
    for (int shape = 0; shape < 4; ++shape) {
      std::string text;
      for (std::size_t i = 0; i < depth; ++i)
        text += shape == 1 || (shape == 2 && i % 2) ? "{\"k\":" : "[";
      text += shape == 3 ? "[]" : "1";
      for (std::size_t i = depth; i-- > 0;) text += shape == 1 || (shape == 2 && i % 2) ? "}" : "]";
      for (bool detect : {false, true}) {
        ParseOptions o;
        o.EnableObjectDetection = detect;
        expectSameAsGeneralPath(
            text, o, "depth " + std::to_string(depth) + " shape " + std::to_string(shape));
      }
    }
  }
}

TEST(JSONFastPath, AgreesWithGeneralPathOnGeneratedDocuments) {
  std::size_t taken = 0;
  const std::vector<ParseOptions> sets = optionSets();
  for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
    testing::JSONDocuments gen(seed, testing::JSONDocuments::kNotationKeys);
    const std::string text = gen.document();
    if (expectSameAsGeneralPath(text, sets[seed % sets.size()],
                                "seed " + std::to_string(seed) + ": " + text))
      ++taken;
    if (::testing::Test::HasFailure()) break;  // one broken document is enough to read
  }
  EXPECT_GT(taken, 600u);
}

// Containers longer than the builders gather in one piece: arrays and objects of many
// thousand entries, at the root and nested, come out whole and in order.
TEST(JSONFastPath, AgreesOnLongContainers) {
  for (std::size_t n : {std::size_t{8191}, std::size_t{16385}, std::size_t{40000}}) {
    std::string array = "[";
    std::string object = "{";
    for (std::size_t i = 0; i < n; ++i) {
      if (i) array += ',', object += ',';
      array += "{\"id\": " + std::to_string(i) + ", \"note\": \"a text too long for inline " +
               std::to_string(i) + "\"}";
      object += "\"key " + std::to_string(i) + "\": [" + std::to_string(i) + "]";
    }
    array += "]";
    object += "}";
    const ParseOptions options;
    EXPECT_TRUE(expectSameAsGeneralPath(array, options, "array of " + std::to_string(n)));
    EXPECT_TRUE(expectSameAsGeneralPath(object, options, "object of " + std::to_string(n)));
    EXPECT_TRUE(expectSameAsGeneralPath("{\"a\": [" + array + ", " + object + "]}", options,
                                        "both nested, " + std::to_string(n)));
  }
}

// A mapped file the walk builds from in chunks of a few pages, handing each page back once
// it has passed it: the value is the general path's, and the text reads the same afterwards.
TEST(JSONFastPath, WalkOverAMappedFileGivesItsPagesBackAndTheSameValue) {
  std::string text = "[";
  for (std::uint64_t seed = 1; text.size() < (std::size_t{3} << 19); ++seed) {
    testing::JSONDocuments gen(seed, testing::JSONDocuments::kNotationKeys);
    const std::string doc = gen.document();
    if (!detail::BuildWalkedJSON(PaddedText(doc), ParseOptions{})) continue;
    if (text.size() > 1) text += ",\n";
    text += doc;
  }
  text += "]";
  // A file with no name, so that nothing is left behind when an assertion stops the test.
  const int fd = ::memfd_create("tavlo-walk", MFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) &&
                       ::lseek(fd, 0, SEEK_SET) == 0;
  std::optional<MappedFile> mapped =
      written ? MappedFile::Map(fd, PaddedText::kPadding) : std::nullopt;
  ::close(fd);
  ASSERT_TRUE(written);
  ASSERT_TRUE(mapped);
  const PaddedText file = PaddedText::Adopt(std::move(*mapped));
  const UnmarshalResult general = Document().Unmarshal(text);
  ASSERT_FALSE(general.error) << general.error.Message();
  for (std::size_t chunk : {std::size_t{4096}, std::size_t{65536}, detail::kBuildChunkBytes}) {
    const std::optional<Value> walked = detail::BuildWalkedJSON(file, ParseOptions{}, 0, chunk);
    ASSERT_TRUE(walked) << chunk;
    EXPECT_TRUE(SameValueInOrder(general.value, *walked)) << chunk;
    EXPECT_TRUE(file.view() == text) << chunk;
  }
}

}  // namespace
}  // namespace tavlo
