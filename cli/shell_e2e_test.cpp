// Runs the built tavlo program on what people do at a shell: literal values from shell
// variables (--set, --set-json), layered documents (--merge), lines per item or leaf, and
// the messages and hints of everyday mistakes.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/run_binary.hpp"

namespace tavlo::cli {
namespace {

using test_support::ProgramRun;
using test_support::RunInput;
using test_support::RunProgram;
using test_support::TempDir;

ProgramRun tavlo(const std::vector<std::string>& args,
                 std::optional<std::string> piped = std::nullopt) {
  RunInput input;
  input.stdinBytes = std::move(piped);
  return RunProgram(TAVLO_BINARY, args, input);
}

struct Case {
  const char* name;
  std::vector<std::string> args;
  std::optional<std::string> piped;
  int exitCode;
  std::string out;          // expected standard output
  std::string errContains;  // a text standard error must contain
};

void runTable(std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = tavlo(c.args, c.piped);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, c.out);
    if (!c.errContains.empty()) {
      EXPECT_NE(run.err.find(c.errContains), std::string::npos) << run.err;
    } else if (c.exitCode == 0) {
      EXPECT_EQ(run.err, "");
    }
  }
}

// The JSON string of `text` (which holds no character JSON escapes other than `"`).
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) out += ch == '"' ? std::string("\\\"") : std::string(1, ch);
  return out + "\"";
}

// Shell values that notation text would read as structure, includes, deletions, comments or
// options come out of --set as the same text.
TEST(SetOption, EveryValueIsTheSameText) {
  const std::string values[] = {"Bob, admin: true",
                                "@/etc/hostname",
                                "undefined",
                                "[x]",
                                "Dr. Who // BBC",
                                "Smith, John",
                                "-x",
                                "--help",
                                "--set",
                                "--",
                                "",
                                "  two  spaces  ",
                                "{a: 1}",
                                "null",
                                "007",
                                "+1",
                                "1e400",
                                "true",
                                "2024-05-01T10:00:00Z",
                                "a \"quoted\" word",
                                "# not a comment",
                                "x: y\nz: w",
                                "naïve ✓"};
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    std::string expected = "{\"name\":" + quoted(value) + "}\n";
    std::size_t at;
    while ((at = expected.find('\n')) < expected.size() - 1) expected.replace(at, 1, "\\n");
    const ProgramRun run = tavlo({"-n", "-c", "--set", "name", value});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, expected);
    // A query on it gives the text back as it is.
    const ProgramRun raw = tavlo({"-n", "-r", "--set", "name", value, "-q", "name"});
    EXPECT_EQ(raw.out, value + "\n");
  }
}

TEST(SetOption, AppliesAfterTextInOrderOnEveryInput) {
  TempDir dir;
  const std::string file = dir.write("in.json", R"({"a": {"b": 1}, "l": [1]})").string();
  const Case cases[] = {
      {"after TEXT, in order",
       {"-n", "-c", "a: 1", "--set", "a", "x", "--set-json", "b", "[1,2]", "--set", "b[0]", "y"},
       std::nullopt,
       0,
       "{\"a\":\"x\",\"b\":[\"y\",2]}\n",
       ""},
      {"piped",
       {"-c", "--set", "a.c", "2"},
       R"({"a": {"b": 1}})",
       0,
       "{\"a\":{\"b\":1,\"c\":\"2\"}}\n",
       ""},
      {"piped, then a query",
       {"--set", "a.b", "v", "-q", "a.b"},
       R"({"a": {"b": 1}})",
       0,
       "\"v\"\n",
       ""},
      {"a file",
       {"-c", "-f", file, "--set-json", "l[]", "{\"k\": null}"},
       std::nullopt,
       0,
       "{\"a\":{\"b\":1},\"l\":[1,{\"k\":null}]}\n",
       ""},
      {"a stream",
       {"--input", "ndjson", "-c", "--set", "n", "x"},
       "{\"n\":1}\n{\"m\":2}\n",
       0,
       "{\"n\":\"x\"}\n{\"m\":2,\"n\":\"x\"}\n",
       ""},
      {"a stream, then a query",
       {"--input", "ndjson", "--set", "n", "x", "-q", "n"},
       "{\"n\":1}\n{\"m\":2}\n",
       0,
       "\"x\"\n\"x\"\n",
       ""},
      {"converted", {"-o", "yaml", "--set", "a", "b: c"}, "{}", 0, "a: \"b: c\"\n", ""},
      {"JSON numbers stay exact",
       {"-n", "-c", "--set-json", "n", "12345678901234567890"},
       std::nullopt,
       0,
       "{\"n\":12345678901234567890}\n",
       ""},
      {"not JSON", {"-n", "--set-json", "a", "{a: 1}"}, std::nullopt, 3, "", "not JSON"},
      {"missing arguments",
       {"-n", "--set", "a"},
       std::nullopt,
       2,
       "",
       "--set needs PATH and VALUE"},
      {"missing JSON", {"-n", "--set-json"}, std::nullopt, 2, "", "--set-json needs PATH and JSON"},
      {"a bad path", {"-n", "--set", "a[", "x"}, std::nullopt, 3, "", "a[ is not a path"},
      {"more than a path",
       {"-n", "--set-json", "a: 1, b", "2"},
       std::nullopt,
       3,
       "",
       "is not a path"},
  };
  runTable(cases);
}

TEST(SetOption, EditsAFileInPlace) {
  TempDir dir;
  const auto path = dir.write("c.json", "{\n  \"db\": {\"host\": \"a\"}\n}\n");
  const ProgramRun run = tavlo({"-i", path.string(), "--set", "db.host", "h, port: 1"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(test_support::ReadFile(path), "{\n  \"db\": {\"host\": \"h, port: 1\"}\n}\n");
}

TEST(MergeOption, MergesMapsDeeplyAndReplacesEverythingElse) {
  TempDir dir;
  const std::string base =
      dir.write("base.json",
                R"({"db": {"host": "a", "port": 1, "tls": {"on": false}}, "l": [1, 2]})")
          .string();
  const std::string site =
      dir.write("site.yaml", "db:\n  port: 2\n  tls:\n    ca: x\nl: [3]\nnew: true\n").string();
  const std::string scalar = dir.write("scalar.json", "7").string();
  const std::string stream = dir.write("s.ndjson", "{}\n").string();
  const Case cases[] = {
      {"maps merge, lists are replaced",
       {"-c", "-f", base, "--merge", site},
       std::nullopt,
       0,
       R"({"db":{"host":"a","port":2,"tls":{"on":false,"ca":"x"}},"l":[3],"new":true})"
       "\n",
       ""},
      {"later files win, then TEXT, then --set",
       {"-c", "-n", "--merge", base, "--merge", site, "db.port: 3", "--set", "db.host", "b"},
       std::nullopt,
       0,
       R"({"db":{"host":"b","port":3,"tls":{"on":false,"ca":"x"}},"l":[3],"new":true})"
       "\n",
       ""},
      {"TEXT applies after the merge",
       {"-c", "-f", base, "--merge", site, "l[]: 4"},
       std::nullopt,
       0,
       R"({"db":{"host":"a","port":2,"tls":{"on":false,"ca":"x"}},"l":[3,4],"new":true})"
       "\n",
       ""},
      {"a scalar replaces", {"-c", "--merge", scalar}, R"({"a": 1})", 0, "7\n", ""},
      {"onto piped notation",
       {"-c", "--merge", site, "-q", "db"},
       "db.user: u",
       0,
       R"({"user":"u","port":2,"tls":{"ca":"x"}})"
       "\n",
       ""},
      {"each document of a stream",
       {"--input", "ndjson", "-c", "--merge", scalar},
       "{}\n[]\n",
       0,
       "7\n7\n",
       ""},
      {"a missing file",
       {"-n", "--merge", dir.path().string() + "/none.json"},
       std::nullopt,
       4,
       "",
       "cannot open"},
      {"a stream file", {"-n", "--merge", stream}, std::nullopt, 3, "", "one document"},
  };
  runTable(cases);
}

// A number in piped data is a number, however wide: a Float beyond the Uint range, an error
// with its position beyond the Float range, on every path piped data takes. Typed TEXT keeps
// the notation's rule, where such a number stays text.
TEST(PipedNumbers, NeverBecomeText) {
  const std::string wide = R"({"balance": 1000000000000000000000})";
  const Case cases[] = {
      {"converted", {"-c"}, wide, 0, "{\"balance\":1e+21}\n", ""},
      {"to YAML", {"-o", "yaml"}, wide, 0, "balance: 1.0e+21\n", ""},
      {"to notation", {"-o", "cli"}, wide, 0, "balance: 1e+21\n", ""},
      {"queried", {"-q", "balance"}, wide, 0, "1e+21\n", ""},
      {"compared", {"--expr", "balance > 5"}, wide, 0, "true\n", ""},
      {"patched", {"-c", "b: 1"}, wide, 0, "{\"balance\":1e+21,\"b\":1}\n", ""},
      {"negative", {"-c"}, R"([-100000000000000000000000])", 0, "[-1e+23]\n", ""},
      {"piped notation", {"-c"}, "n: 1000000000000000000000", 0, "{\"n\":1e+21}\n", ""},
      {"a stream", {"--input", "ndjson", "-c"}, wide + "\n", 0, "{\"balance\":1e+21}\n", ""},
      {"beyond Float",
       {"-c"},
       R"({"x": 1e400})",
       3,
       "",
       "Number out of range: 1e400 at line 1 col 7"},
      {"beyond Float, queried elsewhere",
       {"-q", "y"},
       R"({"x": -1e400, "y": 1})",
       3,
       "",
       "Number out of range: -1e400"},
      {"beyond Float, patched", {"-c", "y: 1"}, R"([1, 2e999])", 3, "", "Number out of range"},
      {"beyond Float, strict", {"--input", "json", "-c"}, R"({"x": 1e400})", 3, "", "line 1"},
      {"TEXT keeps its rule",
       {"-n", "-c", "a: 1000000000000000000000, b: 1e400"},
       std::nullopt,
       0,
       "{\"a\":\"1000000000000000000000\",\"b\":\"1e400\"}\n",
       ""},
      {"TEXT over piped data", {"-c", "b: 1e400"}, "{}", 0, "{\"b\":\"1e400\"}\n", ""},
  };
  runTable(cases);
}

}  // namespace
}  // namespace tavlo::cli
