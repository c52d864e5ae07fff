// Hostile input against the built program: endless and huge input, devices named with -f,
// and small input that asks for huge work or memory. Every case must end with a clear error
// in bounded memory. The heavy ones run under an address space limit, so that a regression
// fails the test rather than the machine, and under a processor time limit, so that one
// that would run without end is ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "cli/run_binary.hpp"
#include "value/limits.hpp"

namespace tavlo::cli {
namespace {

using test_support::ProgramRun;
using test_support::RunInput;
using test_support::RunProgram;
using test_support::TempDir;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's shadow memory and quarantine make the peak several times larger.
constexpr long kPeakSlack = 4;
#else
constexpr long kPeakSlack = 1;
#endif

constexpr std::size_t kMiB = std::size_t{1} << 20;

struct Bounded {
  const char* name;
  std::vector<std::string> args;
  std::string piped;  // piped this many times (or no input when empty)
  std::size_t repeats = RunInput::kEndless;
  std::string errContains;  // standard error holds this
  long peakMiB = 0;         // the peak resident memory must stay below this
  int exitCode = 3;
  bool discardOutput = false;  // standard output goes to /dev/null
};

ProgramRun runBounded(const Bounded& c) {
  RunInput input;
  if (!c.piped.empty()) {
    input.stdinBytes = c.piped;
    input.stdinRepeats = c.repeats;
  }
  if (c.discardOutput) input.stdoutPath = "/dev/null";
  input.addressSpaceKB = 2 * 1024 * 1024;
  input.cpuSeconds = 60;
  return RunProgram(TAVLO_BINARY, c.args, input);
}

void expectBounded(const Bounded& c) {
  SCOPED_TRACE(c.name);
  const ProgramRun run = runBounded(c);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  if (c.exitCode != 0) {
    EXPECT_EQ(run.out, "");
  }
  EXPECT_NE(run.err.find(c.errContains), std::string::npos) << run.err;
  if (c.peakMiB > 0) {
    EXPECT_LT(run.peakKB, c.peakMiB * 1024 * kPeakSlack);
  }
}

// Input that never ends, or is longer than the document size limit, stops as soon as it has
// passed the limit, whatever reads it, and the message states the limit.
TEST(Bounds, InputPastTheDocumentSizeLimitIsRefused) {
  const std::string zeros(64 * 1024, '\0');
  std::string yes;
  for (int i = 0; i < 4096; ++i) yes += "y\n";
  const std::string small = "--max-document-size=8M";
  const std::string past = "is larger than the document size limit of 8 MiB";
  const Bounded cases[] = {
      {"an endless line of a stream, at the default limit",
       {"--input", "ndjson", "-c"},
       zeros,
       RunInput::kEndless,
       "line 1 is larger than the document size limit of 512 MiB",
       700},
      {"an endless line of a stream on threads",
       {"--input", "ndjson", "--threads", "3", small},
       zeros,
       RunInput::kEndless,
       "line 1 " + past,
       64},
      {"endless notation (one long text), spilled",
       {"-c", small},
       yes,
       RunInput::kEndless,
       "standard input " + past,
       64},
      {"endless notation with TEXT",
       {"-c", small, "a: 1"},
       yes,
       RunInput::kEndless,
       "standard input " + past,
       64},
      {"endless strict JSON",
       {"-c", "--input", "json", small},
       zeros,
       RunInput::kEndless,
       "standard input " + past,
       64},
      {"endless CBOR",
       {"--input", "cbor", small},
       zeros,
       RunInput::kEndless,
       "standard input " + past,
       64},
      {"a named device read as a file",
       {"-c", "-f", "/dev/zero", small},
       "",
       0,
       "/dev/zero " + past,
       64},
      {"random bytes from a named device",
       {"-c", "-f", "/dev/urandom", small},
       "",
       0,
       "/dev/urandom " + past,
       64},
      {"a named device as strict JSON",
       {"-c", "--input", "json", "-f", "/dev/zero", small},
       "",
       0,
       "/dev/zero " + past,
       64},
      {"a named device as CBOR",
       {"--input", "cbor", "-f", "/dev/zero", small},
       "",
       0,
       "/dev/zero " + past,
       64},
      {"a named device as a stream",
       {"--input", "ndjson", "-f", "/dev/zero", small},
       "",
       0,
       "line 1 " + past,
       64},
  };
  for (const Bounded& c : cases) expectBounded(c);
}

// A few hundred bytes to a few MB of input that would ask for gigabytes of memory or output,
// or billions of steps.
TEST(Bounds, SmallInputThatAsksForMuchIsRefused) {
  const std::string mb(1 << 20, 'x');
  std::string swaps = "a: [" + mb + "]";
  for (int i = 0; i < 24; ++i) swaps += ", * ^ a[0]";
  // A balanced sum of 5,000 copies of a long text, the same of a list, and a chain of sums
  // that copies the whole text again at every step.
  std::function<std::string(int, const std::string&)> balanced = [&](int n,
                                                                     const std::string& leaf) {
    return n == 1 ? leaf : "(" + balanced(n / 2, leaf) + "+" + balanced(n - n / 2, leaf) + ")";
  };
  std::string chain = "s";
  for (int i = 0; i < 200; ++i) chain = "(" + chain + "+s)";
  const std::string texts = "{\"s\": \"" + mb + "\", \"l\": [\"" + mb + "\"]}";
  std::string frontInserts = "a[^0]: 1";
  for (int i = 1; i < 200'000; ++i) frontInserts += ", a[^0]: 1";
  std::string frontDeletes = "a[199999]: 1";
  for (int i = 0; i < 100'000; ++i) frontDeletes += ", a[0]: undefined";
  const std::string tooLarge = "builds a value larger than 64 MiB";
  const Bounded cases[] = {
      {"swaps that double a shared long text",
       {"-c", "-q", "a[0]"},
       swaps,
       1,
       "Swaps would copy more than 512 MiB in one document",
       200},
      {"a balanced sum of texts", {"-c", "--expr", balanced(5000, "s")}, texts, 1, tooLarge, 400},
      {"a balanced sum of lists", {"-c", "--expr", balanced(5000, "l")}, texts, 1, tooLarge, 400},
      {"a chain of sums", {"-c", "--expr", chain}, texts, 1, tooLarge, 400},
      {"inserts at the front",
       {"-c"},
       frontInserts,
       1,
       "Inserts and deletes would move more than 100000000 list items in one document",
       200},
      {"deletes at the front",
       {"-c"},
       frontDeletes,
       1,
       "Inserts and deletes would move more than 100000000 list items in one document",
       200},
  };
  for (const Bounded& c : cases) expectBounded(c);
}

// A document may nest 1000 levels of containers and no more, however it is read, queried,
// patched and written: a level deeper fails with exit 3 and writes nothing.
TEST(Bounds, OneDepthRuleForEveryModeQueryAndWriter) {
  struct Shape {
    const char* name;
    std::string open, close;
    std::string cborOpen;  // the CBOR head of one level
  };
  const Shape shapes[] = {
      {"maps", "{\"a\":", "}", "\xa1\x61\x61"},
      {"lists", "[", "]", "\x81"},
      {"a list of maps", "{\"a\":", "}", "\xa1\x61\x61"},
  };
  struct Route {
    std::vector<std::string> args;
    bool cbor = false;  // the input as CBOR
  };
  const Route routes[] = {
      {{"-c"}},
      {{"-o", "yaml"}},
      {{"-o", "cbor"}},
      {{"-o", "cli"}},
      {{"-o", "pretty"}},
      {{"-c", "z: 1"}},
      {{"-c", "-q", "..a"}},
      {{"-c", "-q", "..a", "z: 1"}},
      {{"-c", "--expr", "1"}},
      {{"--input", "json", "-c"}},
      {{"--input", "json", "-o", "yaml", "z: 1"}},
      {{"--input", "json", "-c", "-q", "..a"}},
      {{"--input", "ndjson", "-c"}},
      {{"--input", "ndjson", "-o", "cbor", "-q", "..a"}},
      {{"--input", "cbor", "-c"}, true},
      {{"--input", "cbor", "-o", "yaml", "-q", "..a"}, true},
  };
  for (const Shape& shape : shapes) {
    const bool listOfMaps = std::string_view(shape.name) == "a list of maps";
    for (std::size_t depth : {kMaxNestingDepth, kMaxNestingDepth + 1}) {
      // The list around the maps is one of the levels.
      const std::size_t inner = listOfMaps ? depth - 1 : depth;
      std::string json, cbor;
      if (listOfMaps) {
        json = "[";
        cbor = "\x81";
      }
      for (std::size_t i = 0; i < inner; ++i) json += shape.open, cbor += shape.cborOpen;
      json += "1";
      cbor += "\x01";
      for (std::size_t i = 0; i < inner; ++i) json += shape.close;
      if (listOfMaps) json += "]";
      for (const Route& route : routes) {
        SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(depth) + " levels, " +
                     testing::PrintToString(route.args));
        RunInput input;
        input.stdinBytes = route.cbor ? cbor : json + "\n";
        const ProgramRun run = RunProgram(TAVLO_BINARY, route.args, input);
        if (depth <= kMaxNestingDepth) {
          EXPECT_EQ(run.exitCode, 0) << run.err;
          EXPECT_EQ(run.err, "");
        } else {
          EXPECT_EQ(run.exitCode, 3) << run.err;
          EXPECT_EQ(run.out, "");
          EXPECT_NE(run.err.find("deeper than 1000 levels"), std::string::npos) << run.err;
        }
      }
    }
  }
}

extern "C" char** environ;

// Runs the program on the file `path` and reads `first` bytes of its output; then cuts the
// file to nothing and reads the rest. The program cannot have gone on far past what was read
// by then: it waits for the pipe of its output to be read.
ProgramRun runCuttingTheFile(const std::vector<std::string>& args, const std::string& path,
                             std::size_t first) {
  ProgramRun run;
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::vector<std::string> argStore = {TAVLO_BINARY};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, TAVLO_BINARY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) return run;
  char buf[65536];
  bool cut = false;
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    run.out.append(buf, std::size_t(n));
    if (!cut && run.out.size() >= first) {
      EXPECT_EQ(::truncate(path.c_str(), 0), 0);
      cut = true;
    }
  }
  for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;) run.err.append(buf, std::size_t(n));
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// A file cut short while its conversion is written out: the run fails as a failed read, and
// the output stops where it was still true to the file, without a final line feed and (JSON
// and YAML) with a last byte that no reader takes, so that it cannot pass for whole.
TEST(Bounds, OutputOfAFileCutShortCannotPassForWhole) {
  std::string records = "[";
  for (int i = 0; records.size() < 12 * kMiB; ++i) {
    if (i) records += ",\n";
    records += R"({"id": )" + std::to_string(i) + R"(, "name": "item )" + std::to_string(i) +
               R"(", "tags": ["a", "b"], "price": )" + std::to_string(i % 100) + ".5}";
  }
  records += "]\n";
  const TempDir dir("tavlo-bounds");
  const std::string path = (dir.path() / "records.json").string();
  for (const char* format : {"json", "yaml", "cbor"}) {
    for (const char* threads : {"1", "4"}) {
      SCOPED_TRACE(std::string(format) + " on " + threads + " threads");
      const std::vector<std::string> args = {"-o", format, "--threads", threads, "-f", path};
      dir.write("records.json", records);
      const ProgramRun whole = RunProgram(TAVLO_BINARY, args);
      ASSERT_EQ(whole.exitCode, 0) << whole.err;
      const ProgramRun cut = runCuttingTheFile(args, path, 64 * 1024);
      EXPECT_EQ(cut.exitCode, 4) << cut.err;
      EXPECT_NE(cut.err.find("the file was cut short while it was read"), std::string::npos)
          << cut.err;
      ASSERT_GE(cut.out.size(), 64 * 1024);
      ASSERT_LT(cut.out.size(), whole.out.size() / 2);
      std::string written = cut.out;
      if (std::string_view(format) != "cbor") {
        ASSERT_EQ(written.back(), '\x18');
        written.pop_back();
      }
      EXPECT_NE(written.back(), '\n');
      // Nothing made of the lost bytes: the output is the start of the whole one.
      EXPECT_EQ(whole.out.compare(0, written.size(), written), 0);
      // No reader takes it: the program's own for CBOR, Python's for JSON and YAML.
      RunInput again;
      again.stdinBytes = cut.out;
      const std::string_view f = format;
      const ProgramRun reread =
          f == "cbor" ? RunProgram(TAVLO_BINARY, {"--input", "cbor"}, again)
                      : RunProgram("/usr/bin/python3",
                                   {"-c", f == "json" ? "import sys, json; json.load(sys.stdin)"
                                                      : "import sys, yaml; "
                                                        "yaml.safe_load(sys.stdin.buffer.read())"},
                                   again);
      EXPECT_NE(reread.exitCode, 0) << reread.err;
    }
  }
}

// Memory in proportion to the input: a map takes tens of bytes for its one byte of CBOR, and
// a long text is written out in pieces rather than escaped whole into one buffer.
TEST(Bounds, MemoryStaysInProportionToTheInput) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's own memory would hide the proportion: smaller inputs, only run.
  constexpr std::size_t kMaps = 500'000;
  constexpr std::size_t kText = 6 * kMiB;
  constexpr bool kMeasured = false;
#else
  constexpr std::size_t kMaps = 4'000'000;
  constexpr std::size_t kText = 48 * kMiB;
  constexpr bool kMeasured = true;
#endif
  std::string maps = "\x9a";  // an array of 32-bit length
  for (int shift = 24; shift >= 0; shift -= 8) maps.push_back(char((kMaps >> shift) & 0xff));
  maps.append(kMaps, '\xa0');
  std::string text = "\x7a";  // a text of 32-bit length
  for (int shift = 24; shift >= 0; shift -= 8) text.push_back(char((kText >> shift) & 0xff));
  text.append(kText, '\x01');  // written as \u0001: six times its size
  const Bounded cases[] = {
      {"many empty maps",
       {"--input", "cbor", "-c", "-q", "[" + std::to_string(kMaps - 1) + "]"},
       maps,
       1,
       "",
       kMeasured ? long(kMaps * 90 / kMiB) + 16 : 0,
       0},
      {"a long text that JSON escapes",
       {"--input", "cbor", "-c"},
       text,
       1,
       "",
       kMeasured ? 160 : 0,
       0,
       true},
  };
  for (const Bounded& c : cases) expectBounded(c);
}

TEST(Bounds, ANamedDeviceIsReadAsAFile) {
  // Standard input on a device is no input; a device the user names is read: empty here.
  const ProgramRun named = RunProgram(TAVLO_BINARY, {"-c", "-f", "/dev/null", "a: 1"});
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(named.out, "{\"a\":1}\n");
  const ProgramRun yaml = RunProgram(TAVLO_BINARY, {"-c", "--input", "yaml", "-f", "/dev/null"});
  EXPECT_EQ(yaml.exitCode, 0) << yaml.err;
  EXPECT_EQ(yaml.out, "null\n");
}

// The limit itself is a document's size: one of exactly that many bytes is read, one byte
// more is refused, a regular file without being read.
TEST(Bounds, TheDocumentSizeLimitIsExact) {
  const TempDir dir("tavlo-bounds");
  const std::size_t limit = kMiB;
  const std::string fits = "\"" + std::string(limit - 2, 'x') + "\"";
  const std::string over = "\"" + std::string(limit - 1, 'x') + "\"";
  const std::string limitArg = "--max-document-size=" + std::to_string(limit);
  for (const char* mode : {"notation", "json", "ndjson"}) {
    SCOPED_TRACE(mode);
    for (bool asFile : {false, true}) {
      SCOPED_TRACE(asFile ? "a file" : "a pipe");
      const auto run = [&](const std::string& text) {
        std::vector<std::string> args = {"--input", mode, "-c", limitArg};
        if (!asFile) {
          RunInput input;
          input.stdinBytes = text;
          return RunProgram(TAVLO_BINARY, args, input);
        }
        args.push_back("-f");
        args.push_back(dir.write("doc", text).string());
        return RunProgram(TAVLO_BINARY, args);
      };
      const ProgramRun ok = run(fits);
      EXPECT_EQ(ok.exitCode, 0) << ok.err;
      EXPECT_EQ(ok.out, fits + "\n");
      const ProgramRun refused = run(over);
      EXPECT_EQ(refused.exitCode, 3);
      EXPECT_EQ(refused.out, "");
      EXPECT_NE(refused.err.find("is larger than the document size limit of 1 MiB"),
                std::string::npos)
          << refused.err;
    }
  }
  // A file edited in place is left as it was.
  const std::string path = dir.write("doc.json", over).string();
  const ProgramRun edited = RunProgram(TAVLO_BINARY, {"-i", path, "a: 1", limitArg});
  EXPECT_EQ(edited.exitCode, 3);
  EXPECT_NE(edited.err.find("is larger than the document size limit of 1 MiB"), std::string::npos)
      << edited.err;
  EXPECT_EQ(test_support::ReadFile(path), over);
}

TEST(Bounds, AStreamGoesOnAfterALineTooLongWithKeepGoing) {
  const std::string input = std::string(3 * kMiB, 'x') + "\n{\"a\":1}\n";
  for (const char* threads : {"1", "3"}) {
    RunInput piped;
    piped.stdinBytes = input;
    const ProgramRun run = RunProgram(
        TAVLO_BINARY,
        {"--input", "ndjson", "-c", "--keep-going", "--threads", threads, "--max-document-size=1M"},
        piped);
    EXPECT_EQ(run.exitCode, 3) << threads;
    EXPECT_EQ(run.out, "{\"a\":1}\n") << threads;
    EXPECT_NE(run.err.find("line 1 is larger than the document size limit of 1 MiB"),
              std::string::npos)
        << run.err;
  }
}

}  // namespace
}  // namespace tavlo::cli
