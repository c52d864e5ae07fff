// The NDJSON filter against the reference that reads every line whole: generated lines of
// every kind (escaped and repeated names, huge and 21+ digit numbers, deep nesting, byte-order
// marks, bad JSON) under expressions the members-only path answers and ones it leaves to the
// interpreter, on one thread and several.
#include "tavlo/ndjson_filter.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kesso/kesso.hpp"
#include "tavlo/json/internal/ndjson_batch.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/padded_text.hpp"
#include "tavlo/testing/json_documents.hpp"
#include "tavlo/testing/ndjson_filter_reference.hpp"

namespace tavlo {
namespace {

using Kind = NDJSONLineOutcome::Kind;

// Gives one line without its line feed. Of the eight equally likely picks, one each goes to a
// whole document, white space, a bare value and deep brackets; the other four build an object from
// the tables, so about half of the lines are objects.
std::string generatedLine(std::mt19937_64& rng, testing::JSONDocuments& documents) {
  // Gives 0 to n - 1, so n must not be zero.
  const auto pick = [&](std::size_t n) { return std::size_t(rng() % n); };
  static const char* const kValues[] = {"0",
                                        "-1",
                                        "7",
                                        "9223372036854775807",
                                        "9223372036854775808",
                                        "18446744073709551616",
                                        "123456789012345678901234",
                                        "1e400",
                                        "-0.0",
                                        "2.5",
                                        "1e-400",
                                        "true",
                                        "false",
                                        "null",
                                        "\"s\"",
                                        "\"\\u0073\"",
                                        "\"\"",
                                        "[]",
                                        "[1, 2]",
                                        "{}",
                                        "{\"a\": 1}",
                                        "\"\\ud800\"",
                                        "[[[[[[[[[[1]]]]]]]]]]",
                                        "\"x\\\"y\"",
                                        "01",
                                        "1.",
                                        "\"\xff\""};
  static const char* const kNames[] = {"a", "b", "s", "\\u0061", "a b", "", "é", "ok"};
  switch (pick(8)) {
    case 0: {
      std::string doc = documents.document();
      // A line feed inside the document would split it into several lines. Between tokens a space
      // means the same to JSON.
      for (char& c : doc)
        if (c == '\n') c = ' ';
      return doc;
    }
    case 1:
      // Takes the first 0 to 3 characters of the literal: 2 gives a space and a tab, 0 gives an
      // empty line.
      return std::string(" \t\r", pick(4));
    case 2:
      return kValues[pick(std::size(kValues))];
    case 3:
      // The two counts are drawn apart, each from 1000 to 1002, so the brackets balance in about
      // one case of three.
      return std::string(1000 + pick(3), '[') + std::string(1000 + pick(3), ']');
    default: {
      std::string out = pick(10) == 0 ? "\xEF\xBB\xBF{" : "{";
      for (std::size_t i = 0, n = pick(5); i < n; ++i) {
        out += std::string(i ? ", " : "") + "\"" + kNames[pick(std::size(kNames))] + "\": ";
        out += kValues[pick(std::size(kValues))];
      }
      // One object in twenty stays unclosed and is bad JSON.
      return out + (pick(20) == 0 ? "" : "}");
    }
  }
}

// The empty entry means no expression at all, while "a >" and "()" are expected not to parse. The
// entry ending in 806 needs exact integers: as doubles, it and the value 9223372036854775807 both
// round to 2^63, and the comparison would turn false.
const char* const kWheres[] = {
    "",
    "a > 1",
    "a == 1 or b == \"s\"",
    "not ok",
    "a + b > 2",
    "s",
    "a",
    "@ == 1",
    "a.b > 0",
    "length(s) > 0",
    "a * 2 < 9",
    "a > 9223372036854775806",
    "b contains \"s\"",
    "a >",
    ",",
    "()",
};
// The names and dotted names can be read as members alone. A bracket makes memberNames give
// nothing, so those queries need the whole document.
const char* const kQueries[] = {"", "a", "s", "a.b", "a[0]", "[0]"};

// Each round runs one set of 1 to 30 lines under every expression, strict and not, with one query
// drawn for each combination. The reference's output and failed line numbers must come back from
// the block call on one thread and on three, then as Values, and at last each line's outcome is
// compared by itself.
TEST(NDJSONFilter, GeneratedLinesGiveWhatTheWholeDocumentGives) {
  // A fixed seed repeats the same draws in each run, so a failure can be reproduced.
  std::mt19937_64 rng(17);
  testing::JSONDocuments documents(17, testing::JSONDocuments::kNotationKeys);
  int decided = 0;
  for (int round = 0; round < 60; ++round) {
    std::string bytes;
    for (int i = 0, n = 1 + int(rng() % 30); i < n; ++i)
      bytes += generatedLine(rng, documents) + "\n";
    for (const char* where : kWheres) {
      for (const bool strict : {false, true}) {
        NDJSONFilterOptions options;
        options.where = where;
        options.strict = strict;
        options.query = kQueries[rng() % std::size(kQueries)];
        const auto filter = NDJSONFilter::Make(options);
        if (!filter) {
          // Only these two expressions may be refused. Any other refusal fails the test instead of
          // quietly skipping its lines.
          EXPECT_TRUE(std::string(where) == "a >" || std::string(where) == "()") << where;
          continue;
        }
        const auto want = testing::ReferenceFilter(bytes, options);
        for (const std::size_t threads : {1, 3}) {
          NDJSONBlockOptions block;
          block.threads = threads;
          // Without this the result would stop at the first failed line and could not match the
          // reference's full list.
          block.keepGoing = true;
          // The number of runs is capped at the size divided by this value, so 1 lets even a few
          // short lines be split among three threads.
          block.bytesPerThread = 1;
          const NDJSONBlockResult got = FilterNDJSON(bytes, *filter, block);
          SCOPED_TRACE(std::string("where ") + where + " query " + options.query);
          EXPECT_EQ(got.output, want.first) << bytes;
          std::vector<std::size_t> failed;
          for (const NDJSONLineFailure& f : got.failures) failed.push_back(f.line);
          EXPECT_EQ(failed, want.second) << bytes;
          // The same lines as Values: what the query finds, one a line.
          if (options.query.empty() || threads == 1) continue;
          // Values replace the written output, so they are written here in the same layout to be
          // compared. Without a query the output is the line as it came, whose spacing a Value
          // does not keep, which is why that case is skipped above. Using several threads also
          // checks that the runs' values are joined in order.
          block.values = true;
          const NDJSONBlockResult values = FilterNDJSON(bytes, *filter, block);
          std::string written;
          for (const Value& v : values.values)
            written += *ToJSON(v, JSONLayout::Compact, KeyOrder::Entered) + "\n";
          EXPECT_EQ(written, want.first) << bytes;
        }
        // Line by line, the outcome itself.
        NDJSONFilter::Lines lines(*filter);
        // One Lines object takes all the lines, so anything left over from one line would show in
        // the next. Batch is not called on it, so this covers the path without the batched pass.
        std::string_view rest = bytes;
        while (!rest.empty()) {
          const std::string_view line = rest.substr(0, rest.find('\n'));
          // Steps over the line feed too. This relies on every line ending in one; otherwise it
          // would step past the end.
          rest.remove_prefix(line.size() + 1);
          // Where reads beyond the end of the line, so each line gets a copy with padding, which
          // must outlive the call.
          const PaddedText padded(line);
          const Kind kind = lines.Where(padded.view()).kind;
          // The reference gets an empty query because Where judges the expression alone; a failing
          // query must not count here.
          EXPECT_EQ(int(kind),
                    int(testing::ReferenceFilterLine(line, {options.where, "", strict}).kind))
              << where << " on " << line;
          decided += kind == Kind::Kept || kind == Kind::Dropped;
        }
      }
    }
  }
  // Guards against a run in which nearly every line fails or is blank and the comparisons prove
  // little.
  EXPECT_GT(decided, 2000);
}

// The batched pass on its own, with batches small enough that lines outrun them and that
// it starts over after lines it cannot follow: where it answers, the line reader agrees.
TEST(NDJSONFilter, TheBatchedPassDecidesAsTheLineReaderDoes) {
  std::mt19937_64 rng(23);
  testing::JSONDocuments documents(23, testing::JSONDocuments::kNotationKeys);
  // Lines that are not one document each: several on a line, one over several lines,
  // something after one, a document that is no object.
  static const char* const kShapes[] = {"{\"a\": 1} {\"a\": 3}",
                                        "{\"a\": 3}}",
                                        "{\"a\": 3} x",
                                        "{\"a\":\n3}",
                                        "{\"a\":\n\n3}",
                                        "{\"a\": 3}\t\r ",
                                        "\"s\"",
                                        "[{\"a\": 3}]",
                                        "{\"a\": 3",
                                        "[\n{\"a\": 3}]",
                                        "{\"a\": 3},",
                                        "3",
                                        "{\"s\": \"s\"}{}",
                                        "}",
                                        "{",
                                        "{\"a\"\r\n: 3}",
                                        "{\"a\": 3\n}\n"};
  int answered = 0, left = 0;
  for (int round = 0; round < 80; ++round) {
    std::string bytes;
    for (int i = 0, n = 1 + int(rng() % 60); i < n; ++i) {
      // Mostly lines it can answer, so that it runs long before it meets another kind.
      const std::size_t kind = rng() % 8;
      // Five of eight lines are plain objects with "a" from 0 to 4, one is a shape from the table,
      // and two are generated.
      if (kind < 5)
        bytes += "{\"a\": " + std::to_string(int(rng() % 5)) + ", \"s\": \"s\"}";
      else if (kind == 5)
        bytes += kShapes[rng() % std::size(kShapes)];
      else
        bytes += generatedLine(rng, documents);
      bytes += rng() % 10 ? "\n" : "\r\n";
    }
    const std::size_t size = bytes.size();
    // The batch may read past the region, so the padding is there but not counted in the size.
    // Appending can move the buffer, so the view is made only afterwards.
    bytes.append(PaddedText::kPadding, '\0');
    const std::string_view region(bytes.data(), size);
    for (const char* where : kWheres) {
      for (const bool strict : {false, true}) {
        const kesso::ParseResult parsed = kesso::Parse(where);
        if (parsed.err) continue;
        kesso::InterpreterOptions options;
        if (strict) options.push_back(kesso::StrictMode);
        const std::optional<kesso::FlatProgram> program =
            kesso::FlatProgram::Compile(parsed.ast, options);
        // An expression that does not compile to a flat program has no batched pass to test.
        if (!program) continue;
        // The generated bracket lines are 2000 to 2004 bytes long, so they exceed a batch of 200
        // but fit in one of 4096.
        for (const std::size_t batchBytes : {std::size_t{200}, std::size_t{4096}}) {
          // Holds references to the program and the region, and its stream only moves forward, so
          // the lines below must be views into that region, given in order.
          detail::NDJSONBatch batch(*program, region, batchBytes);
          std::string_view rest = region;
          while (!rest.empty()) {
            std::string_view line = rest.substr(0, rest.find('\n'));
            // Has to come before the carriage return is cut off, since it counts on the line's
            // full length.
            rest.remove_prefix(line.size() + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            // Decide leaves blank lines unanswered anyway; skipping them keeps them out of the
            // count of lines left.
            if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
            const std::optional<bool> got = batch.Decide(line);
            if (!got) {
              ++left;
              continue;
            }
            ++answered;
            // A line the reference calls Failed matches neither answer, so the pass must leave bad
            // JSON undecided.
            const Kind want = testing::ReferenceFilterLine(line, {where, "", strict}).kind;
            EXPECT_EQ(int(want), int(*got ? Kind::Kept : Kind::Dropped))
                << where << " on " << line << " (batches of " << batchBytes << ")";
          }
        }
      }
    }
  }
  // Both counts need a floor: the first shows that the pass really answers, the second that it
  // also met lines it had to give up.
  EXPECT_GT(answered, 10000) << left;
  EXPECT_GT(left, 1000) << answered;
}

TEST(NDJSONFilter, AKeptLineIsWrittenAsItCameAndFailuresNameTheirLine) {
  const auto filter = NDJSONFilter::Make({.where = "s >= 500"});
  ASSERT_TRUE(filter);
  EXPECT_TRUE(filter->readsMembersOnly());
  const std::string bytes =
      "{\"s\": 500,  \"p\" : \"/a\"}\n{\"s\": 200}\n\n  \n{\"s\": 503, \"x\": [1,\n{\"s\": 1e3}";
  NDJSONBlockResult r = FilterNDJSON(bytes, *filter);
  EXPECT_EQ(r.output, "{\"s\": 500,  \"p\" : \"/a\"}\n");
  ASSERT_EQ(r.failures.size(), 1u);
  EXPECT_EQ(r.failures[0].line, 5u);
  EXPECT_TRUE(r.failures[0].badJSON);
  r = FilterNDJSON(bytes, *filter, {.threads = 1, .keepGoing = true});
  // The last line keeps its spelling 1e3 and gains the line feed it lacked.
  EXPECT_EQ(r.output, "{\"s\": 500,  \"p\" : \"/a\"}\n{\"s\": 1e3}\n");
  // Values, with the query.
  const auto projected = NDJSONFilter::Make({.where = "s >= 500", .query = "p"});
  r = FilterNDJSON(bytes, *projected,
                   {.threads = 2, .keepGoing = true, .values = true, .bytesPerThread = 1});
  ASSERT_EQ(r.values.size(), 2u);
  EXPECT_EQ(r.values[0].asString(), "/a");
  EXPECT_TRUE(r.values[1].isNull());
  // Without keepGoing the first failure ends the output, on any number of threads.
  for (const std::size_t threads : {1, 2, 4}) {
    // With several threads a later run may already have kept the line with 900. Joining stops
    // after the run that failed, so its output must not appear.
    r = FilterNDJSON(bytes + "\n{\"s\": 900}", *filter, {.threads = threads, .bytesPerThread = 1});
    EXPECT_EQ(r.output, "{\"s\": 500,  \"p\" : \"/a\"}\n") << threads;
    ASSERT_EQ(r.failures.size(), 1u);
    // Lines are numbered within their run and shifted by the lines of the runs before it, so the
    // number is the same however the bytes are split.
    EXPECT_EQ(r.failures[0].line, 5u);
  }
  EXPECT_FALSE(NDJSONFilter::Make({.where = "s >"}));
  // Make tries the query on a null value, so a malformed path is refused before any line is read.
  EXPECT_FALSE(NDJSONFilter::Make({.query = "a["}));
}

}  // namespace
}  // namespace tavlo
