// Every accepted JSON document of the conformance suite, piped in, reads as the same value a
// JSON reader gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tavlo/input.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/testing/json_test_value.hpp"
#include "value/print.hpp"

namespace tavlo {
namespace {

// TAVLO_TESTDATA_DIR has to come from the build as a string literal; the test parameters are bare
// file names resolved against this directory.
std::filesystem::path jsonSuiteDir() { return std::filesystem::path(TAVLO_TESTDATA_DIR) / "json"; }

// Collects the file names that become test parameters. Passing an error_code makes a directory
// that cannot be opened yield an empty list instead of an exception while the tests are being
// registered.
std::vector<std::string> acceptedDocuments() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(jsonSuiteDir(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("y_") && name.ends_with(".json")) names.push_back(name);
  }
  // Directory order is unspecified, and the position in this list ends up in each test's name, so
  // sorting keeps the names the same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

// Binary mode keeps the bytes exactly as stored. A file that cannot be opened comes back as an
// empty string, with no error raised here.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class JsonConformance : public ::testing::TestWithParam<std::string> {};

TEST_P(JsonConformance, PipedDocumentMatchesJsonReader) {
  const std::string text = readFile(jsonSuiteDir() / GetParam());
  const std::optional<Value> expected = testing::DecodeJSON(text);
  // Must stop the test here, since the loop below dereferences the optional.
  ASSERT_TRUE(expected) << "the reference reader rejects " << GetParam();
  // Detection may not change how a JSON text reads, so both settings are held to the one expected
  // value.
  for (bool detect : {false, true}) {
    ParseOptions options;
    options.EnableObjectDetection = detect;
    auto [value, structured, err] = ParsePipedText(text, options);
    ASSERT_FALSE(err) << "object detection " << detect << ": " << err.message() << "\n"
                      << err.notation().Pretty();
    EXPECT_TRUE(structured);
    EXPECT_TRUE(SameValue(value, *expected)) << "object detection " << detect << ": got "
                                             << ToString(value) << ", want " << ToString(*expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Accepted, JsonConformance, ::testing::ValuesIn(acceptedDocuments()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // Drops the two bytes of "y_" and the five of ".json":
                           // "y_array_empty.json" has 18 bytes, so 11 are kept from offset 2,
                           // giving "array_empty". The filter in acceptedDocuments guarantees at
                           // least 7 bytes, so the length cannot wrap around.
                           std::string name = info.param.substr(2, info.param.size() - 7);
                           for (char& c : name) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names. The cast matters because isalnum is undefined for negative
                             // char values.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           // The index keeps names unique when different punctuation collapses to
                           // the same underscores.
                           return name + "_" + std::to_string(info.index);
                         });

// Listed by hand because acceptedDocuments picks up only "y_" names.
INSTANTIATE_TEST_SUITE_P(Nesting, JsonConformance,
                         ::testing::Values("i_structure_500_nested_arrays.json"));

// Integers beyond 64 bits: piped, Floats as the strict reader reads them; typed as notation
// text, they stay text.
class JsonBigIntegers : public ::testing::TestWithParam<std::string> {};

TEST_P(JsonBigIntegers, PipedAsFloatsTypedAsText) {
  const std::string text = readFile(jsonSuiteDir() / GetParam());
  // Two references from the same bytes: this one holds the Floats expected of ParsePipedText,
  // asText below the strings expected of Unmarshal.
  const JSONReadResult strict = ReadJSON(text);
  ASSERT_FALSE(strict.error) << strict.error.picture;
  const std::optional<Value> asText = testing::DecodeJSON(text);
  ASSERT_TRUE(asText);
  for (bool detect : {false, true}) {
    SCOPED_TRACE(detect ? "object detection" : "no object detection");
    ParseOptions options;
    options.EnableObjectDetection = detect;
    auto [value, structured, err] = ParsePipedText(text, options);
    ASSERT_FALSE(err) << err.notation().Pretty();
    EXPECT_TRUE(SameValue(value, strict.value))
        << "got " << ToString(value) << ", want " << ToString(strict.value);
    // Same text and options as the piped call, so the entry point alone accounts for the different
    // result.
    const UnmarshalResult typed = Unmarshal(text, options);
    ASSERT_FALSE(typed.error);
    EXPECT_TRUE(SameValue(typed.value, *asText)) << ToString(typed.value);
  }
}

INSTANTIATE_TEST_SUITE_P(Wide, JsonBigIntegers,
                         ::testing::Values("i_number_too_big_neg_int.json",
                                           "i_number_too_big_pos_int.json",
                                           "i_number_very_big_negative_int.json"));

// The suite must be there: an empty directory would pass vacuously.
TEST(JsonConformance, SuiteIsPresent) { EXPECT_FALSE(acceptedDocuments().empty()); }

}  // namespace
}  // namespace tavlo
