// Edits of real-shaped files (testdata/edits: a workflow, Kubernetes manifests, a compose file
// with anchors and merge keys, settings in flow style over several lines, package.json, a
// tsconfig with comments, 4-space, tab and CRLF JSON, CRLF YAML) with --keep-layout and -i: the
// output differs from the file only in the lines the edit changes, it reads back as the tree
// route's result, and -i writes exactly what --keep-layout prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/run_binary.hpp"

namespace tavlo::cli {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::ReadFile;
using test_support::RunInput;
using test_support::RunProgram;
using test_support::TempDir;

ProgramRun tavlo(const std::vector<std::string>& args,
                 std::optional<std::string> piped = std::nullopt) {
  RunInput input;
  input.stdinBytes = std::move(piped);
  return RunProgram(TAVLO_BINARY, args, input);
}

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
      out.push_back("-" + x[i++]);
    }
  }
  return out;
}

struct Edit {
  const char* file;  // in testdata/edits
  std::vector<std::string> args;
  std::vector<std::string> diff;
  std::optional<std::size_t> doc = std::nullopt;  // --doc
};

// The values a file holds, one compact JSON line a document.
std::vector<std::string> values(const std::string& text, const std::string& format) {
  const ProgramRun read = tavlo({"--input", format, "-c"}, text);
  EXPECT_EQ(read.exitCode, 0) << read.err;
  return linesOf(read.out);
}

TEST(RealFiles, EditsChangeOnlyTheLinesTheyTouch) {
  const Edit edits[] = {
      // A GitHub workflow: comments, a flow list, a literal block scalar.
      {"workflow.yml",
       {"permissions.contents: write"},
       {"-  contents: read   # least privilege\n", "+  contents: write   # least privilege\n"}},
      {"workflow.yml", {"jobs.test.timeout-minutes: 10"}, {"+    timeout-minutes: 10\n"}},
      {"workflow.yml",
       {"on[]: workflow_dispatch"},
       {"-on: [pull_request, push]\n", "+on: [pull_request, push, workflow_dispatch]\n"}},
      {"workflow.yml", {"jobs.test.steps[^1]: {run: make lint}"}, {"+      - run: make lint\n"}},
      {"workflow.yml", {"jobs.test.steps[0]: undefined"}, {"-      - uses: actions/checkout@v4\n"}},
      {"workflow.yml",
       {"on[0] ^ on[1]"},
       {"-on: [pull_request, push]\n", "+on: [push, pull_request]\n"}},
      {"workflow.yml", {"jobs.test.env.CI: true"}, {"+    env:\n", "+      CI: true\n"}},
      // The file writes multi-line text as literal block scalars: so do new entries.
      {"workflow.yml",
       {"jobs.test.steps[]: {name: Lint, run: \"make lint\nmake vet\n\"}"},
       {"+      - name: Lint\n", "+        run: |\n", "+          make lint\n",
        "+          make vet\n"}},
      {"workflow.yml",
       {"jobs.test.steps[1].run: \"make\nmake check\n\""},
       {"-          make test\n", "+          make check\n"}},
      {"workflow.yml",
       {"jobs.test.steps[0] ^ jobs.test.steps[1]"},
       // The items trade places; the comment between them stays where it stands.
       {"-      - uses: actions/checkout@v4\n", "-      # the whole suite\n",
        "+      # the whole suite\n", "+      - uses: actions/checkout@v4\n"}},
      // Kubernetes manifests: every document takes the edit, or the one --doc names.
      {"manifests.yaml",
       {"metadata.labels.tier: frontend"},
       {"+  labels:\n", "+    tier: frontend\n", "-  labels: {app: web}\n",
        "+  labels: {app: web, tier: frontend}\n"}},
      {"manifests.yaml", {"spec.replicas: 3"}, {"-  replicas: 2\n", "+  replicas: 3\n"}, 1},
      {"manifests.yaml",
       {"spec.ports[]: {port: 443, targetPort: 8443}"},
       {"+  - port: 443\n", "+    targetPort: 8443\n"},
       0},
      {"manifests.yaml",
       {"spec.template.spec.containers[0].image: undefined"},
       {"-        image: \"nginx:1.25\"\n"},
       1},
      {"manifests.yaml",
       {"metadata.labels ^ metadata.name"},
       {"-  name: web\n", "-  labels: {app: web}\n", "+  name: {app: web}\n", "+  labels: web\n"},
       1},
      // docker-compose: anchors, merge keys, quoting kept and followed.
      {"compose.yml",
       {"services.db.image: postgres:17"},
       {"-    image: 'postgres:16'\n", "+    image: 'postgres:17'\n"}},
      {"compose.yml", {"services.web.restart: always"}, {"+    restart: always\n"}},
      {"compose.yml", {"services.web.ports[]: 443:443"}, {"+      - \"443:443\"\n"}},
      {"compose.yml",
       {"services.db: undefined"},
       {"-  db:\n", "-    <<: *common\n", "-    image: 'postgres:16'\n"}},
      {"compose.yml", {"services.cache.image: redis"}, {"+  cache:\n", "+    image: redis\n"}},
      // The service config of the issue: comments and number spelling stay.
      {"service.yml", {"server.port: 9090"}, {"-  port: 8080\n", "+  port: 9090\n"}},
      {"service.yml", {"server.host: undefined"}, {"-  host: example.org   # public name\n"}},
      {"service.yml",
       {"server.tls.cert: /etc/cert.pem"},
       {"+  tls:\n", "+    cert: /etc/cert.pem\n"}},
      {"crlf.yml",
       {"keywords[]: yaml, version: 1.0.1"},
       {"-version: 1.0.0\r\n", "+version: \"1.0.1\"\r\n", "+  - yaml\r\n"}},
      {"crlf.yml", {"keywords[0]: undefined"}, {"-  - cli   # first\r\n"}},
      // Flow collections over several lines, with comments.
      {"settings.yml", {"ignore[]: coverage"}, {"-  dist\n", "+  dist,\n", "+  coverage\n"}},
      {"settings.yml",
       {"rules.quotes: undefined"},
       {"-  max-line: 100,  # wide screens\n", "-  quotes: single\n",
        "+  max-line: 100  # wide screens\n"}},
      {"settings.yml", {"ignore[0]: undefined"}, {"-  build,  # generated\n"}},
      // JSON.
      {"package.json",
       {"version: 1.0.1"},
       {"-  \"version\": \"1.0.0\",\n", "+  \"version\": \"1.0.1\",\n"}},
      {"package.json",
       {"dependencies.chalk: \"^5\""},
       {"-  \"dependencies\": {\"left-pad\": \"^1.3.0\"},\n",
        "+  \"dependencies\": {\"left-pad\": \"^1.3.0\", \"chalk\": \"^5\"},\n"}},
      {"package.json",
       {"files[]: docs"},
       {"-  \"files\": [\"lib\", \"bin\"]\n", "+  \"files\": [\"lib\", \"bin\", \"docs\"]\n"}},
      {"package.json",
       {"files[^0]: src"},
       {"-  \"files\": [\"lib\", \"bin\"]\n", "+  \"files\": [\"src\", \"lib\", \"bin\"]\n"}},
      {"package.json",
       {"name ^ version"},
       {"-  \"name\": \"demo\",\n", "-  \"version\": \"1.0.0\",\n", "+  \"name\": \"1.0.0\",\n",
        "+  \"version\": \"demo\",\n"}},
      {"package.json",
       {"engines.node: \">=18\""},
       {"-  \"files\": [\"lib\", \"bin\"]\n", "+  \"files\": [\"lib\", \"bin\"],\n",
        "+  \"engines\": {\"node\": \">=18\"}\n"}},
      {"tsconfig.json",
       {"compilerOptions.strict: undefined"},
       {"-    \"strict\": true, // keep on\n"}},
      {"tsconfig.json",
       {"include[]: test"},
       {"-  \"include\": [\"src\"], // sources\n",
        "+  \"include\": [\"src\", \"test\"], // sources\n"}},
      {"four-spaces.json",
       {"servers[1].port: 82"},
       {"-        {\"host\": \"b\", \"port\": 81}\n",
        "+        {\"host\": \"b\", \"port\": 82}\n"}},
      {"four-spaces.json", {"ratio: undefined"}, {"-    \"ratio\": 1.50,\n"}},
      {"tabs.json", {"a.b[]: 3"}, {"-\t\t\t2\n", "+\t\t\t2,\n", "+\t\t\t3\n"}},
      {"tabs.json",
       {"d.e: 1"},
       {"-\t\"c\": true\n", "+\t\"c\": true,\n", "+\t\"d\": {\n", "+\t\t\"e\": 1\n", "+\t}\n"}},
      {"crlf.json",
       {"list[]: y, b: 2"},
       {"-    \"x\"\r\n", "+    \"x\",\r\n", "+    \"y\"\r\n", "-  \"n\": 1.0\r\n",
        "+  \"n\": 1.0,\r\n", "+  \"b\": 2\r\n"}},
  };
  TempDir dir;
  for (const Edit& e : edits) {
    const std::string text = e.args.front();
    SCOPED_TRACE(std::string(e.file) + ": " + text);
    const fs::path file = fs::path(TAVLO_TESTDATA) / e.file;
    const std::string content = ReadFile(file);
    const bool yaml = file.extension() != ".json";
    std::vector<std::string> docArgs;
    if (e.doc) docArgs = {"--doc", std::to_string(*e.doc)};

    std::vector<std::string> args = {"--keep-layout", "-f", file.string()};
    args.insert(args.end(), docArgs.begin(), docArgs.end());
    args.insert(args.end(), e.args.begin(), e.args.end());
    const ProgramRun spliced = tavlo(args);
    ASSERT_EQ(spliced.exitCode, 0) << spliced.err;
    EXPECT_EQ(lineDiff(content, spliced.out), e.diff);

    // The tree route's result for each document (only the one --doc names changes).
    const std::string format = yaml ? "yaml" : "jsonc";
    std::vector<std::string> want = values(content, format);
    const std::vector<std::string> edited = [&] {
      std::vector<std::string> treeArgs = {"--input", format, "-c", "-f", file.string(), text};
      if (!yaml) treeArgs.insert(treeArgs.begin(), {"--route", "tree"});
      const ProgramRun tree = tavlo(treeArgs);
      EXPECT_EQ(tree.exitCode, 0) << tree.err;
      return linesOf(tree.out);
    }();
    ASSERT_EQ(edited.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
      if (!e.doc || *e.doc == i) want[i] = edited[i];
    EXPECT_EQ(values(spliced.out, format), want);

    const fs::path copy = dir.write(std::string("edited-") + e.file, content);
    std::vector<std::string> inPlace = {"-i", copy.string()};
    inPlace.insert(inPlace.end(), docArgs.begin(), docArgs.end());
    inPlace.insert(inPlace.end(), e.args.begin(), e.args.end());
    const ProgramRun run = tavlo(inPlace);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(copy), spliced.out);
  }
}

// Edits that cannot be spliced: inside a node an alias shares, or where a rewrite would
// lose what the text holds. The file stays as it was and the message says why.
TEST(RealFiles, EditsThatWouldLoseDataAreRefused) {
  struct Refusal {
    const char* file;
    std::vector<std::string> args;
    const char* says;
  };
  const Refusal refusals[] = {
      {"compose.yml",
       {"x-common.restart: always"},
       "inside the node anchored &common, which the alias *common also stands for"},
      {"compose.yml",
       {"services.web.restart: undefined"},
       "it comes from a merge key (<<)), and writing the file anew would lose its anchors and "
       "aliases, merge keys"},
      {"manifests.yaml", {"--doc", "2", "a: 1"}, "it holds 2 (--doc 0 to 1)"},
  };
  TempDir dir;
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.args.back());
    const std::string content = ReadFile(fs::path(TAVLO_TESTDATA) / r.file);
    const fs::path copy = dir.write(r.file, content);
    std::vector<std::string> args = {"-i", copy.string()};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const ProgramRun run = tavlo(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(copy), content);
  }
  // On the alias's own path the edit is the alias's: it gets a value of its own.
  const fs::path file = dir.write("aliased.yml", "base: &b {x: 1}\nother: *b   # same\n");
  const ProgramRun run = tavlo({"-i", file.string(), "other.x: 2"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(file), "base: &b {x: 1}\nother: {x: 2}   # same\n");
  // Without anything a rewrite would lose, an edit that cannot be spliced is written anew.
  const fs::path plain = dir.write("plain.yml", "--- 1\n");
  const ProgramRun rewritten = tavlo({"-i", plain.string(), "--force", "a: 1"});
  ASSERT_EQ(rewritten.exitCode, 0) << rewritten.err;
  EXPECT_EQ(ReadFile(plain), "a: 1\n");
}

}  // namespace
}  // namespace tavlo::cli
