// The YAML test suite: every case with an expected JSON reads as those documents, every
// case marked `error` is refused, and the positioned reading takes the same cases alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tavlo/formats/internal/yaml_nodes.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/testing/json_test_value.hpp"
#include "tavlo/yaml_reader.hpp"
#include "value/print.hpp"

namespace tavlo {
namespace {

namespace fs = std::filesystem;

fs::path suiteDir() { return fs::path(TAVLO_TESTDATA_DIR) / "yaml"; }

// The cases: folders (relative to the suite) holding in.yaml and either in.json or error.
std::vector<std::string> cases() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(suiteDir(), ec)) {
    if (entry.path().filename() != "in.yaml") continue;
    const fs::path dir = entry.path().parent_path();
    if (!fs::exists(dir / "in.json") && !fs::exists(dir / "error")) continue;
    names.push_back(fs::relative(dir, suiteDir()).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The JSON documents of in.json, which follow one another separated by blanks.
std::vector<std::string> jsonDocuments(std::string_view text) {
  std::vector<std::string> docs;
  std::size_t i = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
  while (true) {
    while (i < text.size() && blank(text[i])) ++i;
    if (i >= text.size()) return docs;
    const std::size_t start = i;
    int depth = 0;
    bool inString = false;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (inString) {
        if (c == '\\')
          ++i;
        else if (c == '"')
          inString = false;
        if (!inString && depth == 0) {
          ++i;
          break;
        }
        continue;
      }
      if (c == '"')
        inString = true;
      else if (c == '{' || c == '[')
        ++depth;
      else if (c == '}' || c == ']') {
        if (--depth == 0) {
          ++i;
          break;
        }
      } else if (depth == 0 && blank(c)) {
        break;
      }
    }
    docs.emplace_back(text.substr(start, i - start));
  }
}

// `!!binary` reads as bytes, which JSON writes as Base64 on one line; the suite keeps the
// scalar's text, line breaks and all. Such cases compare with the breaks taken out.
const char* const kBinaryCases[] = {"565N"};

Value withoutLineBreaks(const Value& v) {
  if (v.isString()) {
    std::string s(v.asString());
    std::erase(s, '\n');
    return Value(s);
  }
  if (v.isMap()) {
    Value out = Value::NewMap();
    for (const auto& [k, item] : v.asMap().entries()) out.asMap().set(k, withoutLineBreaks(item));
    return out;
  }
  return v;
}

class YAMLSuite : public ::testing::TestWithParam<std::string> {};

TEST_P(YAMLSuite, ReadsAsTheExpectedJSONOrIsRefused) {
  const fs::path dir = suiteDir() / GetParam();
  const std::string yaml = readFile(dir / "in.yaml");
  std::vector<Value> got;
  const ReadError error = ReadYAMLStream(yaml, [&](YAMLStreamDocument&& d) {
    got.push_back(std::move(d.value));
    return true;
  });
  const YAMLNodesResult nodes = ReadYAMLNodes(yaml);
  EXPECT_EQ(bool(nodes.error), bool(error)) << nodes.error.message << " / " << error.message;
  if (fs::exists(dir / "error")) {
    EXPECT_TRUE(error) << readFile(dir / "===") << "is accepted:\n" << yaml;
    return;
  }
  ASSERT_FALSE(error) << readFile(dir / "===") << error.picture << "\n" << yaml;
  EXPECT_EQ(nodes.documents.size(), got.size());
  const std::vector<std::string> want = jsonDocuments(readFile(dir / "in.json"));
  ASSERT_EQ(got.size(), want.size()) << readFile(dir / "===") << yaml;
  for (std::size_t i = 0; i < want.size(); ++i) {
    std::optional<Value> expected = testing::DecodeJSON(want[i]);
    ASSERT_TRUE(expected) << want[i];
    if (std::find(std::begin(kBinaryCases), std::end(kBinaryCases), GetParam()) !=
        std::end(kBinaryCases))
      expected = withoutLineBreaks(*expected);
    // Compared as JSON: times and bytes are texts there.
    const auto json = ToJSON(got[i], JSONLayout::Compact);
    ASSERT_TRUE(json.has_value());
    const std::optional<Value> back = testing::DecodeJSON(*json);
    ASSERT_TRUE(back) << *json;
    EXPECT_TRUE(SameValue(*back, *expected)) << readFile(dir / "===") << "document " << i
                                             << ": got " << *json << ", want " << want[i] << "\n"
                                             << yaml;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, YAMLSuite, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace tavlo
