// Runs the built tavlo program on in-place edits that must not lose data: a TEXT that would
// change what kind of value the file holds, files that are not regular, another process
// holding the file's lock, and many edits of one file at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_binary.hpp"
#include "tavlo/json_reader.hpp"

namespace tavlo::cli {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::ReadFile;
using test_support::RunInput;
using test_support::RunProgram;
using test_support::RunTavlo;
using test_support::TempDir;

// A TEXT that replaces the whole document with a scalar, or turns a list into a map (or the
// reverse, or a container into a scalar), is refused with exit 2 and the file untouched;
// --force applies it as the tree route would.
TEST(InPlaceSafety, KindChangesNeedForce) {
  TempDir dir;
  const std::string json = "{\"port\": 8080, \"list\": [1, 2], \"map\": {\"x\": 1}}\n";
  const std::string yaml = "port: 8080\nlist: [1, 2]\n";
  struct Refusal {
    const char* file;
    std::string content;
    std::vector<std::string> text;
    const char* errContains;
  };
  const Refusal refusals[] = {
      {"c.json",
       json,
       {"port=9090"},
       "c.json: TEXT would change the whole document from a map to a string (did you mean "
       "`port: 9090`?)"},
      {"c.json", json, {".port = 9090"}, "(did you mean `port: 9090`?)"},
      {"c.json", json, {".port: 9090"}, "whole document from a map to a number"},
      {"c.json", json, {"true"}, "whole document from a map to a boolean; --force allows it"},
      {"c.json", json, {"undefined"}, "whole document from a map to null"},
      {"c.json", json, {"[0]: 1"}, "whole document from a map to a list"},
      {"c.json", json, {"list.b: 2"}, "`list` from a list to a map"},
      {"c.json", json, {"list: {x: 1}"}, "`list` from a list to a map"},
      {"c.json", json, {"list: {}"}, "`list` from a list to a map"},
      {"c.json", json, {"map[]: 1"}, "`map` from a map to a list"},
      {"c.json", json, {"map: 5"}, "`map` from a map to a number"},
      {"c.json", json, {"port: 1, list: x"}, "`list` from a list to a string"},
      {"deep.json", "{\"a\": [{\"b\": [1]}]}", {"a[0].b.c: 1"}, "`a[0].b` from a list to a map"},
      {"s.json", "\"text\"", {"other"}, "whole document from a string to a string"},
      {"c.yaml", yaml, {"port=9090"}, "(did you mean `port: 9090`?)"},
      {"c.yaml", yaml, {"list.x: 1"}, "`list` from a list to a map"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.text[0]);
    const fs::path file = dir.write(r.file, r.content);
    std::vector<std::string> args = {"-i", file};
    args.insert(args.end(), r.text.begin(), r.text.end());
    const ProgramRun run = RunTavlo(args);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(r.errContains), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(file.string()), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(file), r.content);
    EXPECT_EQ(dir.names().size(), 1u);

    // With --force the edit is made, as it is on standard output.
    args.insert(args.begin() + 2, "--force");
    const ProgramRun forced = RunTavlo(args);
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    std::vector<std::string> piped = {"-c"};
    if (std::string(r.file).ends_with(".yaml")) piped = {"-c", "--input", "yaml"};
    piped.insert(piped.end(), r.text.begin(), r.text.end());
    RunInput in;
    in.stdinBytes = r.content;
    const ProgramRun tree = RunProgram(TAVLO_BINARY, piped, in);
    const ProgramRun after = RunTavlo({"-c", "-f", file.string()});
    EXPECT_EQ(after.out, tree.out);
    fs::remove(file);
  }

  // Edits that keep every container's kind go through without --force: new keys and items,
  // scalars replaced by scalars or by containers, deletions, swaps, an empty map for a map.
  const fs::path file = dir.write("c.json", json);
  for (const char* text : {"port: 9090", "list[]: 3, list[0]: x", "list[0]: [1]", "map.y: 2",
                           "port.a: 1", "map: {}", "list: undefined", "a ^ map"}) {
    SCOPED_TRACE(text);
    const ProgramRun run = RunTavlo({"-i", file, text});
    EXPECT_EQ(run.exitCode, 0) << run.err;
  }
  EXPECT_EQ(RunTavlo({"--force", "a: 1"}).exitCode, 2);
}

// Something that is not a regular file is refused before it is opened: a FIFO would block.
TEST(InPlaceSafety, RefusesFilesThatAreNotRegular) {
  TempDir dir;
  const fs::path fifo = dir.path() / "p.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = dir.path() / "d.json";
  fs::create_directory(folder);
  for (const fs::path& path : {fifo, folder, fs::path("/dev/null")}) {
    SCOPED_TRACE(path);
    const ProgramRun run = RunProgram(
        "/usr/bin/timeout", {"10", TAVLO_BINARY, "--input", "json", "-i", path.string(), "b: 2"});
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
  }
}

// An edit waits for the lock another process holds, then edits what that process wrote.
TEST(InPlaceSafety, WaitsForTheLock) {
  TempDir dir;
  const fs::path file = dir.write("f.json", "{\"a\": 1}");
  const fs::path ready = dir.path() / "ready";
  // The holder writes its content only after the edit has started, just before it lets go.
  const std::string script =
      "flock \"$1\" sh -c 'touch \"$2\"; sleep 0.5; printf \"{\\\"holder\\\": 1}\" > \"$1\"' x "
      "\"$1\" \"$2\" & while [ ! -e \"$2\" ]; do sleep 0.01; done; \"$3\" -i \"$1\" 'b: 2'; "
      "rc=$?; wait; exit $rc";
  const ProgramRun run = RunProgram(
      "/bin/sh", {"-c", script, "sh", file.string(), ready.string(), TAVLO_BINARY}, RunInput{});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(file), "{\"holder\": 1, \"b\": 2}");
}

// Many edits of one file at once: every one is applied.
TEST(InPlaceSafety, ConcurrentEditsAreAllApplied) {
  TempDir dir;
  const fs::path file = dir.write("f.json", "{\n  \"start\": 0\n}\n");
  constexpr int kEdits = 16;
  // Each loop turn runs in the background, so all edits start together.
  const std::string spawn = "i=1; while [ $i -le " + std::to_string(kEdits) +
                            " ]; do (\"$1\" -i \"$2\" \"k$i: $i\" || echo failed) & i=$((i+1)); "
                            "done; wait";
  const ProgramRun run =
      RunProgram("/bin/sh", {"-c", spawn, "sh", TAVLO_BINARY, file.string()}, RunInput{});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "") << run.err;
  JSONReadResult read = JSONReader(JSONReadOptions{}).Read(PaddedText(ReadFile(file)));
  ASSERT_TRUE(read.value.isMap()) << read.error.picture;
  const Map& map = read.value.asMap();
  EXPECT_EQ(map.size(), std::size_t(kEdits + 1));
  for (int i = 1; i <= kEdits; ++i) {
    const Value* v = map.find("k" + std::to_string(i));
    ASSERT_NE(v, nullptr) << i;
    EXPECT_EQ(v->asInt(), i);
  }
  EXPECT_EQ(dir.names(), std::vector<std::string>{"f.json"});
}

}  // namespace
}  // namespace tavlo::cli
