// Edits spliced into real-shaped JSON files: the diff against the file holds only the lines
// the edit changes, and the text read back is what the tree route gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavlo/document.hpp"
#include "tavlo/json_edit.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/json_writer.hpp"

namespace tavlo::detail {
namespace {

// Each piece keeps its own `\n`, and any `\r` before it, so joining the pieces gives the text back
// and a changed line end counts as a changed line. "a\nb" gives "a\n" and "b"; empty text gives no
// lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t lf = text.find('\n', from);
    const std::size_t to = lf == std::string::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(from, to - from));
    from = to;
  }
  return lines;
}

// The lines removed ("-...") and added ("+...") from `a` to `b`, by the longest common
// subsequence of lines, line ends included.
std::vector<std::string> lineDiff(const std::string& a, const std::string& b) {
  const std::vector<std::string> x = linesOf(a), y = linesOf(b);
  // common[i][j] is the length of the longest common subsequence of x from i on and y from j on.
  // The extra row and column stay 0 for a side that has run out. The loops run backwards because a
  // cell reads its neighbours at i + 1 and j + 1.
  std::vector<std::vector<int>> common(x.size() + 1, std::vector<int>(y.size() + 1, 0));
  for (std::size_t i = x.size(); i-- > 0;)
    for (std::size_t j = y.size(); j-- > 0;)
      common[i][j] =
          x[i] == y[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
  std::vector<std::string> out;
  std::size_t i = 0, j = 0;
  while (i < x.size() || j < y.size()) {
    if (i < x.size() && j < y.size() && x[i] == y[j]) {
      ++i;
      ++j;
    } else if (j < y.size() && (i == x.size() || common[i][j + 1] > common[i + 1][j])) {
      out.push_back("+" + y[j++]);
    } else {
      // A tie lands here, so a changed line is listed as removed before it is listed as added, and
      // the expected diffs below are written in that order. If y has run out, the loop condition
      // guarantees that x still has a line to take.
      out.push_back("-" + x[i++]);
    }
  }
  return out;
}

// Mixes block and one-line containers. The last one, `files`, is on one line, which is what the
// "nested creation" row depends on.
const char* const kPackage =
    "{\n"
    "  \"name\": \"demo\",\n"
    "  \"version\": \"1.0.0\",\n"
    "  \"scripts\": {\n"
    "    \"test\": \"jest\"\n"
    "  },\n"
    "  \"dependencies\": {\"left-pad\": \"^1.3.0\"},\n"
    "  \"files\": [\"lib\", \"bin\"]\n"
    "}\n";

const char* const kFourSpaces =
    "{\n"
    "    \"ratio\": 1.50,\n"
    "    \"big\": 1e3,\n"
    "    \"name\": \"caf\\u00e9\",\n"
    "    \"servers\": [\n"
    "        {\"host\": \"a\", \"port\": 80},\n"
    "        {\"host\": \"b\", \"port\": 81}\n"
    "    ]\n"
    "}";

const char* const kTabs =
    "{\n\t\"a\": {\n\t\t\"b\": [\n\t\t\t1,\n\t\t\t2\n\t\t]\n\t},\n\t\"c\": true\n}\n";

// Added lines have to end in `\r\n` too: the diff compares both bytes.
const char* const kCRLF = "{\r\n  \"a\": 1,\r\n  \"list\": [\r\n    \"x\"\r\n  ]\r\n}\r\n";

// Has both comment styles, and a trailing comma in each object, after `outDir` and after
// `include`; the one after `include` has a comment between it and the closing brace.
const char* const kTSConfig =
    "{\n"
    "  // compiler settings\n"
    "  \"compilerOptions\": {\n"
    "    \"target\": \"es2020\", /* the oldest runtime */\n"
    "    \"strict\": true, // keep on\n"
    "    \"outDir\": \"dist\",\n"
    "  },\n"
    "  \"include\": [\"src\"], // sources\n"
    "}\n";

// Without a line end the whole text is a single line, so any edit shows as one line removed and
// one added.
const char* const kOneLine = "{\"a\":1,\"b\":[1,2],\"c\":{\"d\":null}}";

struct Edit {
  const char* name;
  const char* file;
  // The patch to apply. It may hold several operations, and their order matters: `a: undefined, a:
  // 2` drops the key and then adds it at the end.
  const char* text;
  // What lineDiff must return, in its exact order. An empty list means the spliced text equals the
  // file byte for byte.
  std::vector<std::string> diff;
};

TEST(SpliceJSON, RealShapedFilesChangeOnlyTheLinesEdited) {
  // Neighbouring lines appear where a comma has to move. Deleting `files`, the last key, takes the
  // comma off the `dependencies` line, so that line is both removed and added. Deleting `version`
  // from the middle removes its own line and nothing else.
  const Edit edits[] = {
      {"set",
       kPackage,
       "version: 1.0.1",
       {"-  \"version\": \"1.0.0\",\n", "+  \"version\": \"1.0.1\",\n"}},
      {"add a key to a block",
       kPackage,
       "scripts.lint: eslint",
       {"-    \"test\": \"jest\"\n", "+    \"test\": \"jest\",\n", "+    \"lint\": \"eslint\"\n"}},
      {"add a key to an inline object",
       kPackage,
       "dependencies.chalk: \"^5\"",
       {"-  \"dependencies\": {\"left-pad\": \"^1.3.0\"},\n",
        "+  \"dependencies\": {\"left-pad\": \"^1.3.0\", \"chalk\": \"^5\"},\n"}},
      {"append to an inline list",
       kPackage,
       "files[]: docs",
       {"-  \"files\": [\"lib\", \"bin\"]\n", "+  \"files\": [\"lib\", \"bin\", \"docs\"]\n"}},
      {"insert",
       kPackage,
       "files[^0]: src",
       {"-  \"files\": [\"lib\", \"bin\"]\n", "+  \"files\": [\"src\", \"lib\", \"bin\"]\n"}},
      {"delete the last key",
       kPackage,
       "files: undefined",
       {"-  \"dependencies\": {\"left-pad\": \"^1.3.0\"},\n", "-  \"files\": [\"lib\", \"bin\"]\n",
        "+  \"dependencies\": {\"left-pad\": \"^1.3.0\"}\n"}},
      {"delete a middle key", kPackage, "version: undefined", {"-  \"version\": \"1.0.0\",\n"}},
      {"swap",
       kPackage,
       "name ^ version",
       {"-  \"name\": \"demo\",\n", "-  \"version\": \"1.0.0\",\n", "+  \"name\": \"1.0.0\",\n",
        "+  \"version\": \"demo\",\n"}},
      // New containers are written as the last one before them is: here on one line.
      {"nested creation",
       kPackage,
       "engines.node: \">=18\"",
       {"-  \"files\": [\"lib\", \"bin\"]\n", "+  \"files\": [\"lib\", \"bin\"],\n",
        "+  \"engines\": {\"node\": \">=18\"}\n"}},
      {"numbers and escapes kept",
       kFourSpaces,
       "servers[1].port: 82",
       {"-        {\"host\": \"b\", \"port\": 81}\n",
        "+        {\"host\": \"b\", \"port\": 82}\n"}},
      {"four spaces for new entries",
       kFourSpaces,
       "extra.deep: [1]",
       {"-    ]\n", "+    ],\n", "+    \"extra\": {\n", "+        \"deep\": [\n",
        "+            1\n", "+        ]\n", "+    }\n"}},
      {"an item of a block list",
       kFourSpaces,
       "servers[]: {host: c}",
       {"-        {\"host\": \"b\", \"port\": 81}\n", "+        {\"host\": \"b\", \"port\": 81},\n",
        "+        {\"host\": \"c\"}\n"}},
      {"delete the first item",
       kFourSpaces,
       "servers[0]: undefined",
       {"-        {\"host\": \"a\", \"port\": 80},\n"}},
      {"tabs", kTabs, "a.b[]: 3", {"-\t\t\t2\n", "+\t\t\t2,\n", "+\t\t\t3\n"}},
      {"tabs, a new map",
       kTabs,
       "d.e: 1",
       {"-\t\"c\": true\n", "+\t\"c\": true,\n", "+\t\"d\": {\n", "+\t\t\"e\": 1\n", "+\t}\n"}},
      {"CRLF",
       kCRLF,
       "list[]: y, b: 2",
       {"-    \"x\"\r\n", "-  ]\r\n", "+    \"x\",\r\n", "+    \"y\"\r\n", "+  ],\r\n",
        "+  \"b\": 2\r\n"}},
      {"one line stays compact",
       kOneLine,
       "b[]: 3, c.e: x",
       {"-{\"a\":1,\"b\":[1,2],\"c\":{\"d\":null}}",
        "+{\"a\":1,\"b\":[1,2,3],\"c\":{\"d\":null,\"e\":\"x\"}}"}},
      {"the only key deleted",
       kOneLine,
       "c.d: undefined",
       {"-{\"a\":1,\"b\":[1,2],\"c\":{\"d\":null}}", "+{\"a\":1,\"b\":[1,2],\"c\":{}}"}},
      {"a key set again goes last",
       kOneLine,
       "a: undefined, a: 2",
       {"-{\"a\":1,\"b\":[1,2],\"c\":{\"d\":null}}", "+{\"b\":[1,2],\"c\":{\"d\":null},\"a\":2}"}},
      {"nothing changes", kFourSpaces, "ratio: 1.5", {}},
      {"comments: set keeps the comment",
       kTSConfig,
       "compilerOptions.target: es2022",
       {"-    \"target\": \"es2020\", /* the oldest runtime */\n",
        "+    \"target\": \"es2022\", /* the oldest runtime */\n"}},
      {"comments: a deleted entry takes its comment",
       kTSConfig,
       "compilerOptions.strict: undefined",
       {"-    \"strict\": true, // keep on\n"}},
      {"comments: the trailing comma stays last",
       kTSConfig,
       "compilerOptions.noEmit: true",
       {"+    \"noEmit\": true,\n"}},
      {"comments: append after a commented item",
       kTSConfig,
       "include[]: test",
       {"-  \"include\": [\"src\"], // sources\n",
        "+  \"include\": [\"src\", \"test\"], // sources\n"}},
      {"comments: the last entry deleted, the trailing comma stays",
       kTSConfig,
       "include: undefined",
       {"-  \"include\": [\"src\"], // sources\n"}},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.name);
    // Blanking keeps the length, so an offset found in the strict text points at the same byte in
    // the original file.
    const BlankedJSONC blanked = BlankJSONC(e.file);
    const std::string_view original = e.file;
    // The flag picks the text: for a file without comments or trailing commas the blanked strings
    // are left empty, and the original is already strict.
    const PaddedText text(blanked.changed ? blanked.strict : original);
    // Unlike the strict text, this one still has its trailing commas, which the splice has to keep
    // in last place when it adds an entry.
    const std::string_view plain = blanked.changed ? blanked.withoutComments : original;
    const JSONReadResult read = JSONReader(JSONReadOptions{}).Read(text);
    ASSERT_TRUE(read.error.picture.empty()) << read.error.picture;
    ParseOptions options;
    options.EnableObjectDetection = true;
    // The patch works on a deep copy so that `read.value` stays the state before the edit; the
    // splice takes both states.
    const UnmarshalResult tree = Unmarshal(e.text, options, DeepCopy(read.value));
    ASSERT_FALSE(tree.error) << tree.error.Pretty();

    const std::optional<std::string> spliced =
        SpliceJSONText(text, original, plain, read.value, tree.value);
    // The result is dereferenced from here on, so an empty one has to stop the test. An ASSERT
    // also skips the rows that follow, while the EXPECTs let them run.
    ASSERT_TRUE(spliced.has_value());
    EXPECT_EQ(lineDiff(e.file, *spliced), e.diff) << *spliced;
    // Comments and trailing commas survive the splice, so the new text is blanked again before the
    // strict reader sees it.
    const BlankedJSONC again = BlankJSONC(*spliced);
    const JSONReadResult back =
        JSONReader(JSONReadOptions{}).Read(PaddedText(again.changed ? again.strict : *spliced));
    ASSERT_TRUE(back.error.picture.empty()) << back.error.picture << "\n" << *spliced;
    // A matching diff shows only that the right lines changed. This checks that the spliced text
    // also means what the patched tree holds, with both written compactly so that layout plays no
    // part.
    EXPECT_EQ(ToJSON(back.value, JSONLayout::Compact), ToJSON(tree.value, JSONLayout::Compact));
  }
}

}  // namespace
}  // namespace tavlo::detail
