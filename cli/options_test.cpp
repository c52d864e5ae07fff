/*
 * Checks how a tavlo command line turns into Options, or into messages and an exit code, and how
 * an error picture gets its colours. Many tests are tables: a row of arguments is put behind a
 * program name, parsed, and compared with the expected field or failure. Two further tests hold
 * the plain-text shortcut to the argument parser, first on chosen rows and then on generated
 * command lines. They compare whole Options values with operator==, so a field that only one of
 * the two paths sets shows up as a difference.
 */
#include "cli/options.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cli/error_report.hpp"

namespace tavlo::cli {
namespace {

// Puts a program name in front, since argv[0] is not an argument. The pointer array lives only
// until the return, so the CommandLine handed back must own its strings, which its std::string
// members do.
CommandLine parse(std::initializer_list<const char*> args) {
  std::vector<const char*> argv = {"tavlo"};
  argv.insert(argv.end(), args);
  return ParseCommandLine(int(argv.size()), argv.data());
}

// Options and text are mixed on purpose: `-1,` starts with a dash but names no option, so it has
// to come through as notation text, in its place between the other two.
TEST(ParseCommandLine, ReadsOptionsAndKeepsNotationArguments) {
  CommandLine cmd = parse({"-c",
                           "-o",
                           "yaml",
                           "-q",
                           "",
                           "--expr",
                           "a > 1",
                           "-e",
                           "--strict",
                           "--unquoted",
                           "--force-float",
                           "--string-keys",
                           "--no-detect",
                           "--no-files",
                           "--debug",
                           "--input",
                           "cbor",
                           "a:",
                           "-1,",
                           "b: [x]"});
  // ASSERT rather than EXPECT, because the next line dereferences the optional; cmd.err then tells
  // why parsing ended.
  ASSERT_TRUE(cmd.options) << cmd.err;
  const Options& o = *cmd.options;
  EXPECT_EQ(o.output, OutputFormat::YAML);
  EXPECT_EQ(o.input, InputFormat::CBOR);
  EXPECT_TRUE(o.compact && o.exitStatus && o.strict && o.unquoted && o.forceFloat && o.stringKeys &&
              o.noDetect && o.noFiles && o.debug);
  ASSERT_TRUE(o.query);
  EXPECT_EQ(*o.query, "");  // an empty query is still a query
  EXPECT_EQ(o.expr, "a > 1");
  EXPECT_EQ(o.text, (std::vector<std::string>{"a:", "-1,", "b: [x]"}));

  // The counterpart of the empty query above: options that are not given stay unset, so a run can
  // tell `-q ""` from no `-q`.
  CommandLine plain = parse({"name:", "Alice"});
  ASSERT_TRUE(plain.options);
  EXPECT_FALSE(plain.options->query);
  EXPECT_FALSE(plain.options->expr);
  EXPECT_EQ(plain.options->output, OutputFormat::JSON);

  // Bracketed arguments stay whole, wherever they appear.
  CommandLine brackets = parse(
      {"-q", "[0]", "--expr", "[1,2]", "a:", "[x,y]", "[1, 2]", "[]", "\x01[", "--", "[a,,b]"});
  ASSERT_TRUE(brackets.options) << brackets.err;
  EXPECT_EQ(brackets.options->query, "[0]");
  EXPECT_EQ(brackets.options->expr, "[1,2]");
  // The `--` itself is dropped from the text, while the argument after it is kept. `[a,,b]` must
  // arrive with its empty item, not split at the commas or rebuilt as a list.
  EXPECT_EQ(brackets.options->text,
            (std::vector<std::string>{"a:", "[x,y]", "[1, 2]", "[]", "\x01[", "[a,,b]"}));

  // After `--`, even the names of real options are text, so compact stays false.
  CommandLine afterDashes = parse({"--", "-c", "--ops"});
  ASSERT_TRUE(afterDashes.options);
  EXPECT_FALSE(afterDashes.options->compact);
  EXPECT_EQ(afterDashes.options->text, (std::vector<std::string>{"-c", "--ops"}));
}

TEST(ParseCommandLine, UsageErrorsExitWithTwoAndPrintNothingOnStandardOutput) {
  // The first row spells out its type so that the rest can be bare brace lists. The size rows fail
  // for different reasons: 99999999999999999999 is above 2^64 - 1 already as digits, while
  // 17179869184T has digits that fit (2^34) and overflows only when multiplied by 2^40. Thread
  // counts 0 and 257 lie just outside the accepted range of 1 to 256.
  for (auto args : {std::initializer_list<const char*>{"--bogus"},
                    {"-o", "xml"},
                    {"-o", "0"},
                    {"-q"},
                    {"--input", "xml"},
                    {"--check", "a: 1"},
                    {"-i", "f.json", "-q", "a", "b: 1"},
                    {"-i", "f.json"},
                    {"-i", "f.txt", "a: 1"},
                    {"-n", "-f", "f.json"},
                    {"--keep-going", "-f", "f.json"},
                    {"--input", "yaml", "--threads", "4"},
                    {"--input", "cbor", "--threads", "2"},
                    {"--input", "json", "--threads", "0"},
                    {"--threads", "257"},
                    {"--input", "ndjson", "--threads", "0"},
                    {"--input", "ndjson", "--threads", "-1"},
                    {"--input", "ndjson", "--threads", "257"},
                    {"--input", "ndjson", "--threads", "x"},
                    {"--max-document-size", "0"},
                    {"--max-document-size", "12Q"},
                    {"--max-document-size", "1GB"},
                    {"--max-document-size", "-5"},
                    {"--max-document-size", "99999999999999999999"},
                    {"--max-document-size", "17179869184T"}}) {
    CommandLine cmd = parse(args);
    // Unset options are what keep the program from running. The message belongs in err, so that a
    // pipe reading standard output gets nothing.
    EXPECT_FALSE(cmd.options);
    EXPECT_EQ(cmd.exitCode, kExitUsage);
    EXPECT_TRUE(cmd.out.empty());
    EXPECT_FALSE(cmd.err.empty());
  }
}

TEST(ParseCommandLine, InputFormatFollowsTheFileNameUnlessNamed) {
  struct Case {
    std::vector<const char*> args;
    InputFormat want;
  };
  // Only the ending of the last path component counts, so `dir.json/a` is notation, and the match
  // is case-sensitive, so `a.JSON` is too. A format named with --input wins over the file name.
  const Case cases[] = {
      {{"-f", "a.json"}, InputFormat::JSON},
      {{"-f", "dir.json/a"}, InputFormat::Notation},
      {{"-f", "a.ndjson"}, InputFormat::NDJSON},
      {{"-f", "a.jsonl"}, InputFormat::NDJSON},
      {{"-f", "a.yml"}, InputFormat::YAML},
      {{"-f", "a.yaml"}, InputFormat::YAML},
      {{"-f", "a.cbor"}, InputFormat::CBOR},
      {{"-f", "a.JSON"}, InputFormat::Notation},
      {{"-f", "-"}, InputFormat::Notation},
      {{"--input", "yaml", "-f", "a.json"}, InputFormat::YAML},
      {{"--input", "jsonl"}, InputFormat::NDJSON},
      {{"-i", "a.yaml", "x: 1"}, InputFormat::YAML},
  };
  for (const Case& c : cases) {
    // Built by hand because parse() takes an initializer_list and the rows hold vectors.
    std::vector<const char*> argv = {"tavlo"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const CommandLine cmd = ParseCommandLine(int(argv.size()), argv.data());
    ASSERT_TRUE(cmd.options) << cmd.err;
    EXPECT_EQ(cmd.options->input, c.want) << c.args.back();
  }
}

// --threads sets the threads of a stream and those that check JSON input, for every input
// that can be JSON.
TEST(ParseCommandLine, ThreadsTakeEveryInputThatCanBeJSON) {
  struct Case {
    std::vector<const char*> args;
    std::size_t threads;
  };
  // 0 is expected only where --threads is absent; as a given value it is a usage error. Notation
  // input takes the option as well, and 1 and 256 are the two ends of the range.
  const Case cases[] = {
      {{"-q", "a"}, 0},
      {{"--threads", "4", "-q", "a"}, 4},
      {{"--threads", "1"}, 1},
      {{"--input", "json", "--threads", "256"}, 256},
      {{"-f", "a.json", "--threads", "2"}, 2},
      {{"-f", "a.jsonl", "--threads", "3"}, 3},
      {{"--input", "ndjson", "--threads", "8"}, 8},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"tavlo"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const CommandLine cmd = ParseCommandLine(int(argv.size()), argv.data());
    ASSERT_TRUE(cmd.options) << cmd.err;
    EXPECT_EQ(cmd.options->threads, c.threads) << c.args.back();
  }
  EXPECT_NE(
      parse({"--input", "yaml", "--threads", "2"}).err.find("--threads needs JSON or NDJSON input"),
      std::string::npos);
}

TEST(ParseCommandLine, DocumentSizesTakeBinaryUnits) {
  // The larger shifts start from std::size_t because an int would overflow: 2 << 30 is already
  // 2^31. The last row is the largest count a 64-bit size_t holds, and must be accepted, not
  // rounded or refused.
  const std::pair<const char*, std::size_t> sizes[] = {
      {"1", 1},
      {"1000", 1000},
      {"64K", 64 << 10},
      {"512M", std::size_t{512} << 20},
      {"2G", std::size_t{2} << 30},
      {"3T", std::size_t{3} << 40},
      {"18446744073709551615", SIZE_MAX},
  };
  for (const auto& [text, bytes] : sizes) {
    const CommandLine cmd = parse({"--max-document-size", text});
    ASSERT_TRUE(cmd.options) << cmd.err;
    EXPECT_EQ(cmd.options->maxDocumentBytes, bytes) << text;
  }
  EXPECT_EQ(parse({"-c"}).options->maxDocumentBytes, kMaxDocumentBytes);
}

TEST(ParseCommandLine, HelpAndVersionPrintAndSucceed) {
  // Help leaves options unset just as an error does; the exit code 0 and the text in out are what
  // set it apart.
  CommandLine help = parse({"--help"});
  EXPECT_FALSE(help.options);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("tavlo name: Alice, tags: [a, b], address.city: Berlin"),
            std::string::npos);
  EXPECT_NE(help.out.find("--exit-status"), std::string::npos);
  CommandLine version = parse({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
  // version number itself open.
  EXPECT_EQ(version.out.rfind("tavlo ", 0), 0u);
}

// A command line of plain text takes the shortcut, whatever its arguments hold, also after
// a few flags that take no value; any other argument that starts with `-` keeps it off. What
// the shortcut gives is what the argument parser gives.
TEST(ParseCommandLine, PlainTextShortcutTakesCommandLinesWithoutOptions) {
  struct Case {
    std::vector<const char*> args;
    bool plain;
  };
  // Only a dash at the start of an argument matters: `x\n-y` stays plain, while `-1` does not,
  // though the full parser may well read it as text. The short and long form of a flag count as
  // the same one, so `-c --compact` is a repeat and is declined.
  const Case cases[] = {
      {{}, true},
      {{"a:", "1"}, true},
      {{"name:", "Alice,", "tags:", "[a, b],", "address.city:", "Berlin", "t:", "@f.json"}, true},
      {{"a:", "{b: [1]}", "c=d", "é", "a,b", "x\n-y", "", "{}", "%%", "[1,2]", "\x01["}, true},
      {{"a:", "-1"}, false},
      {{"a: 1", "--"}, false},
      {{"-"}, false},
      // Flags that take no value, before the text, each once.
      {{"-c", "a: 1"}, true},
      {{"-c"}, true},
      {{"-n", "-c", "name:", "x"}, true},
      {{"--compact", "--sort-keys", "--null-input", "--exit-status", "--raw", "a"}, true},
      {{"-S", "-e", "-r", "[1]"}, true},
      {{"-c", "-c", "a"}, false},
      {{"-c", "--compact", "a"}, false},
      {{"-cS", "a"}, false},
      {{"a", "-c"}, false},
      {{"-c", "a", "-S"}, false},
      {{"-c", "--", "a"}, false},
      {{"-c=true", "a"}, false},
      {{"--compact=false", "a"}, false},
      {{"-o", "yaml", "a"}, false},
      {{"-M", "a"}, false},
      {{"--help"}, false},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"tavlo"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const int argc = int(argv.size());
    // Called directly, since the result of ParseCommandLine does not show which path produced it.
    const std::optional<Options> plain = PlainTextOptions(argc, argv.data());
    const std::string shown = c.args.empty() ? "(none)" : c.args.front() + std::string(" ...");
    EXPECT_EQ(plain.has_value(), c.plain) << shown;
    // Rows the shortcut declines have nothing to compare, and some, such as --help, give no
    // options from the parser either.
    if (plain) {
      const CommandLine parsed = ParseWithArgumentParser(argc, argv.data());
      ASSERT_TRUE(parsed.options) << shown;
      EXPECT_EQ(*plain, *parsed.options) << shown;
    }
  }
}

// ParseCommandLine against the argument parser alone, on generated command lines of option
// names, values, list and container markers, dashes and stray bytes: the same options, exit
// code and messages every time, whether or not the shortcut answered.
TEST(ParseCommandLine, PlainTextShortcutAgreesWithTheArgumentParser) {
  const std::vector<std::string> pieces = {
      "a:",     "1",      "b",       ",",         " ",
      "x.y",    "-",      "--",      "-c",        "-o",
      "json",   "yaml",   "-q",      "-n",        "-f",
      "a.json", "-i",     "--input", "ndjson",    "--keep-going",
      "-e",     "--expr", "--help",  "--version", "-S",
      "-C",     "-M",     "-r",      "=",         "a=b",
      "--x=1",  "-1",     "-.5",     "+",         "++",
      "/c",     "[",      "]",       "[x]",       "[a,b]",
      "[]",     "{",      "}",       "{}",        "%%",
      "%",      "\x01",   "@f",      "é",         "\n",
      "\t",     "\"",     "'",       "TEXT"};
  // A fixed seed gives the same command lines on each run, so a failure can be repeated.
  std::mt19937 rng(20261221);
  int shortcut = 0;
  for (int round = 0; round < 4000; ++round) {
    std::vector<std::string> args = {"tavlo"};
    // Zero to five arguments, each glued from zero to three pieces. No pieces gives an empty
    // argument, and gluing makes words the list lacks, such as `-c=` or `--json`.
    for (std::size_t n = rng() % 6; n > 0; --n) {
      std::string arg;
      for (std::size_t k = rng() % 4; k > 0; --k) {
        // About one piece in eight is a random byte instead. When it is NUL, c_str() ends the
        // argument there, for both parsers alike.
        if (rng() % 8 == 0)
          arg += char(rng() % 256);
        else
          arg += pieces[rng() % pieces.size()];
      }
      args.push_back(std::move(arg));
    }
    // The pointers are taken only once args is complete: a later push_back could move the strings
    // and leave earlier pointers dangling.
    std::vector<const char*> argv;
    std::string shown;
    for (const std::string& a : args) {
      argv.push_back(a.c_str());
      shown += " '" + a + "'";
    }
    const int argc = int(argv.size());
    const CommandLine want = ParseWithArgumentParser(argc, argv.data());
    const CommandLine got = ParseCommandLine(argc, argv.data());
    // Two unset optionals compare equal, so command lines that end in help or an error are
    // compared too, through the three checks that follow.
    EXPECT_EQ(got.options, want.options) << shown;
    EXPECT_EQ(got.exitCode, want.exitCode) << shown;
    EXPECT_EQ(got.out, want.out) << shown;
    EXPECT_EQ(got.err, want.err) << shown;
    if (PlainTextOptions(argc, argv.data())) ++shortcut;
  }
  // The generator reaches the shortcut often enough for the comparison to mean something.
  EXPECT_GT(shortcut, 400);
}

// The dots and carets of the last line select columns of the line above it. Six dots skip `alpha `
// and four carets cover `beta`, which agrees with the one-based col 7 of the message. In the wide
// case, two characters of two columns each and a space make the five dots.
TEST(ColorPicture, MarksTheSpanAndTheCarets) {
  const std::string pretty = "bad token at line 2 col 7\nfirst\nalpha beta gamma\n......^^^^";
  EXPECT_EQ(ColorPicture(pretty),
            "bad token at line 2 col 7\nfirst\nalpha \x1b[1;31mbeta\x1b[0m gamma\n"
            "......\x1b[1;31m^^^^\x1b[0m");
  // Columns are display columns: wide characters take two.
  EXPECT_EQ(ColorPicture("m\n名前 bad x\n.....^^^"),
            "m\n名前 \x1b[1;31mbad\x1b[0m x\n.....\x1b[1;31m^^^\x1b[0m");
  // Without a marker line nothing changes.
  EXPECT_EQ(ColorPicture("just a message"), "just a message");
  // Having several lines is not enough: the last one must be a marker line, and `b c` holds no
  // carets.
  EXPECT_EQ(ColorPicture("a\nb c"), "a\nb c");
}

}  // namespace
}  // namespace tavlo::cli
