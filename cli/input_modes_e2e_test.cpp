// Runs the built tavlo program on its input modes: strict JSON, streams of JSON lines, YAML,
// input files, no input, and in-place edits with their failure paths.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/run_binary.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/testing/json_documents.hpp"

namespace tavlo::cli {
namespace {

namespace fs = std::filesystem;
using test_support::Case;
using test_support::ProgramRun;
using test_support::RunInput;
using test_support::RunProgram;
using test_support::RunTable;
using test_support::RunTavlo;
using test_support::TempDir;

// Holds the shortcuts for queries and conversions to the strict reader's answers, faults included.
// In the query for `a` over `{"a": 1, "b": [1,]}` the match is complete by column 7, yet the fault
// at column 18 must still give exit 3 and no output. A shortcut that stopped at its first match
// would fail here, and also on the repeated name, where the last `a` wins.
TEST(InputModes, StrictJSON) {
  const Case cases[] = {
      {"a document", {"--input", "json", "-c"}, R"({"a": [1, "x"]})", 0, "{\"a\":[1,\"x\"]}\n"},
      {"patched", {"--input", "json", "-c", "b: 2"}, R"({"a": 1})", 0, "{\"a\":1,\"b\":2}\n"},
      {"queried", {"--input", "json", "-q", "a[1]"}, R"({"a": [1, "x"]})", 0, "\"x\"\n"},
      // Queries are answered while the text is walked, with the strict reader's results.
      {"queried past a fault after the match",
       {"--input", "json", "-q", "a"},
       R"({"a": 1, "b": [1,]})",
       3,
       "",
       "Expected a JSON value but found ']' at line 1 col 18"},
      {"queried with a repeated name",
       {"--input", "json", "-q", "a"},
       R"({"a": 1, "b": 100000000000000000000, "a": 2})",
       0,
       "2\n"},
      {"queried for a number below the double range",
       {"--input", "json", "-q", "b"},
       R"({"a": -0, "b": 1e-400})",
       0,
       "0\n"},
      {"queried for -0 as a Float",
       {"--input", "json", "--force-float", "-q", "a"},
       R"({"a": -0, "b": 1e-400})",
       0,
       "-0\n"},
      // Conversions are written while the text is walked, with the strict reader's values;
      // what the walk leaves to the tree (a repeated name, a byte-order mark) reads the same.
      {"converted with a repeated name",
       {"--input", "json", "-c"},
       R"({"a": 1, "b": [2.50, -0], "a": 3})",
       0,
       "{\"a\":3,\"b\":[2.5,0]}\n"},
      {"converted after a byte-order mark",
       {"--input", "json", "-c"},
       "\xEF\xBB\xBF[1]",
       0,
       "[1]\n"},
      {"converted sorted to YAML",
       {"--input", "json", "-S", "-o", "yaml"},
       R"({"b": "1", "a": {"d": 1e2, "c": true}})",
       0,
       "a:\n  c: true\n  d: 100.0\nb: \"1\"\n"},
      {"converted with every number a Float",
       {"--input", "json", "--force-float", "-c"},
       "[1, -0, 18446744073709551615]",
       0,
       "[1,-0,18446744073709551616]\n"},
      {"converted past a fault",
       {"--input", "json", "-c"},
       R"({"a": [1e400]})",
       3,
       "",
       "Number out of range: 1e400 at line 1 col 8"},
      {"a missing comma is no longer text",
       {"--input", "json", "-c"},
       R"({"a": 1 "b": 2})",
       3,
       "",
       "Expected ',' or '}' but found '\"' at line 1 col 9"},
      {"truncated", {"--input", "json"}, "{\"a\": [1,", 3, "", "found EOF at line 1 col 10"},
      {"notation is not JSON", {"--input", "json"}, "a: 1", 3, "", "at line 1 col 1"},
      {"two documents", {"--input", "json"}, "{}\n{}", 3, "", "at line 2 col 1"},
      {"numbers by the notation's rule, Float beyond 64 bits",
       {"--input", "json", "-o", "cli"},
       "[9223372036854775807, 18446744073709551615, 1e2, 100000000000000000000]",
       0,
       "[9223372036854775807, 18446744073709551615, 100, 1e+20]\n"},
      {"bad TEXT on good JSON", {"--input", "json", "a: \"x"}, "{}", 3, "", "Expected quote"},
      {"no input and TEXT", {"--input", "json", "-n", "-c", "a: 1"}, "{}", 0, "{\"a\":1}\n"},
  };
  RunTable(cases);
}

TEST(InputModes, StreamsOfJSONLines) {
  // The stream mixes what a line splitter has to cope with: an empty line, a line ending in CR LF,
  // a line of blanks, and a last line without a line break. Three documents must come out, so the
  // query for `a` gives 1, 2 and 3.
  const std::string stream = "{\"a\": 1}\n\n{\"a\": 2}\r\n   \n{\"a\": 3}";
  const Case cases[] = {
      {"one result a line", {"--input", "ndjson", "-q", "a"}, stream, 0, "1\n2\n3\n"},
      {"compact JSON by default", {"--input", "jsonl"}, "{\"a\": [1]}\n", 0, "{\"a\":[1]}\n"},
      {"patch and expression on each",
       {"--input", "ndjson", "b: 10", "--expr", "a + b"},
       stream,
       0,
       "11\n12\n13\n"},
      {"another output format",
       {"--input", "ndjson", "-o", "cli"},
       stream,
       0,
       "a: 1\na: 2\na: 3\n"},
      {"YAML results are documents of one stream",
       {"--input", "ndjson", "-o", "yaml"},
       "{\"a\": 1}\n[2]\n",
       0,
       "---\na: 1\n---\n- 2\n"},
      {"a bad line stops the run; results before it stay",
       {"--input", "ndjson", "-q", "a"},
       "{\"a\": 1}\n{\"a\": oops}\n{\"a\": 3}\n",
       3,
       "1\n",
       "at line 2 col 7"},
      {"--keep-going reports, skips and fails at the end",
       {"--input", "ndjson", "--keep-going", "-q", "a"},
       "{\"a\": 1}\nnope\n{\"a\": 3}\n[\n",
       3,
       "1\n3\n",
       "at line 4 col 2"},
      {"-e: a false result",
       {"--input", "ndjson", "-e", "-q", "ok"},
       "{\"ok\": true}\n{\"ok\": false}\n",
       1,
       "true\nfalse\n"},
      {"-e: a missing result",
       {"--input", "ndjson", "-e", "-q", "ok"},
       "{\"ok\": 1}\n{}\n",
       1,
       "1\nnull\n"},
      {"-e: all found", {"--input", "ndjson", "-e", "-q", "ok"}, "{\"ok\": 1}\n", 0, "1\n"},
      {"empty stream", {"--input", "ndjson"}, "", 0, ""},
      {"--keep-going without a stream", {"--keep-going"}, "{}", 2, "", "--keep-going"},
  };
  RunTable(cases);
}

TEST(InputModes, YAML) {
  // A YAML stream differs from JSON lines on failure: one broken document anywhere means that
  // nothing is written, while a JSON lines run keeps the results before the bad line. In the merge
  // case the map's own `y: 3` wins over the merged `y: 2`.
  const Case cases[] = {
      {"a document",
       {"--input", "yaml", "-c"},
       "name: x\ntags: [a, 1, true, ~]\nwhen: 2020-01-01T12:00:00Z\n",
       0,
       "{\"name\":\"x\",\"tags\":[\"a\",1,true,null],\"when\":\"2020-01-01T12:00:00Z\"}\n"},
      {"duplicate key",
       {"--input", "yaml"},
       "a: 1\na: 2\n",
       3,
       "",
       "duplicate key \"a\" at line 2"},
      {"invalid", {"--input", "yaml"}, "a: [1\n", 3, "", "invalid YAML"},
      {"a stream: one result a document",
       {"--input", "yaml", "-c"},
       "a: 1\n---\n- x\n--- plain\n",
       0,
       "{\"a\":1}\n[\"x\"]\n\"plain\"\n"},
      {"a stream: TEXT patches each document",
       {"--input", "yaml", "-c", "n: 0"},
       "a: 1\n---\nb: 2\n",
       0,
       "{\"a\":1,\"n\":0}\n{\"b\":2,\"n\":0}\n"},
      {"a stream: --where keeps some documents",
       {"--input", "yaml", "-c", "--where", "n > 1"},
       "n: 1\n---\nn: 2\n---\nn: 3\n",
       0,
       "{\"n\":2}\n{\"n\":3}\n"},
      {"a stream as YAML",
       {"--input", "yaml", "-o", "yaml"},
       "a: 1\n---\nb: 2\n",
       0,
       "---\na: 1\n---\nb: 2\n"},
      {"a stream that cannot be read writes nothing",
       {"--input", "yaml", "-c"},
       "a: 1\n---\nb: [\n",
       3,
       "",
       "invalid YAML"},
      {"merge keys",
       {"--input", "yaml", "-c", "-q", "u"},
       "b: &b {x: 1, y: 2}\nu: {<<: *b, y: 3}\n",
       0,
       "{\"x\":1,\"y\":3}\n"},
      {"a big text aliased past the bound",
       {"--input", "yaml", "-c", "-q", "b[0]"},
       [] {
         // One text of 1 MiB is aliased 300 times, so the expanded list would take about 300 MiB,
         // past the bound of 256 MiB. The query wants just b[0], which shows that the bound holds
         // for the whole document and not for the part asked for.
         std::string text = "a: &a " + std::string(std::size_t{1} << 20, 'x') + "\nb: [";
         for (int i = 0; i < 300; ++i) text += i ? ", *a" : "*a";
         return text + "]\n";
       }(),
       3,
       "",
       "aliases expand to more than 256 MiB"},
      {"aliases beyond the bound",
       {"--input", "yaml"},
       [] {
         // Each level lists the level below ten times: a0 holds 10 items, a1 stands for 100, and
         // a8 for 1,000,000,000. The text itself is only about 500 bytes, so a limit on the input
         // size could not catch it; the expansion has to be counted.
         std::string laughs = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
         for (int i = 1; i <= 8; ++i) {
           laughs += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
           for (int j = 0; j < 10; ++j) laughs += (j ? ", *a" : "*a") + std::to_string(i - 1);
           laughs += "]\n";
         }
         return laughs;
       }(),
       3,
       "",
       "aliases expand to more than"},
  };
  RunTable(cases);

  // YAML output reads back as the same JSON.
  const std::string json =
      R"({"a":[1,-2,1.5,"x","true","1",null,{"b":"c: d"}],"e":"","f":"- g","h":18446744073709551615})";
  // The values are chosen to go wrong if written plainly: "true" and "1" must come back as
  // strings, "c: d" and "- g" look like a map and a list, and 18446744073709551615 must not turn
  // into a Float. Comparing the final text with the original also checks the key order.
  const ProgramRun yaml = RunTavlo({"-o", "yaml"}, json);
  ASSERT_EQ(yaml.exitCode, 0) << yaml.err;
  const ProgramRun back = RunTavlo({"--input", "yaml", "-c"}, yaml.out);
  EXPECT_EQ(back.exitCode, 0) << back.err;
  EXPECT_EQ(back.out, json + "\n");
}

TEST(InputModes, FilesAndNoInput) {
  TempDir dir;
  const fs::path json = dir.write("config.json", R"({"db": {"host": "h"}})");
  const fs::path bad = dir.write("bad.json", "{\"db\": }");
  const fs::path lines = dir.write("log.jsonl", "{\"n\": 1}\n{\"n\": 2}\n");
  const fs::path yaml = dir.write("c.yml", "db: {host: y}\n");
  const fs::path notation = dir.write("c.conf", "db.host: n");
  // Exit codes separate the kinds of failure: 3 for content that cannot be parsed, 4 for a file
  // that cannot be opened or read, 2 for options that contradict each other. A folder belongs to
  // the second kind, since it is the read that fails, before there is any content to judge.
  const Case cases[] = {
      {"by extension: JSON", {"-q", "db.host", "-f", json}, std::nullopt, 0, "\"h\"\n"},
      {"by extension: lines", {"-q", "n", "-f", lines}, std::nullopt, 0, "1\n2\n"},
      {"by extension: YAML", {"-q", "db.host", "-f", yaml}, std::nullopt, 0, "\"y\"\n"},
      {"other names: notation", {"-q", "db.host", "-f", notation}, std::nullopt, 0, "\"n\"\n"},
      {"--input wins",
       {"--input", "notation", "-c", "-f", json},
       std::nullopt,
       0,
       "{\"db\":{\"host\":\"h\"}}\n"},
      {"- is standard input", {"-c", "-f", "-"}, "a: 1", 0, "{\"a\":1}\n"},
      {"the file, not the pipe", {"-q", "db.host", "-f", json}, "{\"db\": 1}", 0, "\"h\"\n"},
      {"errors name the file",
       {"-f", bad},
       std::nullopt,
       3,
       "",
       bad.string() + ": Expected a JSON value but found '}' at line 1 col 8"},
      {"a missing file", {"-f", dir.path() / "none.json"}, std::nullopt, 4, "", "none.json"},
      {"-n never reads the pipe", {"-n", "-c", "a: 1"}, "{\"b\": 2}", 0, "{\"a\":1}\n"},
      {"-n and nothing else", {"-n"}, "{\"b\": 2}", 0, "null\n"},
      {"-n with -f", {"-n", "-f", json}, std::nullopt, 2, "", "-n"},
      {"a folder cannot be read as JSON",
       {"--input", "json", "-f", dir.path()},
       std::nullopt,
       4,
       "",
       "cannot read"},
      {"nor as a stream",
       {"--input", "ndjson", "-f", dir.path()},
       std::nullopt,
       4,
       "",
       "cannot read"},
  };
  RunTable(cases);

  // An error in TEXT is not the file's.
  for (const fs::path& file : {json, notation}) {
    // The files are good and the TEXT has an unclosed quote, so naming the file would send the
    // user to the wrong place. Both a JSON and a notation file are tried, as the two formats are
    // parsed differently.
    const ProgramRun run = RunTavlo({"-f", file, "a: \"x"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err.find(file.string()), std::string::npos) << run.err;
  }
  // The reverse case: here the file's own notation is broken, by the `x` after the closing brace,
  // and the message must name the file.
  const ProgramRun badNotation = RunTavlo({"-f", dir.write("bad.conf", "{a: 1} x")});
  EXPECT_NE(badNotation.err.find("bad.conf: "), std::string::npos) << badNotation.err;
}

TEST(InputModes, UnwritableStreamOutputExitsWithFour) {
  RunInput input;
  input.stdinBytes = "{\"a\": 1}\n{\"a\": 2}\n";
  // /dev/full opens normally and then fails writes with "no space left", so the run reads and
  // evaluates its input without trouble and meets the error only on output.
  input.stdoutPath = "/dev/full";
  const ProgramRun run = RunProgram(TAVLO_BINARY, {"--input", "ndjson"}, input);
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_NE(run.err.find("cannot write output"), std::string::npos) << run.err;
}

TEST(InPlace, EditsKeepingFormatLayoutModeAndLinks) {
  TempDir dir;
  struct Edit {
    const char* name;
    std::string content;
    std::vector<std::string> args;
    std::string want;
  };
  // The expected bytes show which layout survives. An indented file gets the new member on a line
  // of its own, and a compact file without a final line break still has none. With -c the file is
  // rewritten instead of spliced, so it does end in a line break. The YAML comment stays, and
  // `named` has no extension to tell its format, so it needs --input.
  const Edit edits[] = {
      {"pretty.json", "{\n  \"a\": 1\n}\n", {"b: 2"}, "{\n  \"a\": 1,\n  \"b\": 2\n}\n"},
      {"compact.json", "{\"a\":1}", {"b: 2"}, "{\"a\":1,\"b\":2}"},
      {"made.json", "{\n  \"a\": 1\n}\n", {"-c", "b: 2"}, "{\"a\":1,\"b\":2}\n"},
      {"data.yaml", "a: 1 # one\nl: [x]\n", {"l[]: z"}, "a: 1 # one\nl: [x, z]\n"},
      {"data.cbor", "\xa1\x61\x61\x01", {"b: 2"}, "\xa2\x61\x61\x01\x61\x62\x02"},
      {"named", "{\"a\":1}", {"--input", "json", "b: 2"}, "{\"a\":1,\"b\":2}"},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.name);
    const fs::path file = dir.write(e.name, e.content);
    ::chmod(file.c_str(), 0640);
    std::vector<std::string> args = {"-i", file};
    args.insert(args.end(), e.args.begin(), e.args.end());
    const ProgramRun run = RunTavlo(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(test_support::ReadFile(file), e.want);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The file was set to 0640 before the edit. An edit that replaces the file makes a new one, so
    // its mode has to be carried over; the mask keeps the permission bits and leaves out the file
    // type that st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }

  // Through a link the target changes and the link stays a link.
  const fs::path target = dir.write("target.json", "{\"a\":1}");
  const fs::path link = dir.path() / "link.json";
  // The link's target is relative, so it is resolved from the folder of the link and not from the
  // working directory of the program.
  fs::create_symlink("target.json", link);
  const ProgramRun run = RunTavlo({"-i", link, "a: 2"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Renaming a new file over the given path would replace the link itself by a regular file and
  // leave the target with its old content. This check and the next one catch both halves of that.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(test_support::ReadFile(target), "{\"a\":2}");
}

TEST(InPlace, UsageErrors) {
  // The test creates neither x.json nor x.txt. Exit 2, and not the 4 that a missing file gives,
  // therefore shows that the options are judged before the file is looked for.
  const Case cases[] = {
      {"with -q", {"-i", "x.json", "-q", "a", "b: 1"}, std::nullopt, 2, "", "-i"},
      {"with --expr", {"-i", "x.json", "--expr", "a", "b: 1"}, std::nullopt, 2, "", "-i"},
      {"without TEXT", {"-i", "x.json"}, std::nullopt, 2, "", "-i needs TEXT"},
      {"unknown format", {"-i", "x.txt", "a: 1"}, std::nullopt, 2, "", "--input"},
      {"with -o", {"-i", "x.json", "-o", "yaml", "a: 1"}, std::nullopt, 2, "", "-o"},
  };
  RunTable(cases);
}

// Every failure leaves the original byte for byte and no temporary file behind.
TEST(InPlace, FailuresLeaveTheOriginal) {
  TempDir dir;
  const std::string original = "{\n  \"a\": 1\n}\n";
  struct Failure {
    const char* name;
    std::string content;
    std::vector<std::string> args;
    int exitCode;
    const char* errContains;
  };
  // The failures come from both sides: the file's content is broken in one case for each of JSON,
  // YAML and CBOR, and in `text.json` the file is good but TEXT is not. The original must survive
  // either way.
  const Failure failures[] = {
      {"bad.json", "{\"a\": ", {"b: 1"}, 3, "bad.json: Expected a JSON value but found EOF"},
      {"text.json", original, {"b: \"x"}, 3, "Expected quote"},
      {"bad.yaml", "a: 1\na: 2\n", {"b: 1"}, 3, "duplicate key"},
      {"bad.cbor", "\xff", {"b: 1"}, 3, "CBOR"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    const fs::path file = dir.write(f.name, f.content);
    // The folder is not emptied between cases, so it holds the files of earlier ones too.
    // Comparing the names before and after the run finds a leftover temporary file whatever it is
    // called.
    const std::vector<std::string> before = dir.names();
    std::vector<std::string> args = {"-i", file};
    args.insert(args.end(), f.args.begin(), f.args.end());
    const ProgramRun run = RunTavlo(args);
    EXPECT_EQ(run.exitCode, f.exitCode) << run.err;
    EXPECT_NE(run.err.find(f.errContains), std::string::npos) << run.err;
    EXPECT_EQ(test_support::ReadFile(file), f.content);
    EXPECT_EQ(dir.names(), before);
  }
  // A path that does not exist fails before there is anything to lock or read, and counts as an
  // input/output error, not as bad content.
  const ProgramRun missing = RunTavlo({"-i", dir.path() / "none.json", "a: 1"});
  EXPECT_EQ(missing.exitCode, 4);
}

// A long text from a pipe, moved to a spill file and read from there, gives what the same
// bytes give from a file: results of every route, fallbacks to the general route and error
// pictures alike.
TEST(InputModes, LongPipedTextGivesWhatAFileGives) {
  // Past the size from which a pipe is spilled, in many lines.
  std::string records;
  // Runs until the records alone reach 6 MiB, so the size does not depend on how many digits the
  // ids have. The doubled backslash puts a JSON escape, and not the letter itself, into each
  // record, which makes the readers decode strings as well.
  for (int i = 0; records.size() < (std::size_t(6) << 20); ++i) {
    if (i > 0) records += ",\n";
    records += "{\"id\": " + std::to_string(i) + ", \"name\": \"item-" + std::to_string(i) +
               "\", \"price\": 1.5e3, \"tags\": [\"a\", \"b\\u00e9\"]}";
  }
  const std::string json = "{\"items\": [\n" + records + "\n], \"end\": 1}\n";
  struct Long {
    const char* name;
    std::string piped;
    std::vector<std::string> args;
  };
  // `json` ends in `}` and a line break. The later cases cut those two characters off and add one
  // more member, so the odd part comes after some 6 MiB of ordinary text. A route that gives up
  // there has already gone through nearly everything, and it must still fall back or report the
  // same position as a run from a file.
  const Long cases[] = {
      {"a patch", json, {"-c", "x: 1"}},
      {"a patch, strict JSON", json, {"--input", "json", "-c", "x: 1"}},
      {"no shortcut", json, {"-o", "cli", "-q", "items[-1]"}},
      {"a query", json, {"-q", "items[id > 5]|[-1].name"}},
      {"a conversion", json, {"-o", "yaml"}},
      {"a conversion, strict JSON", json, {"--input", "json", "-c"}},
      {"a repeated name at the end",
       json.substr(0, json.size() - 2) + ", \"end\": 2}\n",
       {"-c", "x: 1"}},
      {"notation at the end",
       json.substr(0, json.size() - 2) + ", more: [a, b]}\n",
       {"-c", "x: 1"}},
      {"broken at the end", json.substr(0, json.size() - 2) + ", \"x\" 1}\n", {"x: 1"}},
      {"broken at the end, strict JSON",
       json.substr(0, json.size() - 2) + ", 1}\n",
       {"--input", "json", "x: 1"}},
      {"invalid UTF-8 at the end", json.substr(0, json.size() - 2) + ", \"\xff\": 1}\n", {"x: 1"}},
  };
  for (const Long& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun piped = RunTavlo(c.args, c.piped);
    const ProgramRun mapped = test_support::RunProgramOnFile(TAVLO_BINARY, c.args, c.piped);
    EXPECT_EQ(piped.exitCode, mapped.exitCode);
    // Compared with == inside EXPECT_TRUE, so that a mismatch prints two sizes and not megabytes
    // of output.
    EXPECT_TRUE(piped.out == mapped.out) << piped.out.size() << " and " << mapped.out.size();
    EXPECT_EQ(piped.err, mapped.err);
  }
}

// A JSON object of about `bytes` bytes of generated members (awkward keys, numbers at the
// edges of their ranges, escapes, nesting), each one a strict JSON document on its own; on
// one line, or with line breaks between the members.
std::string generatedObject(std::uint64_t seed, std::size_t bytes, bool oneLine) {
  testing::JSONDocuments generator(seed, testing::JSONDocuments::kNotationKeys);
  std::string out = oneLine ? "{\"n\": 1, \"docs\": [" : "{\n\"n\": 1,\n\"docs\": [\n";
  std::size_t taken = 0;
  // The second condition makes even a request for 0 bytes take one document, so `docs` is never an
  // empty list.
  while (out.size() < bytes || taken == 0) {
    std::string doc = generator.document();
    // Documents that the strict reader rejects are skipped, since a single one would make the
    // whole object unreadable and the edit would fail for the wrong reason.
    if (!tavlo::ReadJSON(doc).error.picture.empty()) continue;
    // Strict JSON allows no raw line break inside a string, so in an accepted document they stand
    // only between tokens. Turning them into spaces changes the layout and leaves the value alone.
    if (oneLine)
      std::replace_if(
          doc.begin(), doc.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    if (taken++ > 0) out += oneLine ? ", " : ",\n";
    out += doc;
  }
  return out + "]}\n";
}

// An in-place edit writes, byte for byte, what the same edit writes to standard output, in
// every form a file keeps (JSON spliced into its text, or made compact or sorted; YAML,
// CBOR; entry or sorted key order), for generated documents short and many output chunks
// long.
TEST(InPlace, WritesWhatStandardOutputGets) {
  TempDir dir;
  // One patch covers the kinds of change a splice must handle: a scalar replaced near the start, a
  // new member with nested containers, and an item appended to an existing list.
  const std::string patch = "n: 2, added: [1, two, {deep.er: 3.5}], docs[]: last";
  struct Form {
    const char* name;
    const char* extension;
    bool oneLine;
    std::vector<std::string> inPlaceArgs;  // besides the patch
    std::vector<std::string> outputArgs;   // what gives the same output on standard output
  };
  // Each row pairs in-place options with the options that should print the same bytes. They differ
  // where the defaults do: -i keeps a file that was on one line compact even with -S, while
  // standard output has to be told so with -c. Plain edits of JSON and YAML are compared with
  // --keep-layout, which goes through the same edit code.
  const Form forms[] = {
      {"json on one line", ".json", true, {}, {"--keep-layout"}},
      {"json indented", ".json", false, {}, {"--keep-layout"}},
      {"json made compact", ".json", false, {"-c"}, {"-c"}},
      {"json sorted", ".json", false, {"-S"}, {"-S"}},
      {"json on one line sorted", ".json", true, {"-S"}, {"-c", "-S"}},
      {"yaml", ".yaml", false, {}, {"--keep-layout"}},
      {"yaml sorted", ".yaml", false, {"-S"}, {"-o", "yaml", "-S"}},
      {"cbor", ".cbor", false, {}, {"-o", "cbor"}},
      {"cbor sorted", ".cbor", false, {"-S"}, {"-o", "cbor", "-S"}},
  };
  // Size 0 gives a single generated document, 3000 a short file, and 900,000 an output that has to
  // leave in many chunks.
  const std::size_t sizes[] = {0, 3000, 900'000};
  // Each combination of form and size takes the next seed: nine forms by three sizes use the seeds
  // 1 to 27. The trace line above a failure names the form and the size, which is enough to find
  // the seed again.
  std::uint64_t seed = 1;
  for (const Form& form : forms) {
    for (const std::size_t size : sizes) {
      SCOPED_TRACE(std::string(form.name) + ", " + std::to_string(size) + " bytes");
      const std::string json = generatedObject(seed++, size, form.oneLine);
      const fs::path source = dir.write("source.json", json);
      std::string content = json;
      // YAML and CBOR content is made by the program itself from the same JSON; the format name is
      // the extension without its dot, so `.yaml` becomes `yaml`. The assertion on the conversion
      // keeps a failure there from being taken for a failed edit.
      if (std::string(form.extension) != ".json") {
        const std::string format = std::string(form.extension).substr(1);
        const ProgramRun converted = RunTavlo({"-f", source, "-o", format});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        content = converted.out;
      }
      // The printed run and the in-place run get separate copies of the same content, because the
      // second one changes its file.
      const fs::path original = dir.write(std::string("original") + form.extension, content);
      std::vector<std::string> outputArgs = {"-f", original};
      outputArgs.insert(outputArgs.end(), form.outputArgs.begin(), form.outputArgs.end());
      outputArgs.push_back(patch);
      const ProgramRun printed = RunTavlo(outputArgs);
      ASSERT_EQ(printed.exitCode, 0) << printed.err;

      const fs::path edited = dir.write(std::string("edited") + form.extension, content);
      std::vector<std::string> inPlaceArgs = {"-i", edited};
      inPlaceArgs.insert(inPlaceArgs.end(), form.inPlaceArgs.begin(), form.inPlaceArgs.end());
      inPlaceArgs.push_back(patch);
      const ProgramRun run = RunTavlo(inPlaceArgs);
      ASSERT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.out, "");
      EXPECT_TRUE(test_support::ReadFile(edited) == printed.out)
          << "in place " << test_support::ReadFile(edited).size() << " bytes, printed "
          << printed.out.size();
    }
  }
}

// Limits on the new file stop the edit partway through its output: the original stays byte
// for byte and no temporary file is left, whether the limit's signal is ignored (a write
// error) or ends the program.
TEST(InPlace, FileSizeLimitLeavesTheOriginal) {
  TempDir dir;
  // At 600,000 bytes or more the object is well above the limit set below. With blocks of 512
  // bytes, 200 blocks are 102,400 bytes, and with blocks of 1024 they are 204,800, so under either
  // reading the write stops partway.
  const std::string original = generatedObject(7, 600'000, false);
  struct Limit {
    const char* name;
    const char* shell;  // run before the program, in sh
    int exitCode;
    const char* errContains;
  };
  // Going past the limit raises SIGXFSZ. When the signal is ignored, the write itself fails and
  // the program can report it with exit 4; at its default the signal ends the program, which is
  // expected as 128 plus the signal number. `ulimit -c 0` prevents a core file, which could
  // otherwise turn up as an extra file.
  const Limit limits[] = {
      {"signal ignored", "trap '' XFSZ; ulimit -f 200", 4, "File too large"},
      {"signal at its default", "ulimit -c 0; ulimit -f 200", 128 + SIGXFSZ, ""},
  };
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.name);
    const fs::path file = dir.write("data.json", original);
    const std::vector<std::string> before = dir.names();
    // With `sh -c` the first argument after the script becomes $0, here the program, and the rest
    // become "$@". Limits and ignored signals are kept across exec, and since the program takes
    // the shell's place, the exit status seen is its own.
    const std::string script = std::string(l.shell) + "; exec \"$0\" \"$@\"";
    const ProgramRun run =
        RunProgram("/bin/sh", {"-c", script, TAVLO_BINARY, "-i", file, "n: 2"}, RunInput{});
    EXPECT_EQ(run.exitCode, l.exitCode) << run.err;
    EXPECT_NE(run.err.find(l.errContains), std::string::npos) << run.err;
    EXPECT_TRUE(test_support::ReadFile(file) == original);
    EXPECT_EQ(dir.names(), before);
  }
}

// A small filesystem of our own (a size-limited tmpfs), which needs the right to mount.
class MountedDir {
 public:
  // A failed mount, as happens without the needed right, is not an error here: the folder then
  // stays an ordinary one and mounted() tells the test to skip or to do without it. The pattern is
  // a local array because mkdtemp writes the chosen name into it.
  explicit MountedDir(const std::string& options) {
    char pattern[] = "/tmp/tavlo-mount-XXXXXX";
    path_ = ::mkdtemp(pattern);
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~MountedDir() {
    // Unmounting comes first: a folder cannot be removed while a filesystem is mounted on it, and
    // after makeReadOnly the files inside could not be deleted either. They go away with the
    // tmpfs.
    if (mounted_) ::umount(path_.c_str());
    fs::remove_all(path_);
  }
  bool mounted() const { return mounted_; }
  bool makeReadOnly() {
    // A remount changes the flags of the existing mount and keeps its files, so a test can write
    // its file first and then close the folder to changes.
    return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool mounted_ = false;
};

// A directory iterator gives names in no fixed order, so they are sorted to be comparable with an
// expected list.
std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(InPlace, FullFilesystemLeavesTheOriginal) {
  MountedDir small("size=64k");
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  // About 40 KB: the edited copy does not fit beside it.
  const std::string original = "{\"big\": \"" + std::string(40'000, 'x') + "\"}";
  const fs::path file = small.path() / "data.json";
  // The stream is a temporary that closes at the end of this statement, so the bytes are in the
  // file before the program starts.
  std::ofstream(file, std::ios::binary) << original;
  // The original takes 40,011 bytes and the edited copy over 41,000, together more than 81,000 on
  // a filesystem of 65,536. The edit is valid, so space is the only thing that can stop it.
  const ProgramRun run = RunTavlo({"-i", file, "more: " + std::string(1000, 'y')});
  EXPECT_EQ(run.exitCode, 4) << run.err;
  EXPECT_NE(run.err.find("No space left"), std::string::npos) << run.err;
  EXPECT_EQ(test_support::ReadFile(file), original);
  // A partly written copy left behind would keep the small filesystem full, so the original has to
  // be the only name there.
  EXPECT_EQ(namesIn(small.path()), std::vector<std::string>{"data.json"});
}

TEST(InPlace, ReadOnlyFolderLeavesTheOriginal) {
  TempDir plain;
  MountedDir mounted("size=64k");
  fs::path folder;
  // Root and other users need different obstacles, so the folder is chosen by the effective user
  // id. For other users the mount normally fails, which does no harm, as they use the plain
  // folder.
  if (::geteuid() == 0) {
    // Permission bits do not stop root; a read-only mount does.
    if (!mounted.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    folder = mounted.path();
  } else {
    folder = plain.path();
  }
  const std::string original = "{\"a\":1}";
  const fs::path file = folder / "data.json";
  // The file has to be written while the folder still accepts new names, so this comes before the
  // folder is made read-only.
  std::ofstream(file, std::ios::binary) << original;
  if (::geteuid() == 0) {
    ASSERT_TRUE(mounted.makeReadOnly());
  } else {
    ::chmod(folder.c_str(), 0555);
  }
  // The folder is opened again right after the run and before the checks, so that its content can
  // be deleted even when a check fails. On the read-only mount that chmod has no effect and its
  // result is not looked at.
  const ProgramRun run = RunTavlo({"-i", file, "b: 2"});
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(run.exitCode, 4) << run.err;
  // For a user other than root, data.json itself is still writable; just the folder refuses new
  // names. The message shows that the edit stops there and does not fall back to overwriting the
  // file directly.
  EXPECT_NE(run.err.find("cannot create a temporary file"), std::string::npos) << run.err;
  EXPECT_EQ(test_support::ReadFile(file), original);
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"data.json"});
}

}  // namespace
}  // namespace tavlo::cli
