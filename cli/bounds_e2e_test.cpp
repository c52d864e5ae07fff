// Hostile input against the built program: endless and huge input, devices named with -f,
// and small input that asks for huge work or memory. Every case must end with a clear error
// in bounded memory. The heavy ones run under an address space limit, so that a regression
// fails the test rather than the machine, and under a processor time limit, so that one
// that would run without end is ended.
#include <gtest/gtest.h>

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
};

ProgramRun runBounded(const Bounded& c) {
  RunInput input;
  if (!c.piped.empty()) {
    input.stdinBytes = c.piped;
    input.stdinRepeats = c.repeats;
  }
  input.addressSpaceKB = 2 * 1024 * 1024;
  input.cpuSeconds = 60;
  return RunProgram(TAVLO_BINARY, c.args, input);
}

void expectBounded(const Bounded& c) {
  SCOPED_TRACE(c.name);
  const ProgramRun run = runBounded(c);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  if (c.exitCode != 0) EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(c.errContains), std::string::npos) << run.err;
  if (c.peakMiB > 0) EXPECT_LT(run.peakKB, c.peakMiB * 1024 * kPeakSlack);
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
