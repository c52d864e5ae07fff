// --where runs the built program: the documents kept over streams of JSON lines (as they
// came, or through -q, --expr, -o and TEXT), one document printed or not, -e when nothing is
// kept, and the errors of bad lines and bad expressions.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/run_binary.hpp"

namespace tavlo::cli {
namespace {

using test_support::Case;
using test_support::RunTable;

// Four lines that hold three documents, with statuses 500, 200 and 503; the third line is blank
// and yields nothing. The two spaces after the first comma show whether a kept line is passed on
// as it came, and the last line ends in CRLF where the expected output has a plain newline. The
// value of `n` is 2^53 + 1, which a double cannot hold: rounded to 9007199254740992, it would fail
// the test `n > 9007199254740992`.
const std::string kLog =
    "{\"status\": 500,  \"path\": \"/a\", \"n\": 9007199254740993}\n"
    "{\"status\":200,\"path\":\"/b\"}\n"
    "\n"
    "{\"status\": 503, \"path\": {\"x\": [1]}, \"tags\": [\"slow\"]}\r\n";

// Runs each row of one table against the program, most of them over the log above. The rows start
// with plain filtering, go on to its use with other options, and then cover exit codes, failing
// lines and expressions, and single documents.
TEST(Where, KeepsTheDocumentsForWhichTheExpressionIsTrue) {
  const std::vector<std::string> nd = {"--input", "ndjson"};
  // Puts the NDJSON arguments in front of a row's own. The rows near the end that do without it
  // give a single document, or no input at all.
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = nd;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // A row holds its name, arguments, input, exit code and expected output, and the error rows add
  // words from the message. TEXT is applied before the filter: `status: 7` turns all three
  // statuses into 7, so `status == 7` keeps every document. The filter in turn comes before
  // --expr, which doubles 500, 200 and 503 to 1000, 400 and 1006. A bad line gives exit code 3
  // even when --keep-going skips it, and the documents kept before a stop are still printed. A
  // missing `status` fails at the lookup with --strict, but only at the conversion to a number
  // without it.
  const Case cases[] = {
      {"lines as they came", with({"--where", "status >= 500"}), kLog, 0,
       "{\"status\": 500,  \"path\": \"/a\", \"n\": 9007199254740993}\n"
       "{\"status\": 503, \"path\": {\"x\": [1]}, \"tags\": [\"slow\"]}\n"},
      {"projected", with({"--where", "status >= 500", "-q", "path"}), kLog, 0,
       "\"/a\"\n{\"x\":[1]}\n"},
      {"exact integers", with({"--where", "status == 500 and n > 9007199254740992", "-q", "path"}),
       kLog, 0, "\"/a\"\n"},
      {"a function of the whole line", with({"--where", "tags contains \"slow\"", "-c"}), kLog, 0,
       "{\"status\":503,\"path\":{\"x\":[1]},\"tags\":[\"slow\"]}\n"},
      {"sorted keys change the line", with({"--where", "status == 200", "-S"}), kLog, 0,
       "{\"path\":\"/b\",\"status\":200}\n"},
      {"another format", with({"--where", "status == 200", "-o", "yaml"}), kLog, 0,
       "---\nstatus: 200\npath: /b\n"},
      {"with --expr", with({"--where", "status > 0", "--expr", "status * 2"}), kLog, 0,
       "1000\n400\n1006\n"},
      {"TEXT first", with({"--where", "status == 7", "status: 7", "-q", "path"}), kLog, 0,
       "\"/a\"\n\"/b\"\n{\"x\":[1]}\n"},
      {"-e, some kept", with({"-e", "--where", "status == 200"}), kLog, 0,
       "{\"status\":200,\"path\":\"/b\"}\n"},
      {"-e, none kept", with({"-e", "--where", "status == 201"}), kLog, 1, ""},
      {"none kept without -e", with({"--where", "status == 201"}), kLog, 0, ""},
      {"one thread", with({"--threads", "1", "--where", "status >= 500", "-q", "path"}), kLog, 0,
       "\"/a\"\n{\"x\":[1]}\n"},
      {"a bad line stops", with({"--where", "status >= 500"}), "{\"status\": 500}\n{\"status\n", 3,
       "{\"status\": 500}\n", "line 2"},
      {"a bad line skipped", with({"--keep-going", "--where", "status >= 500"}),
       "{\"status\n{\"status\": 500}\n", 3, "{\"status\": 500}\n", "line 1"},
      {"a failing expression", with({"--strict", "--where", "status > 1"}),
       "{\"status\": 2}\n{\"other\": 1}\n", 3, "{\"status\": 2}\n", "cannot get status"},
      {"a missing number", with({"--where", "status > 1"}), "{\"other\": 1}\n", 3, "",
       "unable to convert to number"},
      {"compact lines", with({"--where", "status > 1", "-c"}), "{\"status\": 2}\n", 0,
       "{\"status\":2}\n"},
      {"an expression that does not parse", with({"--where", "status >"}), kLog, 3, "",
       "incomplete expression"},
      {"one document kept", {"--where", "a > 1", "-c"}, "{\"a\": 2}", 0, "{\"a\":2}\n"},
      {"one document not kept", {"--where", "a > 1", "-c"}, "{\"a\": 1}", 0, ""},
      {"one document, -e", {"-e", "--where", "a > 1"}, "{\"a\": 1}", 1, ""},
      {"one document, query",
       {"--where", "a > 1", "-q", "b"},
       "{\"a\": 2, \"b\": [1]}",
       0,
       "[\n  1\n]\n"},
      {"TEXT alone", {"-n", "--where", "a == 1", "-o", "cli", "a: 1"}, std::nullopt, 0, "a: 1\n"},
      {"not with -i", {"-i", "x.json", "--where", "a", "a: 1"}, std::nullopt, 2, "", "--where"},
  };
  RunTable(cases);
}

}  // namespace
}  // namespace tavlo::cli
