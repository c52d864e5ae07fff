// Runs the built tavlo program: argument tables, piped input, files, CBOR, and failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "cli/run_binary.hpp"
#include "tavlo/document.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/notation/internal/coerce.hpp"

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

// Each row gives a name, the arguments, the piped input (nullopt for none), the exit code, the
// expected output and, for failures, a piece of the expected message. The rows fix the exit codes:
// 1 when -e finds nothing or something false, 2 for wrong usage and 3 for input that cannot be
// read or evaluated.
TEST(Tavlo, ArgumentTable) {
  // In the patch example, `existing: null` comes first and clears [1, 2, 3], so the append gives
  // [1] and not [1,2,3,1]. 18446744073709551615 is 2^64 - 1, the largest Uint; one more no longer
  // fits and stays text. In the --ops row a deletion prints as [1, path], a swap as [2, path,
  // path], and a set has no leading number. The force-float CBOR string is built with its length,
  // 8, because a plain literal would end at its first zero byte.
  const Case cases[] = {
      {"typing a document",
       {"name:", "Alice,", "tags:", "[a,", "b],", "address.city:", "Berlin"},
       std::nullopt,
       0,
       "{\n  \"name\": \"Alice\",\n  \"tags\": [\n    \"a\",\n    \"b\"\n  ],\n  \"address\": "
       "{\n    \"city\": \"Berlin\"\n  }\n}\n"},
      {"patching piped JSON",
       {"-c", "tags[]: x, size: 2"},
       R"({"tags": ["a"]})",
       0,
       "{\"tags\":[\"a\",\"x\"],\"size\":2}\n"},
      {"patch example",
       {"-c", "foo[]: 2, bar.another: false, existing: null, existing[]: 1"},
       R"({"foo": [1], "bar": {"baz": true}, "existing": [1, 2, 3]})",
       0,
       "{\"foo\":[1,2],\"bar\":{\"baz\":true,\"another\":false},\"existing\":[1]}\n"},
      {"bracketed TEXT", {"-c", "[1, 2]"}, std::nullopt, 0, "[1,2]\n"},
      {"bracketed argument as a value",
       {"-c", "a:", "[x,y]"},
       std::nullopt,
       0,
       "{\"a\":[\"x\",\"y\"]}\n"},
      {"piped notation without TEXT", {"-c"}, "a: 1, b: [x]", 0, "{\"a\":1,\"b\":[\"x\"]}\n"},
      {"piped JSON without TEXT", {"-c"}, "[1.5, \"x\", null, true]", 0, "[1.5,\"x\",null,true]\n"},
      {"nothing at all", {}, std::nullopt, 0, "null\n"},
      {"empty pipe is no input", {"-c", "a: 1"}, "", 0, "{\"a\":1}\n"},
      {"piped text never includes files",
       {"-c"},
       "a: @/etc/passwd",
       0,
       "{\"a\":\"@/etc/passwd\"}\n"},
      {"no files for TEXT",
       {"-c", "--no-files", "a: @/etc/passwd"},
       std::nullopt,
       0,
       "{\"a\":\"@/etc/passwd\"}\n"},
      {"missing include", {"a: @/nonexistent/file"}, std::nullopt, 3, "", "Unable to read file"},
      {"one-line notation",
       {"-o", "cli"},
       R"({"size": 2, "tags": ["a", "x"]})",
       0,
       "size: 2, tags: [a, x]\n"},
      {"indented notation",
       {"-o", "pretty", "a: 1, b: [2]"},
       std::nullopt,
       0,
       "{\n  a: 1\n  b: [\n    2\n  ]\n}\n"},
      {"yaml",
       {"-o", "yaml", "a: 1, b: [x, \"true\"]"},
       std::nullopt,
       0,
       "a: 1\nb:\n  - x\n  - \"true\"\n"},
      {"force float",
       {"-c", "--force-float", "a: 2"},
       R"({"count": 1})",
       0,
       "{\"count\":1,\"a\":2}\n"},
      {"force float keeps the float in CBOR",
       {"--force-float", "-o", "cbor", "a: 2"},
       std::nullopt,
       0,
       std::string("\xa1\x61\x61\xfa\x40\x00\x00\x00", 8)},
      {"integers stay integers in CBOR",
       {"-o", "cbor", "a: 2"},
       std::nullopt,
       0,
       "\xa1\x61\x61\x02"},
      {"piped integer above the Int range is a Uint",
       {"--expr", "c > 1"},
       R"({"c": 18446744073709551615})",
       0,
       "true\n"},
      {"unsigned integers in notation, wider ones and keys stay text",
       {"-c", "a: 18446744073709551615, b: 18446744073709551616, 18446744073709551615: k"},
       std::nullopt,
       0,
       R"({"a":18446744073709551615,"b":"18446744073709551616","18446744073709551615":"k"})"
       "\n"},
      {"a Uint reads back from one-line notation",
       {"-o", "cbor"},
       "a: 18446744073709551615",
       0,
       "\xa1\x61\x61\x1b\xff\xff\xff\xff\xff\xff\xff\xff"},
      {"coerced path keys", {"-o", "cli", "a.1: x"}, std::nullopt, 0, "a.1: x\n"},
      {"string keys", {"--string-keys", "-o", "cli", "a.1: x"}, std::nullopt, 0, "a{\"1\": x}\n"},
      {"no object detection", {"-c", "--no-detect", "a: 1"}, std::nullopt, 0, "\"a: 1\"\n"},
      {"parse error",
       {"-c", "--no-detect", "{a: 1} x"},
       std::nullopt,
       3,
       "",
       "Expected EOF but found additional input: x"},
      {"bad piped JSON", {"-c", "a: 1"}, "{\"a\": [1,", 3, "", "at line 1"},
      {"invalid UTF-8 with TEXT",
       {"-c", "a: 1"},
       "\xff",
       3,
       "",
       "file cannot be parsed as structured data as it contains invalid UTF-8 characters"},
      {"invalid UTF-8 alone is bytes", {"-c"}, "\xff\xfe", 0, "\"//4=\"\n"},
      {"ops",
       {"-c", "--ops", "a: 1, b: undefined, c ^ d"},
       std::nullopt,
       0,
       "[[\"a\",1],[1,\"b\"],[2,\"c\",\"d\"]]\n"},
      {"query", {"-q", "tags[@ startsWith x]|[0]"}, R"({"tags": ["a", "x"]})", 0, "\"x\"\n"},
      {"query not found", {"-q", "nope"}, R"({"a": 1})", 0, "null\n"},
      {"query not found with -e", {"-e", "-q", "nope"}, R"({"a": 1})", 1, "null\n"},
      {"query found with -e", {"-e", "-q", "a"}, R"({"a": 1})", 0, "1\n"},
      {"query checks the text after the answer",
       {"-q", "a"},
       R"({"a": 1, "b": [1}})",
       3,
       "",
       "at line 1"},
      {"query error over piped JSON",
       {"-q", "a[1/0]"},
       R"({"a": [1]})",
       3,
       "",
       "cannot divide by zero"},
      {"query over bytes that are not text", {"-q", "[0]"}, "\xff\xfe", 0, "255\n"},
      {"expression", {"--expr", "price > 10"}, R"({"price": 12})", 0, "true\n"},
      {"expression false with -e",
       {"-e", "--expr", "price > 100"},
       R"({"price": 12})",
       1,
       "false\n"},
      {"query then expression",
       {"-q", "item", "--expr", "price * 2"},
       R"({"item": {"price": 21}})",
       0,
       "42\n"},
      {"type check", {"--check", "--expr", "price > 10"}, R"({"price": 12})", 0, "ok\n"},
      {"empty expression fails", {"--expr", ""}, R"({"price": 12})", 3, "", " at line 1 col 1"},
      {"unknown option", {"--bogus"}, std::nullopt, 2, "", "--bogus"},
      {"unknown format", {"-o", "xml", "a: 1"}, std::nullopt, 2, "", "xml"},
      {"missing option value", {"-q"}, std::nullopt, 2, "", "-q"},
  };
  RunTable(cases);
}

// Keys keep the order they first entered: input order, new keys last, a set keeps a key's
// place, a deleted key that comes back goes last, a swap exchanges values in place. -S sorts;
// the notation renderings are always sorted.
TEST(Tavlo, KeepsKeyOrderThroughPatchesAndOutputs) {
  // The keys are in neither ascending nor descending order, so kept order and sorted order give
  // different output in each row that uses this input.
  const std::string zam = R"({"z": 1, "a": 2, "m": 3})";
  // Twenty keys run from k20 down to k1, so here too sorting would show. `large` is the input and
  // `largeOut` the compact output expected after k7 is deleted and set again.
  std::string large = "{", largeOut = "{";
  for (int i = 20; i > 0; --i) {
    large += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + (i > 1 ? ", " : "}");
    // k7 is left out of its old place because the patch deletes it. Each other entry can end in a
    // comma, since k7 is appended after the loop as the last one.
    if (i != 7) largeOut += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  }
  largeOut += "\"k7\":0}\n";
  // In `q ^ z` the key q does not exist, so z disappears and q enters as a new key at the end with
  // the value 1. A repeated key in the input keeps its first place but takes its last value: a, b,
  // a gives a: 3 before b: 2. The CBOR strings spell the letter a as \x61, because an a written
  // straight after \x61 would be read as another hex digit of the same escape; z and m are not hex
  // digits and can stand as they are.
  const Case cases[] = {
      {"typed text", {"-c", "z: 1, a: 2, m: 3"}, std::nullopt, 0, "{\"z\":1,\"a\":2,\"m\":3}\n"},
      {"piped JSON", {"-c"}, zam, 0, "{\"z\":1,\"a\":2,\"m\":3}\n"},
      {"set keeps the place", {"-c", "a: 9"}, zam, 0, "{\"z\":1,\"a\":9,\"m\":3}\n"},
      {"new key last", {"-c", "b: 4"}, zam, 0, "{\"z\":1,\"a\":2,\"m\":3,\"b\":4}\n"},
      {"delete", {"-c", "a: undefined"}, zam, 0, "{\"z\":1,\"m\":3}\n"},
      {"deleted key comes back last",
       {"-c", "z: undefined, z: 5"},
       zam,
       0,
       "{\"a\":2,\"m\":3,\"z\":5}\n"},
      {"swap in place", {"-c", "z ^ m"}, zam, 0, "{\"z\":3,\"a\":2,\"m\":1}\n"},
      {"swap onto a missing key moves the value last",
       {"-c", "q ^ z"},
       zam,
       0,
       "{\"a\":2,\"m\":3,\"q\":1}\n"},
      {"list append and insert",
       {"-c", "z[^0]: 0, z[]: 2"},
       R"({"z": [1], "a": 2})",
       0,
       "{\"z\":[0,1,2],\"a\":2}\n"},
      {"nested map",
       {"-c", "b.w: 3"},
       R"({"b": {"y": 1, "x": 2}, "a": 0})",
       0,
       "{\"b\":{\"y\":1,\"x\":2,\"w\":3},\"a\":0}\n"},
      {"duplicate key keeps its first place",
       {"-c"},
       R"({"a": 1, "b": 2, "a": 3})",
       0,
       "{\"a\":3,\"b\":2}\n"},
      {"large map, delete and back", {"-c", "k7: undefined, k7: 0"}, large, 0, largeOut},
      {"keys of any kind",
       {"-c", "x: 1, 2: b, 1: a"},
       std::nullopt,
       0,
       "{\"x\":1,\"2\":\"b\",\"1\":\"a\"}\n"},
      {"CBOR input",
       {"-c", "--input", "cbor"},
       "\xa2\x61\x62\x01\x61\x61\x02",
       0,
       "{\"b\":1,\"a\":2}\n"},
      {"sorted JSON",
       {"-c", "-S"},
       R"({"z": 1, "a": {"y": 1, "b": 2}})",
       0,
       "{\"a\":{\"b\":2,\"y\":1},\"z\":1}\n"},
      {"YAML", {"-o", "yaml"}, zam, 0, "z: 1\na: 2\nm: 3\n"},
      {"sorted YAML", {"-o", "yaml", "--sort-keys"}, zam, 0, "a: 2\nm: 3\nz: 1\n"},
      {"CBOR", {"-o", "cbor"}, zam, 0, "\xa3\x61z\x01\x61\x61\x02\x61m\x03"},
      {"sorted CBOR", {"-o", "cbor", "-S"}, zam, 0, "\xa3\x61\x61\x02\x61m\x03\x61z\x01"},
      {"notation is sorted", {"-o", "cli"}, zam, 0, "a: 2, m: 3, z: 1\n"},
      {"pretty notation is sorted", {"-o", "pretty"}, zam, 0, "{\n  a: 2\n  m: 3\n  z: 1\n}\n"},
  };
  RunTable(cases);
}

// -r prints a text result as it is: no quotes, no escapes, no @file placeholder, whatever it
// looks like; bytes exactly, without a line feed; everything else as JSON.
TEST(Tavlo, RawOutput) {
  // The text is 62 bytes long and holds a line feed, so it passes the length at which another
  // rendering might shorten it, and -r must still print it whole.
  const std::string longText = "first line\nsecond line, long enough to pass fifty bytes easily";
  // The literal of the non-ASCII row is split before its e, which would otherwise join \x9f as a
  // further hex digit. The bytes row gives the length 3 because the data holds a zero byte; its
  // output ends in the line feed of the input, and none is added. Combining -r with a format other
  // than JSON is a usage error, so that row expects exit 2.
  const Case cases[] = {
      {"text", {"-r", "-q", "db.host"}, R"({"db": {"host": "example.org"}})", 0, "example.org\n"},
      {"text that reads as a number", {"-r", "-q", "v"}, R"({"v": "12"})", 0, "12\n"},
      {"text that reads as a boolean", {"-r", "-q", "v"}, R"({"v": "true"})", 0, "true\n"},
      {"empty text", {"-r", "-q", "v"}, R"({"v": ""})", 0, "\n"},
      {"long text with line feeds",
       {"--raw", "-q", "v"},
       "{\"v\": \"first line\\nsecond line, "
       "long enough to pass fifty bytes easily\"}",
       0,
       longText + "\n"},
      {"escapes and non-ASCII",
       {"-r", "-q", "v"},
       R"({"v": "gr\u00f6\u00dfe \"q\" \\ \t"})",
       0,
       "gr\xc3\xb6\xc3\x9f"
       "e \"q\" \\ \t\n"},
      {"bytes exactly", {"-r"}, std::string("\xff\x00\n", 3), 0, std::string("\xff\x00\n", 3)},
      {"a number as JSON", {"-r", "-q", "v"}, R"({"v": 12})", 0, "12\n"},
      {"not found as JSON", {"-r", "-q", "nope"}, R"({"v": 12})", 0, "null\n"},
      {"a map as JSON", {"-r", "-c"}, R"({"v": "x"})", 0, "{\"v\":\"x\"}\n"},
      {"with -o json", {"-r", "-o", "json", "-q", "v"}, R"({"v": "x"})", 0, "x\n"},
      {"an expression's text", {"-r", "--expr", "name + \"!\""}, R"({"name": "hi"})", 0, "hi!\n"},
      {"not with another format", {"-r", "-o", "yaml"}, R"({"v": "x"})", 2, "", "--raw"},
  };
  RunTable(cases);
}

// JSON is coloured on a terminal (run under a pseudo-terminal here) unless NO_COLOR is set
// or -M is given; -C colours even into a pipe; nothing else is ever coloured.
TEST(Tavlo, ColoursJSONOnATerminal) {
  // These are the terminal's escape sequences: bold blue for keys, green for text, magenta for
  // numbers, bold for true and null, and one reset that ends each of them.
  const std::string key = "\x1b[1;34m", text = "\x1b[32m", number = "\x1b[35m", literal = "\x1b[1m",
                    reset = "\x1b[0m";
  const std::string piped = R"({"a": [1, "x", true, null, 1.5], "b": {}})";
  const std::string plain = "{\"a\":[1,\"x\",true,null,1.5],\"b\":{}}\n";
  // Brackets, colons and commas stay outside the coloured spans. Each coloured piece has its own
  // reset, so the output must match byte for byte, not just look the same.
  const std::string colored = "{" + key + "\"a\"" + reset + ":[" + number + "1" + reset + "," +
                              text + "\"x\"" + reset + "," + literal + "true" + reset + "," +
                              literal + "null" + reset + "," + number + "1.5" + reset + "]," + key +
                              "\"b\"" + reset + ":{}}\n";
  // The shared Case rows carry no terminal flag or environment in the tables above, so this test
  // has a row type of its own and calls RunProgram directly.
  struct ColorCase {
    const char* name;
    std::vector<std::string> args;
    bool terminal;
    std::vector<std::string> env;
    int exitCode;
    std::string out;
  };
  // An empty NO_COLOR counts as not set, so that row is coloured. -C wins over NO_COLOR, while -C
  // together with -M is a contradiction and exits with 2. The row for `b` prints an empty map,
  // which has no key or scalar to colour and so comes out plain even on a terminal.
  const ColorCase cases[] = {
      {"terminal", {"-c"}, true, {}, 0, colored},
      {"pipe", {"-c"}, false, {}, 0, plain},
      {"NO_COLOR", {"-c"}, true, {"NO_COLOR=1"}, 0, plain},
      {"empty NO_COLOR", {"-c"}, true, {"NO_COLOR="}, 0, colored},
      {"-M", {"-c", "-M"}, true, {}, 0, plain},
      {"--color into a pipe", {"-c", "--color"}, false, {}, 0, colored},
      {"-C over NO_COLOR", {"-c", "-C"}, false, {"NO_COLOR=1"}, 0, colored},
      {"-C and -M", {"-C", "-M"}, true, {}, 2, ""},
      {"indented", {"-q", "b"}, true, {}, 0, "{}\n"},
      {"one value", {"-q", "a[1]"}, true, {}, 0, text + "\"x\"" + reset + "\n"},
      {"raw text is never coloured", {"-r", "-q", "a[1]"}, true, {}, 0, "x\n"},
      {"YAML is never coloured", {"-o", "yaml", "-q", "a[0]"}, true, {}, 0, "1\n"},
  };
  for (const ColorCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunInput input;
    input.stdinBytes = piped;
    input.stdoutTerminal = c.terminal;
    input.env = c.env;
    const ProgramRun run = RunProgram(TAVLO_BINARY, c.args, input);
    // The message is attached to the exit code, so a run that failed for another reason explains
    // itself before the output comparison fails too.
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

// Error pictures on standard error show the text as typed, place the caret by display
// width and cut a long line to a window around the error.
TEST(Tavlo, ErrorPicturesForPeople) {
  // The three arguments are joined with spaces to `größe: [1, 2`, which is 14 bytes but 12 columns
  // wide, because ö and ß take two bytes each. The message therefore says col 15, one past the
  // last byte, while the caret stands after 12 dots. The '}' it names was not typed: it closes the
  // braces put around text that is detected as an object.
  const ProgramRun typed = RunTavlo({"größe:", "[1,", "2"});
  EXPECT_EQ(typed.exitCode, 3);
  EXPECT_EQ(typed.err,
            "Expected ',' or ']' but found '}' at line 1 col 15\ngröße: [1, 2\n............^\n");

  // Builds one line of more than 2 MiB whose fault is at its very end, so a picture that printed
  // the whole line would flood the terminal.
  std::string big = "{\"items\": [";
  for (int i = 0; big.size() < (2u << 20); ++i) big += "{\"id\": " + std::to_string(i) + "}, ";
  big += "{\"name\": \"日本\", \"id\": ";  // cut short, as a truncated download is
  const ProgramRun truncated = RunTavlo({"-c"}, big);
  EXPECT_EQ(truncated.exitCode, 3);
  // The bound of 1000 bytes is generous for a window but far below the line's 2 MiB. The next two
  // checks pin its edges: it starts with an ellipsis (the bytes e2 80 a6), because text before it
  // was cut, and it ends with the input's last characters and no ellipsis, because nothing follows
  // them.
  EXPECT_LT(truncated.err.size(), 1000u);
  EXPECT_NE(truncated.err.find("\n\xe2\x80\xa6"), std::string::npos) << truncated.err;
  EXPECT_NE(truncated.err.find("\"日本\", \"id\": \n"), std::string::npos) << truncated.err;

  // Strict JSON reading draws its pictures the same way.
  const ProgramRun strict = RunTavlo({"--input", "json"}, R"({"größe": [1, 2 x]})");
  // The caret falls under the x, after 16 columns, although the two wide letters before it take
  // four bytes.
  EXPECT_EQ(strict.exitCode, 3);
  EXPECT_NE(strict.err.find("\n{\"größe\": [1, 2 x]}\n................^\n"), std::string::npos)
      << strict.err;

  // The expression ends where an operand is expected, so the caret stands one place past the text,
  // after its 8 columns.
  const ProgramRun expr = RunTavlo({"--expr", "größe + "}, "{}");
  EXPECT_EQ(expr.exitCode, 3);
  EXPECT_NE(expr.err.find("\ngröße + \n........^\n"), std::string::npos) << expr.err;
}

// Started bare at a terminal, the program explains itself instead of printing null; with
// something to work on, or input that is not a terminal, it runs as always.
TEST(Tavlo, BareAtATerminalPrintsUsage) {
  // The expected exit code also decides whether the usage text is looked for, so a row needs no
  // extra flag for it.
  struct BareCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string out;
  };
  // Output options and a query give the program nothing to work on, so those rows count as bare.
  // TEXT does, and so does -n, which says that no input is wanted; both rows must finish without
  // waiting for the terminal.
  const BareCase cases[] = {
      {"nothing at all", {}, 2, ""},
      {"only output options", {"-S", "-o", "yaml"}, 2, ""},
      {"a query without input", {"-q", "a"}, 2, ""},
      {"text", {"-c", "a: 1"}, 0, "{\"a\":1}\n"},
      {"no input asked for", {"-n", "--expr", "1 + 2"}, 0, "3\n"},
  };
  for (const BareCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunInput input;
    input.stdinTerminal = true;
    const ProgramRun run = RunProgram(TAVLO_BINARY, c.args, input);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, c.out);
    if (c.exitCode == 2) {
      // rfind with position 0 can match at the start alone, so this checks that the usage line
      // comes first. It goes to standard error; the check above has already required standard
      // output to be empty.
      EXPECT_EQ(run.err.rfind("Usage: tavlo [OPTIONS] [TEXT ...]\n", 0), 0u);
    }
  }
  // Not a terminal: /dev/null is no input, so the result is null.
  EXPECT_EQ(RunTavlo({}).out, "null\n");
}

// The choices of --input and -o are the same in --help, the man page and every completion.
TEST(Tavlo, FormatChoicesAgreeEverywhere) {
  // The man page and the completions lie in the cli directory next to the README, so its path is
  // enough to find them.
  const fs::path cliDir = fs::path(TAVLO_README).parent_path() / "cli";
  const std::string help = RunTavlo({"--help"}).out;
  const std::string man = test_support::ReadFile(cliDir / "tavlo.1");
  const std::string bash = test_support::ReadFile(cliDir / "tavlo.bash");
  const std::string zsh = test_support::ReadFile(cliDir / "tavlo.zsh");
  const std::string fish = test_support::ReadFile(cliDir / "tavlo.fish");
  // Turns each separator into a space, splits at white space and sorts, so two lists agree when
  // they hold the same words in whatever order: "b,a" and "a b" both give a, b.
  auto words = [](std::string text, const std::string& separators) {
    for (char& ch : text)
      if (separators.find(ch) != std::string::npos) ch = ' ';
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    std::sort(out.begin(), out.end());
    return out;
  };
  // Returns what stands between the first `from` and the next `to` after it. A missing `from`
  // gives an empty string. With a missing `to`, npos - begin is larger than what is left, so
  // substr returns the rest of the text.
  auto between = [](const std::string& text, const std::string& from, const std::string& to) {
    const std::size_t start = text.find(from);
    if (start == std::string::npos) return std::string();
    const std::size_t begin = start + from.size();
    return text.substr(begin, text.find(to, begin) - begin);
  };
  // Each row holds the exact text that comes before the list of choices in the help, the zsh file
  // and the fish file. Whoever changes the layout of one of those must change its marker here as
  // well.
  for (const auto& [option, helpName, zshName, fishName] :
       {std::tuple<std::string, std::string, std::string, std::string>{
            "--input", "--input FORMAT:{", "'--input[input format]:format:(", "-l input -x -a '"},
        {"--output", "-o,--output FORMAT:{", "{-o,--output}'[output format]:format:(",
         "-l output -x -a '"}}) {
    SCOPED_TRACE(option);
    const std::vector<std::string> choices = words(between(help, helpName, "}"), ",");
    // Without this check, a marker that no longer matches anywhere would give empty lists on every
    // side, and empty lists compare equal.
    ASSERT_FALSE(choices.empty()) << help;
    const std::string bashCase = option == "--input" ? "--input)" : "-o|--output)";
    // The bash file needs two cuts: first the branch of the case statement for this option, up to
    // its ";;", then the quoted word list after -W inside that branch. A single search for -W
    // would find the list of whichever option comes first.
    EXPECT_EQ(words(between(between(bash, bashCase, ";;"), "-W \"", "\""), " "), choices);
    EXPECT_EQ(words(between(zsh, zshName, ")"), " "), choices);
    EXPECT_EQ(words(between(fish, fishName, "'"), " "), choices);
    // The man page names each choice in bold in the option's paragraph.
    const std::string manOption = option == "--input" ? ".BR \\-\\-input" : ".BR \\-o";
    // The paragraph ends at the next .TP macro, which starts the next entry of the man page, so a
    // choice named under another option does not count.
    const std::string paragraph = between(man, manOption, "\n.TP");
    for (const std::string& choice : choices)
      EXPECT_NE(paragraph.find("\\fB" + choice + "\\fR"), std::string::npos) << choice;
  }
}

// Every long option of --help is in the man page and every completion.
TEST(Tavlo, OptionsAgreeEverywhere) {
  const fs::path cliDir = fs::path(TAVLO_README).parent_path() / "cli";
  const std::string help = RunTavlo({"--help"}).out;
  std::string man = test_support::ReadFile(cliDir / "tavlo.1");
  // The man page writes a dash as \-, so \-\-input becomes --input here. Each replacement removes
  // one backslash and creates none, so the loop ends.
  for (std::size_t at; (at = man.find("\\-")) != std::string::npos;) man.replace(at, 2, "-");
  const std::string bash = test_support::ReadFile(cliDir / "tavlo.bash");
  const std::string zsh = test_support::ReadFile(cliDir / "tavlo.zsh");
  const std::string fish = test_support::ReadFile(cliDir / "tavlo.fish");
  std::vector<std::string> options;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    // A line of --help that introduces an option starts with two spaces and a dash; headings and
    // continued descriptions do not, and are passed over.
    if (line.rfind("  -", 0) != 0) continue;
    // Takes the names up to the next space: "  -o,--output FORMAT" gives "-o,--output".
    const std::string names = line.substr(2, line.find_first_of(" ", 2) - 2);
    // In "-o,--output" the dashes are found at 3, and with no comma after them the rest, "output",
    // is the name. Stepping on by 2 moves past these dashes, so the next search cannot find them
    // again. Short options have a single dash and are not collected.
    for (std::size_t at = 0; (at = names.find("--", at)) != std::string::npos; at += 2)
      options.push_back(names.substr(at + 2, names.find(',', at) - at - 2));
  }
  // Guards the loop below: if the layout of --help changed and nothing was collected, the test
  // would otherwise pass without comparing anything.
  ASSERT_GT(options.size(), 10u) << help;
  for (const std::string& name : options) {
    SCOPED_TRACE(name);
    EXPECT_NE(man.find("-" + std::string("-") + name), std::string::npos);
    EXPECT_NE(bash.find(" --" + name), std::string::npos);
    // In zsh an option with a single spelling is followed by its description in brackets, while
    // one that also has a short form closes a brace group, as in {-o,--output}, so either ending
    // is accepted.
    EXPECT_TRUE(zsh.find("--" + name + "[") != std::string::npos ||
                zsh.find("--" + name + "}") != std::string::npos);
    EXPECT_NE(fish.find("-l " + name + " "), std::string::npos);
  }
}

TEST(Tavlo, IncludesFilesNamedInText) {
  TempDir dir;
  const fs::path json = dir.write("data.json", R"({"x": [1, 2], "y": "z"})");
  const fs::path text = dir.write("note.txt", "hello\n");
  const fs::path bytes = dir.write("blob.bin", "\xff\x01");
  const ProgramRun run = RunTavlo({"-c", "cfg: @" + json.string() + ", note: @" + text.string() +
                                             ", blob: @" + bytes.string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\"cfg\":{\"x\":[1,2],\"y\":\"z\"},\"note\":\"hello\\n\",\"blob\":\"/wE=\"}\n");
}

TEST(Tavlo, UnwritableOutputExitsWithFour) {
  RunInput input;
  // On Linux this device accepts being opened but fails every write with "no space left", so the
  // failure appears when the output is written and not before.
  input.stdoutPath = "/dev/full";
  const ProgramRun run = RunProgram(TAVLO_BINARY, {"a: 1"}, input);
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_NE(run.err.find("cannot write output"), std::string::npos) << run.err;
}

TEST(Tavlo, UnreadableInputExitsWithFour) {
  RunInput input;
  input.stdinPath = "/";  // a directory opens, but reading it fails
  const ProgramRun run = RunProgram(TAVLO_BINARY, {"a: 1"}, input);
  EXPECT_EQ(run.exitCode, 4);
  // TEXT alone would give a valid result here. The empty output shows that a failed read is not
  // treated as having no input, which would print a document with the piped data missing.
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("cannot read standard input"), std::string::npos) << run.err;
}

// Inputs whose data was once changed silently with exit 0, end to end.
TEST(Tavlo, ReadsAndWritesAwkwardDataExactly) {
  // The directory must live until RunTable has returned, because two rows name files in it that
  // the program opens while the table runs.
  TempDir dir;
  const fs::path negativeZero = dir.write("zero.json", "[-0, 0]");
  // The three bytes of the UTF-8 byte order mark, put before several formats below. They are not
  // part of the data, so no key or value in the expected output may contain them.
  const std::string bom = "\xEF\xBB\xBF";
  const fs::path markedJSON = dir.write("marked.json", bom + R"({"b": 1})");
  // For `a ^ a.c`, a holds {c: {d: 1}} and a.c holds {d: 1}. Both are read first; then a becomes
  // {d: 1}, and the old a is stored under c inside it, which gives d: 1 followed by c: {c: {d:
  // 1}}. The byte d4 is tag 20 in a single byte, and the 1 after it is the value printed. The last
  // row's key f9 41 00 is the half-width float 2.5; its dot is escaped in notation, where a bare
  // dot separates the parts of a path.
  const Case cases[] = {
      {"a decimal of 25 digits",
       {"-c"},
       "[0.1234567890123456789012345]",
       0,
       "[0.12345678901234568]\n"},
      {"a word that starts like false", {"-c", "falsex"}, std::nullopt, 0, "\"falsex\"\n"},
      {"a swap with a side inside the other",
       {"-c", "a: {c: {d: 1}}, a ^ a.c"},
       std::nullopt,
       0,
       "{\"a\":{\"d\":1,\"c\":{\"c\":{\"d\":1}}}}\n"},
      {"the swapped value equals itself",
       {"--expr", "a == a", "a: {c: {d: 1}}, a ^ a.c"},
       std::nullopt,
       0,
       "true\n"},
      {"a quoted name that reads as a number",
       {"-c"},
       R"({".5": 1, "0.5": 2})",
       0,
       "{\".5\":1,\"0.5\":2}\n"},
      {"a swap of a name with outer spaces",
       {"-c", "\" sp \" ^ b"},
       R"({" sp ": 1})",
       0,
       "{\"b\":1}\n"},
      {"a selected field holding a comma",
       {"-c", "-q", "{\"a,b\"}"},
       R"({"a,b": 1})",
       0,
       "{\"a,b\":1}\n"},
      {"a filter with quotes and an escape",
       {"-c", "-q", "items[@ == \"x y\" or \\u0040 == b]"},
       R"({"items": ["x y", "b"]})",
       0,
       "[\"x y\",\"b\"]\n"},
      {"a one-byte tag", {"-c", "--input", "cbor"}, std::string("\xd4\x01"), 0, "1\n"},
      {"an epoch beyond year 9999",
       {"-c", "--input", "cbor"},
       std::string("\xc1\x1b\x7f\xff\xff\xff\xff\xff\xff\xff"),
       3,
       "",
       "outside the years 0000 to 9999"},
      {"-0 in an included file",
       {"-c", "a: @" + negativeZero.string()},
       std::nullopt,
       0,
       "{\"a\":[-0,0]}\n"},
      {"a byte order mark before JSON", {"-c"}, bom + R"({"a": 1})", 0, "{\"a\":1}\n"},
      {"a byte order mark before notation", {"-c", "b: 2"}, bom + "a: 1", 0, "{\"a\":1,\"b\":2}\n"},
      {"a byte order mark before strict JSON",
       {"-c", "--input", "json"},
       bom + R"({"a": 1})",
       0,
       "{\"a\":1}\n"},
      {"a byte order mark before JSON lines",
       {"-c", "--input", "ndjson"},
       bom + "{\"a\": 1}\n{\"b\": 2}\n",
       0,
       "{\"a\":1}\n{\"b\":2}\n"},
      {"a byte order mark before YAML",
       {"-c", "--input", "yaml"},
       bom + "a: 1\n",
       0,
       "{\"a\":1}\n"},
      {"a byte order mark in an included JSON file",
       {"-c", "a: @" + markedJSON.string()},
       std::nullopt,
       0,
       "{\"a\":{\"b\":1}}\n"},
      {"a NUL in one-line notation",
       {"-o", "cli", "a: \"x\\u0000y\""},
       std::nullopt,
       0,
       "a: \"x\\u0000y\"\n"},
      {"a float key in one-line notation",
       {"-o", "cli", "--input", "cbor"},
       std::string("\xa1\xf9\x41\x00\x61\x61", 6),
       0,
       "2\\.5: a\n"},
  };
  RunTable(cases);
}

// Small inputs that ask for much memory or would wait forever fail with exit 3, a message
// that names the bound, and nothing on standard output.
TEST(Tavlo, SmallInputsThatAskForMuchFailCleanly) {
  TempDir dir;
  // The placeholder file is written just to learn the directory's path, in which the FIFO is then
  // created. TempDir offers no other way in this file.
  const fs::path fifo = dir.write("placeholder", "").parent_path() / "fifo";
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here. A
  // program that opened it like a regular file would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string manyKeys;
  // Setting index 999999 in an empty list pads it with 999,999 nulls, which stays under the bound
  // of 1,000,000. The second key goes over it, so the row passes only if the padding is added up
  // across the operations of a document.
  for (int i = 0; i < 20; ++i) manyKeys += "k" + std::to_string(i) + "[999999]: 1, ";
  std::string deep;
  // Builds 600 maps, each inside the last under the key a. Three `..a` steps can pick any three of
  // them in descending order, which is 600 * 599 * 598 / 6 = 35,820,200 ways and above the bound
  // of 20,000,000, from an input of a few kilobytes.
  for (int i = 0; i < 600; ++i) deep += R"({"a":)";
  deep += "1" + std::string(600, '}');
  const Case cases[] = {
      {"lists padded by many operations",
       {"-c", manyKeys},
       std::nullopt,
       3,
       "",
       "more than 1000000 nulls in one document"},
      {"a query that multiplies its input",
       {"-c", "-q", "..a..a..a"},
       deep,
       3,
       "",
       "query builds more than 20000000 result items"},
      {"an endless device", {"-c", "a: @/dev/zero"}, std::nullopt, 3, "", "not a regular file"},
      {"a FIFO without a writer",
       {"-c", "a: @" + fifo.string()},
       std::nullopt,
       3,
       "",
       "not a regular file"},
  };
  RunTable(cases);
}

// A query over a large JSON text stops reading once it has its answer, while other threads
// check the whole text: a fault after the answer must still end the run as the walk of the
// whole text on one thread ends it, with the same output, message and exit code, however
// the text comes in.
TEST(Tavlo, AFaultAfterTheAnswerFailsAsOnOneThread) {
  // `meta` stands before the long list, so the query meta.count has its answer almost at once and
  // leaves more than 1 MiB unread, with the fault at the end of it.
  std::string records = R"({"meta": {"count": 3}, "items": [)";
  // Just past the size from which the text is checked on other threads.
  for (int i = 0; records.size() < (std::size_t{1} << 20) + 100; ++i) {
    if (i) records += ", ";
    // Prices run from 0.5 to 99.5 and repeat, so the first one above 50 is 50.5 in record 50. That
    // keeps the answer to the filter query near the start of the text too.
    records += R"({"id": )" + std::to_string(i) + R"(, "name": "item-)" + std::to_string(i) +
               R"(", "price": )" + std::to_string(i % 100) + R"(.5, "tags": ["a", "b"]})";
  }
  // The brackets balance, so their depth is the one thing wrong with this tail: 1001 lists inside
  // the outer object make 1002 levels.
  std::string tooDeep;
  for (int i = 0; i < 1001; ++i) tooDeep += "[";
  tooDeep += std::string(1001, ']');
  // Each tail closes or breaks the text that `records` leaves open inside its list, so records and
  // tail together form the whole input.
  struct Tail {
    const char* name;
    std::string text;  // what follows the last record
    bool fails;        // strict JSON input fails with it
  };
  const Tail tails[] = {
      {"valid", "]}", false},
      {"a bad scalar", R"(], "x": nul})", true},
      {"a number out of range", R"(], "x": 1e400})", true},
      {"a lone surrogate", R"(], "x": "\ud800"})", true},
      {"bad UTF-8", "], \"x\": \"\xFF\"}", true},
      {"a repeated name", R"(], "meta": 1})", false},  // the last one counts
      {"nesting too deep", "], \"x\": " + tooDeep + "}", true},
      {"an unclosed list", R"(], "x": [1, 2)", true},
      {"a missing comma", R"(] "x": 1})", true},
      {"trailing garbage", "]} x", true},
  };
  TempDir dir;
  const char* const queries[] = {"meta.count", "items[0].name", "items[price > 50]|[0].name"};
  for (std::size_t t = 0; t < std::size(tails); ++t) {
    const Tail& tail = tails[t];
    const std::string text = records + tail.text;
    // The file is written anew for each tail under the same name, so it must be written before the
    // runs that read it.
    const fs::path json = dir.write("records.json", text);
    // The three ways in are a pipe whose format is detected, a pipe declared as JSON and a named
    // file. The index matters below: the first two get the text on standard input, the third gets
    // none.
    const std::vector<std::vector<std::string>> inputs = {
        {}, {"--input", "json"}, {"-f", json.string()}};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      // Each way in with each tail, and each query on every way in.
      const char* query = queries[(t + i) % std::size(queries)];
      const std::string what = std::string(tail.name) + ", " + query;
      std::vector<std::string> args = inputs[i];
      args.insert(args.end(), {"-c", "-q", query});
      // The run with one thread is the reference. Its arguments are copied before --threads is
      // added, so both runs differ in that option alone.
      std::vector<std::string> alone = args;
      alone.insert(alone.end(), {"--threads", "1"});
      const std::optional<std::string> piped = i < 2 ? std::optional(text) : std::nullopt;
      const ProgramRun want = RunTavlo(alone, piped);
      // `fails` describes strict JSON. For the pipe whose format is detected no exit code is fixed
      // here; that way in is just compared with its own run on one thread.
      if (i > 0) {
        EXPECT_EQ(want.exitCode, tail.fails ? 3 : 0) << what << want.err;
      }
      std::vector<std::string> checked = args;
      checked.insert(checked.end(), {"--threads", "3"});
      const ProgramRun got = RunTavlo(checked, piped);
      // The outcome must match in full. Output is compared as well as the code, so an answer that
      // was printed before the fault was noticed would show up here.
      EXPECT_EQ(got.exitCode, want.exitCode) << what << " " << args[0];
      EXPECT_EQ(got.out, want.out) << what << " " << args[0];
      EXPECT_EQ(got.err, want.err) << what << " " << args[0];
    }
  }
}

// Running out of memory anywhere ends with a message and the input error's exit code.
TEST(Tavlo, OutOfMemoryIsReportedNotAborted) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  // The same nested input as for the result bound above, but here the memory limit must be reached
  // before the query has built 20,000,000 items; otherwise the message would be the one about that
  // bound.
  std::string deep;
  for (int i = 0; i < 600; ++i) deep += R"({"a":)";
  deep += "1" + std::string(600, '}');
  RunInput input;
  input.stdinBytes = deep;
  // One document, and a stream on one thread and on several, where a worker runs out.
  for (const char* options : {"", " --input ndjson --threads 1", " --input ndjson --threads 4"}) {
    // The limit is set in a shell, so it applies to this child and not to the test itself. The
    // number is in KiB, about 100 MB of address space. exec replaces the shell with the program,
    // so the exit code and both outputs are the program's own.
    const ProgramRun run = RunProgram(
        "/bin/sh",
        {"-c", std::string("ulimit -v 100000; exec ") + TAVLO_BINARY + options + " -q ..a..a..a"},
        input);
    EXPECT_EQ(run.exitCode, 3) << options << ": " << run.err;
    EXPECT_EQ(run.out, "") << options;
    // The whole of standard error is compared, not a part of it, so a second message, for instance
    // one from each worker, would fail the test.
    EXPECT_EQ(run.err, "tavlo: out of memory\n") << options;
  }
}

TEST(Tavlo, ErrorPictureIsColoredOnlyWhenAsked) {
  // Standard error is a pipe here, so never colored.
  const ProgramRun run = RunTavlo({"--no-detect", "{a: 1} x"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err.find("\x1b["), std::string::npos);
  // The caret proves that a picture was drawn; without it, an empty message would pass the check
  // for escapes.
  EXPECT_NE(run.err.find("^"), std::string::npos);
}

TEST(Tavlo, DebugTracesGoToStandardError) {
  const ProgramRun run = RunTavlo({"-c", "--debug", "a: 1"});
  EXPECT_EQ(run.exitCode, 0);
  // Standard output is compared exactly, so a trace that strayed into it would break whoever reads
  // the result from a pipe.
  EXPECT_EQ(run.out, "{\"a\":1}\n");
  EXPECT_NE(run.err.find("Detected object, wrapping in { and }"), std::string::npos) << run.err;
}

// --debug names the route without changing it; --route tree forces the reference, which
// traces, and a route that does not fit the run leaves it to the tree.
TEST(Tavlo, DebugNamesTheRouteAndRouteForcesOne) {
  // The input has spaces that the compact output lacks, so a route that copied its input unchanged
  // would not pass.
  const std::string json = "{\"a\": [1, {\"b\": 2}]}";
  const std::string compact = "{\"a\":[1,{\"b\":2}]}\n";
  // `line` is what standard error must begin with. One line of NDJSON is too little to share out,
  // so that row names 1 thread although --threads asks for 3. A forced route that does not fit
  // still gives the right output with exit 0, and the line says why the tree ran. The last row
  // expects the streamed conversion to decline a repeated key.
  const struct {
    std::vector<std::string> args;
    std::string out;
    const char* line;
  } cases[] = {
      {{"--debug", "-c"}, compact, "tavlo: route: streamed conversion, 1 thread\n"},
      {{"--debug", "-q", "a[1].b"}, "2\n", "tavlo: route: lazy query, 1 thread\n"},
      {{"--debug", "--threads", "3", "--input", "ndjson", "-q", "a[1].b"},
       "2\n",
       "tavlo: route: NDJSON lines, 1 thread\n"},
      {{"--debug", "-c", "--route", "tree"}, compact, "tavlo: route: tree\n"},
      {{"--debug", "-c", "--route", "lazy-query"},
       compact,
       "tavlo: route: tree (--route lazy-query does not fit the run)\n"},
      {{"--debug", "-c"},
       "{\"a\":2}\n",
       "tavlo: route: tree (streamed conversion declined the input)\n"},
  };
  for (const auto& c : cases) {
    // The rows have no field for their input, so the one that needs a repeated key is recognised
    // by its expected output. A new row with that same output would get this input too.
    const bool repeated = c.out == "{\"a\":2}\n";
    const ProgramRun run = RunTavlo(c.args, repeated ? "{\"a\": 1, \"a\": 2}" : json);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
    // The route line must be the first thing on standard error, before the traces of the tree.
    EXPECT_TRUE(run.err.starts_with(c.line)) << run.err;
    // Only the tree traces.
    EXPECT_EQ(run.err.find("Setting key") != std::string::npos,
              std::string_view(c.line).starts_with("tavlo: route: tree"))
        << run.err;
  }
  // An unknown route name is wrong usage, unlike a known one that does not fit the run.
  EXPECT_EQ(RunTavlo({"--route", "fast", "-c"}, json).exitCode, 2);
}

TEST(Tavlo, CBOROutputReadsBackAsTheSameData) {
  // Covers the kinds that CBOR keeps apart and JSON partly cannot: integers of both signs, a
  // float, text, null in a nested map, a time, and bytes, where %aGk= is the base64 form of "hi".
  const std::string text = "a: 1, b: [-2, 2.5, x], c.d: null, e: 2020-01-01T12:00:00Z, f: %aGk=";
  const ProgramRun cbor = RunTavlo({"-o", "cbor", text});
  // Stops here on failure, since reading back an incomplete output would just add misleading
  // errors.
  ASSERT_EQ(cbor.exitCode, 0) << cbor.err;
  const ProgramRun back = RunTavlo({"-c", "--input", "cbor"}, cbor.out);
  EXPECT_EQ(back.exitCode, 0) << back.err;
  // Comparing with the direct conversion shows that the way through CBOR changed nothing. The
  // literal below it is needed as well, because both ways could go wrong in the same manner and
  // still agree.
  EXPECT_EQ(back.out, RunTavlo({"-c", text}).out);
  EXPECT_EQ(back.out,
            "{\"a\":1,\"b\":[-2,2.5,\"x\"],\"c\":{\"d\":null},\"e\":\"2020-01-01T12:00:00Z\","
            "\"f\":\"aGk=\"}\n");
}

TEST(Tavlo, BadCBORInputIsAnInputError) {
  // a1 announces a map of one entry and 61 a key of one byte, and there the input ends, so the
  // decoder must notice that the promised byte is missing.
  const ProgramRun run = RunTavlo({"-c", "--input", "cbor"}, std::string("\xa1\x61", 2));
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.out, "");
}

// Returns the files of a test data directory whose names start with `prefix`, the letter that
// marks the expected outcome: y for valid, n for invalid and i for left to the implementation.
// They are sorted because a directory is listed in no particular order, and failures should come
// in the same order on every machine.
std::vector<fs::path> conformanceFiles(const std::string& dir, char prefix) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(TAVLO_TESTDATA_DIR) / dir))
    if (entry.path().filename().string()[0] == prefix) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Every valid JSON document converts, and the output is stable: converting it again gives
// the same text.
TEST(Tavlo, ConvertsTheValidJSONConformanceFiles) {
  const auto files = conformanceFiles("json", 'y');
  // An empty list would let the loop below pass without having converted anything.
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const ProgramRun first = RunTavlo({"-c"}, test_support::ReadFile(file));
    EXPECT_EQ(first.exitCode, 0) << first.err;
    // After a failure there is no output to convert again, so the second run would just report the
    // same problem twice.
    if (first.exitCode != 0) continue;
    const ProgramRun second = RunTavlo({"-c"}, first.out);
    EXPECT_EQ(second.out, first.out);
  }
}

// Invalid or implementation-defined documents either convert or fail cleanly with exit 3
// and nothing on standard output; none crashes.
TEST(Tavlo, RejectsOrConvertsTheOtherJSONConformanceFiles) {
  auto files = conformanceFiles("json", 'n');
  const auto implementationDefined = conformanceFiles("json", 'i');
  files.insert(files.end(), implementationDefined.begin(), implementationDefined.end());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    // With TEXT given, a document that can be read also has to go through a patch, which may not
    // suit its kind; exit 3 is accepted for that as well.
    const ProgramRun run = RunTavlo({"-c", "patched: true"}, test_support::ReadFile(file));
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 3) << run.exitCode << run.err;
    if (run.exitCode == 3) {
      EXPECT_EQ(run.out, "");
    }
  }
}

// The examples of the CBOR standard decode to the values listed with them.
TEST(Tavlo, DecodesTheCBORConformanceExamples) {
  // The table is read in this process by the library, while its examples are decoded by the
  // program, so one run is started for each record.
  const UnmarshalResult table =
      Unmarshal(test_support::ReadFile(fs::path(TAVLO_TESTDATA_DIR) / "cbor/appendix_a.json"),
                ParseOptions{});
  ASSERT_FALSE(table.error) << table.error.Pretty();
  int compared = 0;
  for (const Value& record : table.value.asList()) {
    const Map& r = record.asMap();
    // The hex form serves as a label for failures. The bytes that are fed to the program come from
    // the base64 field below.
    const std::string hex(r.find("hex")->asString());
    SCOPED_TRACE(hex);
    const Base64Result bytes = DecodeBase64(r.find("cbor")->asString());
    ASSERT_TRUE(bytes.has_value());
    const ProgramRun run = RunTavlo({"-c", "--input", "cbor"}, *bytes);
    const Value* decoded = r.find("decoded");
    if (!decoded) {
      // Diagnostic-only examples (NaN, tags, simple values; f818 is not well-formed under
      // RFC 8949) decode or fail cleanly.
      EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 3) << run.err;
      continue;
    }
    // The exit code is checked before the skip that follows, so integers beyond 64 bits must still
    // decode even though their text is not compared.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Integers beyond the 64-bit range read back from the table as text, not numbers.
    if (decoded->isString() &&
        decoded->asString().find_first_not_of("-0123456789") == std::string_view::npos)
      continue;
    // Renders the listed value with the library's own writer, in the layout that -c selects, and
    // adds the line feed that the program prints after a result. Both sides then use the same
    // number format, and a difference means a different value.
    const std::string want = [&] {
      OutputSink sink(-1);
      WriteJSON(sink, *decoded, JSONLayout::Compact);
      return sink.text() + "\n";
    }();
    EXPECT_EQ(run.out, want);
    ++compared;
  }
  // Two kinds of records are passed over above. This bound makes sure that they do not grow to
  // cover most of the table unnoticed, for example when a field is renamed.
  EXPECT_GT(compared, 40);
}

}  // namespace
}  // namespace tavlo::cli
