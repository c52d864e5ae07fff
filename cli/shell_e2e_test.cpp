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

using test_support::Case;
using test_support::ProgramRun;
using test_support::RunInput;
using test_support::RunProgram;
using test_support::RunTable;
using test_support::RunTavlo;
using test_support::TempDir;

// The JSON string of `text` (which holds no character JSON escapes other than `"`).
std::string quoted(const std::string& text) {
  std::string out = "\"";
  // Only the double quote is escaped here; a line feed passes through as it is, and the caller has
  // to turn it into its JSON escape.
  for (char ch : text) out += ch == '"' ? std::string("\\\"") : std::string(1, ch);
  return out + "\"";
}

// Shell values that notation text would read as structure, includes, deletions, comments or
// options come out of --set as the same text.
TEST(SetOption, EveryValueIsTheSameText) {
  // The values that look like options check that --set takes the two arguments after it as they
  // are, even when VALUE is --set or -- itself. Those that look like numbers, null or true must
  // come out as JSON strings, and the empty string and the doubled spaces must survive unchanged.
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
    // Escapes each line feed inside the value but keeps the last one, which ends the output line.
    // For the value x: y, line feed, z: w, the first is at index 13 of 21 characters and is
    // replaced; the next search finds the one at index 21 of 22, which is the end, so the loop
    // stops.
    std::size_t at;
    while ((at = expected.find('\n')) < expected.size() - 1) expected.replace(at, 1, "\\n");
    const ProgramRun run = RunTavlo({"-n", "-c", "--set", "name", value});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, expected);
    // A query on it gives the text back as it is.
    const ProgramRun raw = RunTavlo({"-n", "-r", "--set", "name", value, "-q", "name"});
    EXPECT_EQ(raw.out, value + "\n");
  }
}

TEST(SetOption, AppliesAfterTextInOrderOnEveryInput) {
  // The table below holds the path of this file, so the folder has to stay in scope until RunTable
  // has returned.
  TempDir dir;
  const std::string file = dir.write("in.json", R"({"a": {"b": 1}, "l": [1]})").string();
  // In the first case each edit builds on the one before: TEXT sets a to 1, --set makes it "x",
  // --set-json creates the list b, and only then can b[0] be replaced. --set makes a string even
  // of 2, while --set-json keeps the JSON type. 12345678901234567890 fits in 64 unsigned bits but
  // is above 2^53, so a detour through a double could change its digits. Wrong usage exits with 2,
  // a bad value or path with 3.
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
  RunTable(cases);
}

TEST(SetOption, EditsAFileInPlace) {
  TempDir dir;
  const auto path = dir.write("c.json", "{\n  \"db\": {\"host\": \"a\"}\n}\n");
  // The value holds a comma and a colon, which must stay inside the string and not add a port
  // member. The comparison covers the whole file, so the indentation and line breaks around the
  // edited value have to survive too.
  const ProgramRun run = RunTavlo({"-i", path.string(), "--set", "db.host", "h, port: 1"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(test_support::ReadFile(path), "{\n  \"db\": {\"host\": \"h, port: 1\"}\n}\n");
}

TEST(MergeOption, MergesMapsDeeplyAndReplacesEverythingElse) {
  TempDir dir;
  const std::string base =
      dir.write("base.json",
                R"({"db": {"host": "a", "port": 1, "tls": {"on": false}}, "l": [1, 2]})")
          .string();
  // The second layer is YAML over a JSON base, so the cases also cover merging across formats. It
  // changes port, adds ca beside on inside tls, replaces the list l and brings a new key.
  const std::string site =
      dir.write("site.yaml", "db:\n  port: 2\n  tls:\n    ca: x\nl: [3]\nnew: true\n").string();
  const std::string scalar = dir.write("scalar.json", "7").string();
  // This file holds a single document, yet the last case expects it to be refused as a stream.
  const std::string stream = dir.write("s.ndjson", "{}\n").string();
  // The second case shows the full order of precedence: port goes from 1 in base to 2 in site to 3
  // in TEXT, and host from a to b through --set. Keys already there keep their place and new ones
  // follow, which is why ca comes after on and, over piped notation, user comes before port. A
  // file that cannot be opened exits with 4, unlike the 2 for usage and the 3 for bad data.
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
  RunTable(cases);
}

// A number in piped data is a number, however wide: a Float beyond the Uint range, an error
// with its position beyond the Float range, on every path piped data takes. Typed TEXT keeps
// the notation's rule, where such a number stays text.
TEST(PipedNumbers, NeverBecomeText) {
  // This is 10^21, above the largest unsigned 64-bit integer (about 1.8 * 10^19) but well within
  // the range of a double, so the cases expect the number 1e+21 and not a string.
  const std::string wide = R"({"balance": 1000000000000000000000})";
  // 1e400 is beyond the largest double, about 1.8e308, so it has to be an error and not infinity
  // or text. In {"x": 1e400} the number starts at the seventh character, hence col 7. The case
  // that queries only y still has to fail, so a bad number counts even where the query does not
  // look. The TEXT cases expect quoted strings for the same digits.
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
  RunTable(cases);
}

TEST(LineForms, EachKeysAndLeafLines) {
  // The members of m are deliberately out of order, b before a, so that input order and the sorted
  // order of -S give different output.
  const std::string users =
      R"({"users": [{"name": "Ann Lee", "id": 1}, {"name": "Bo", "id": 2}], "m": {"b": 1, "a": [2]}})";
  // --each prints a list item by item, a map as one single-member map per line, and a scalar as
  // itself; over a stream the lines of all documents follow each other. When leaf lines are read
  // back, an index that no line mentions is filled with null: users[1].name alone gives a list
  // whose first item is null. The bad line is the second one, and its message has to say so.
  const Case cases[] = {
      {"raw items", {"-q", "users.name", "--each", "-r"}, users, 0, "Ann Lee\nBo\n", ""},
      {"JSON items",
       {"-q", "users", "--each"},
       users,
       0,
       "{\"name\":\"Ann Lee\",\"id\":1}\n{\"name\":\"Bo\",\"id\":2}\n",
       ""},
      {"map members", {"-q", "m", "--each"}, users, 0, "{\"b\":1}\n{\"a\":[2]}\n", ""},
      {"map members as notation",
       {"-q", "m", "--each", "-o", "cli", "-S"},
       users,
       0,
       "a: [2]\nb: 1\n",
       ""},
      {"a scalar", {"-q", "m.b", "--each"}, users, 0, "1\n", ""},
      {"each line of a stream",
       {"--input", "ndjson", "-q", "t", "--each", "-r"},
       "{\"t\": [\"a\", \"b\"]}\n{\"t\": [\"c\"]}\n",
       0,
       "a\nb\nc\n",
       ""},
      {"an expression", {"--expr", "l where @ > 1", "--each"}, "l: [1, 2, 3]", 0, "2\n3\n", ""},
      {"not with YAML", {"-n", "--each", "-o", "yaml"}, std::nullopt, 2, "", "--each"},
      {"keys in input order", {"-q", "m", "--keys", "-c"}, users, 0, "[\"b\",\"a\"]\n", ""},
      {"keys sorted", {"-q", "m", "--keys", "-S", "-c"}, users, 0, "[\"a\",\"b\"]\n", ""},
      {"keys a line", {"--keys", "--each", "-r"}, users, 0, "users\nm\n", ""},
      {"indexes", {"-q", "users", "--keys", "-c"}, users, 0, "[0,1]\n", ""},
      {"keys of a scalar", {"-q", "m.b", "--keys"}, users, 3, "", "--keys needs a map or a list"},
      {"leaf lines",
       {"-o", "lines"},
       users,
       0,
       "users[0].name: Ann Lee\nusers[0].id: 1\nusers[1].name: Bo\nusers[1].id: 2\nm.b: 1\n"
       "m.a[0]: 2\n",
       ""},
      {"read back",
       {"--input", "lines", "-c"},
       "users[1].name: Bo\nm.a[0]: 2\n",
       0,
       "{\"users\":[null,{\"name\":\"Bo\"}],\"m\":{\"a\":[2]}}\n",
       ""},
      {"read back, patched",
       {"--input", "lines", "-c", "m.c: 3"},
       "m.a[0]: 2\n",
       0,
       "{\"m\":{\"a\":[2],\"c\":3}}\n",
       ""},
      {"a bad line", {"--input", "lines"}, "a: 1\nb: [\n", 3, "", "line 2: "},
  };
  RunTable(cases);
  // The pipeline of the manual: leaf lines through grep, read back.
  TempDir dir;
  const std::string file = dir.write("f.json", users).string();
  test_support::RunInput input;
  // The shell needs a PATH to find grep. The conditional gives a usual default when PATH is unset,
  // as building a std::string from a null pointer is not allowed.
  input.env = {"PATH=" + std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")};
  // grep name keeps the lines users[0].name and users[1].name and drops the id and m lines. Both
  // indexes are still present, so the list read back has no null in it.
  const ProgramRun run =
      RunProgram("/bin/sh",
                 {"-c", std::string(TAVLO_BINARY) + " -o lines < " + file + " | grep name | " +
                            TAVLO_BINARY + " --input lines -c"},
                 input);
  EXPECT_EQ(run.out, "{\"users\":[{\"name\":\"Ann Lee\"},{\"name\":\"Bo\"}]}\n") << run.err;
}

// Messages that help instead of drowning or misleading: hints beside the result, usage errors
// for options that would do nothing, "did you mean".
TEST(Messages, HintsUsageErrorsAndPreviews) {
  TempDir dir;
  const std::string data = dir.write("data.json", R"({"name": "x"})").string();
  // Cases with exit code 0 and a text for standard error check hints that come beside a normal
  // result: the query still prints null or [], and the advice must not mix with it on standard
  // output. The rest are refusals, with 2 for options that are unknown or do not fit together and
  // 3 for expressions and input that cannot be used.
  const Case cases[] = {
      {"a file name as TEXT",
       {"-q", "name", data},
       std::nullopt,
       0,
       "null\n",
       "did you mean -f " + data + "?"},
      {"a jq habit in a query",
       {"-c", "-q", ".[0].a"},
       "[{\"a\": 1}]",
       0,
       "[]\n",
       "write -q '[0].a'"},
      {"&& in an expression", {"--expr", "a && b"}, "{}", 3, "", "use and, or, not"},
      {"! in an expression", {"--expr", "!a"}, "{}", 3, "", "use and, or, not"},
      {"several JSON documents", {}, "{\"a\": 1}\n{\"a\": 2}\n", 3, "", "use --input ndjson"},
      {"several strict JSON documents",
       {"--input", "json"},
       "{\"a\": 1}\n{\"a\": 2}\n",
       3,
       "",
       "use --input ndjson"},
      {"an unknown option", {"--outpt", "yaml"}, std::nullopt, 2, "", "did you mean --output?"},
      {"an unknown format", {"-o", "ymal", "-n"}, std::nullopt, 2, "", "did you mean yaml?"},
      {"yml is yaml", {"-o", "yml", "a: 1"}, std::nullopt, 0, "a: 1\n", ""},
      {"yml input", {"--input", "yml", "-c"}, "a: 1\n", 0, "{\"a\":1}\n", ""},
      {"-e without -q or --expr", {"-e", "-f", data, "-c"}, std::nullopt, 2, "", "-e sets"},
      {"--strict without --expr", {"--strict", "-n"}, std::nullopt, 2, "", "--strict needs --expr"},
      {"--unquoted without --expr", {"--unquoted", "-n"}, std::nullopt, 2, "", "--unquoted needs"},
      {"-c with YAML", {"-c", "-o", "yaml", "-n"}, std::nullopt, 2, "", "-c makes JSON compact"},
      {"--set with --ops", {"--ops", "a: 1", "--set", "b", "2"}, std::nullopt, 2, "", "--ops"},
      {"an expression error once, with line and column",
       {"--expr", "a +"},
       "{}",
       3,
       "",
       " at line 1 col "},
  };
  RunTable(cases);
  // The table can only ask that a text is present. That the position is not given a second time,
  // as an offset, needs this separate run.
  EXPECT_EQ(RunTavlo({"--expr", "a +"}, "{}").err.find(" at offset "), std::string::npos);
  // A large value in a message is a preview.
  std::string big = "{\"items\": [";
  for (int i = 0; i < 100000; ++i) big += std::to_string(i) + ",";
  // The loop leaves a comma after the last number; turning it into the closing bracket keeps the
  // JSON valid. With three items the text would be {"items": [0,1,2]}.
  big.back() = ']';
  big += "}";
  const ProgramRun drowned = RunTavlo({"--expr", "items > 1"}, big);
  EXPECT_EQ(drowned.exitCode, 3);
  // The input is about 589 kB, so a message that quoted the whole list would be far over 600
  // bytes. The failure text is cut to the same length, to keep a failing test readable.
  EXPECT_LT(drowned.err.size(), 600u) << drowned.err.substr(0, 600);
  EXPECT_NE(drowned.err.find("(list of 100000 items)"), std::string::npos) << drowned.err;
}

TEST(Messages, BinaryToATerminalIsRefused) {
  RunInput input;
  // RunProgram then puts standard output on a pseudo-terminal, while standard error keeps its own
  // pipe. So run.out shows exactly what reached the terminal, which must be nothing, and the
  // refusal is read from run.err.
  input.stdoutTerminal = true;
  const ProgramRun run = RunProgram(TAVLO_BINARY, {"-o", "cbor", "a: 1"}, input);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("redirect it"), std::string::npos) << run.err;
}

// A reader that stops early (`| head -1`) ends the program without a message.
TEST(Messages, AClosedPipeEndsQuietly) {
  TempDir dir;
  std::string big = "[";
  // The array comes to about 1.3 MB, far more than the 64 KiB a Linux pipe holds by default, so a
  // run that prints it is still writing when head has taken its one byte and left.
  for (int i = 0; i < 200000; ++i) big += std::to_string(i) + ",";
  big.back() = ']';
  const std::string file = dir.write("big.json", big).string();
  // The three forms take the data from a named file, from redirected standard input with a query,
  // and as a stream.
  for (const std::string& args : {std::string(" -f ") + file, std::string(" -q '[]' < ") + file,
                                  std::string(" --input ndjson -q a < ") + file}) {
    SCOPED_TRACE(args);
    // A pipeline returns the exit code of its last command, here head, so the code says nothing
    // about tavlo. Its standard error is not part of the pipe and still reaches run.err, where a
    // complaint about the closed pipe would show.
    const ProgramRun run = RunProgram(
        "/bin/sh", {"-c", std::string(TAVLO_BINARY) + args + " | head -c 1 > /dev/null"});
    EXPECT_EQ(run.err, "");
  }
}

// Timestamps that notation, YAML and CBOR make are Time values; expressions order them as
// they order date texts.
TEST(TimeValues, CompareInExpressions) {
  const std::vector<std::string> when = {"when: 2024-05-01T10:00:00Z"};
  // Puts the TEXT that defines when in front of the given arguments: --expr and when < 3 become
  // the timestamp text, --expr and when < 3. The list is taken by value, so each case gets its
  // own.
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin(), when.begin(), when.end());
    return args;
  };
  // 12:00 at +02:00 is 10:00 UTC, the same instant as when, so both >= and <= must hold; compared
  // as plain text, T10 would sort before T12 and >= would fail. A date without a time works as a
  // bound too: 10:00 on 2024-05-01 is after that date. In the filtered case only the July entry
  // lies past 1 June. A number is no date, so comparing with 3 is an error and not false.
  const Case cases[] = {
      {"before", with({"--expr", "when before \"2025-01-01T00:00:00Z\""}), std::nullopt, 0,
       "true\n", ""},
      {"after a date", with({"--expr", "when after \"2024-05-01\""}), std::nullopt, 0, "true\n",
       ""},
      {"the same instant elsewhere",
       with({"--expr",
             "when >= \"2024-05-01T12:00:00+02:00\" and when <= \"2024-05-01T12:00:00+02:00\""}),
       std::nullopt, 0, "true\n", ""},
      {"from YAML",
       {"--input", "yaml", "--expr", "t < \"2000-01-01\""},
       "t: 1999-12-31T23:59:59Z\n",
       0,
       "true\n",
       ""},
      {"filtered",
       {"-c", "--expr", "log where t > \"2024-06-01\""},
       "log: [{t: 2024-05-01T00:00:00Z}, {t: 2024-07-01T00:00:00Z}]",
       0,
       "[{\"t\":\"2024-07-01T00:00:00Z\"}]\n",
       ""},
      {"not a date", with({"--expr", "when < 3"}), std::nullopt, 3, "",
       "unable to convert 3 to date or time"},
  };
  RunTable(cases);
}

}  // namespace
}  // namespace tavlo::cli
