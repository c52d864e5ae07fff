// The NDJSON filter the slow and obvious way, for the tests and the fuzz target that compare
// it with NDJSONFilter: every line read whole, the expression run by the interpreter on the
// document, the query run by GetPath on it.
#pragma once

#include <string>
#include <string_view>

#include "kesso/kesso.hpp"
#include "tavlo/get.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/ndjson_filter.hpp"

namespace tavlo::testing {

struct ReferenceLine {
  NDJSONLineOutcome::Kind kind = NDJSONLineOutcome::Kind::Blank;
  std::string written;  // a kept line's output, with its line feed
};

inline ReferenceLine ReferenceFilterLine(std::string_view line, const NDJSONFilterOptions& o) {
  ReferenceLine out;
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return out;
  out.kind = NDJSONLineOutcome::Kind::Failed;
  const JSONReadResult read = ReadJSON(line, JSONReadOptions{o.forceFloat});
  if (read.error) return out;
  if (!o.where.empty()) {
    kesso::InterpreterOptions options;
    if (o.strict) options.push_back(kesso::StrictMode);
    if (o.unquoted) options.push_back(kesso::UnquotedStrings);
    const kesso::ParseResult parsed = kesso::Parse(o.where);
    if (parsed.err) return out;
    const kesso::RunResult r = kesso::NewInterpreter(parsed.ast, options).Run(read.value);
    if (r.err) return out;
    if (!(r.value.isBool() && r.value.asBool())) {
      out.kind = NDJSONLineOutcome::Kind::Dropped;
      return out;
    }
  }
  if (o.query.empty()) {
    out.kind = NDJSONLineOutcome::Kind::Kept;
    out.written = std::string(line) + "\n";
    return out;
  }
  const GetResult got = GetPath(o.query, read.value);
  if (got.error) return out;
  const auto written = ToJSON(got.found ? got.value : Value(), JSONLayout::Compact);
  if (!written) return out;
  out.kind = NDJSONLineOutcome::Kind::Kept;
  out.written = *written + "\n";
  return out;
}

// The output and the failed line numbers FilterNDJSON gives with keepGoing.
inline std::pair<std::string, std::vector<std::size_t>> ReferenceFilter(
    std::string_view bytes, const NDJSONFilterOptions& o) {
  std::pair<std::string, std::vector<std::size_t>> out;
  std::size_t number = 0;
  while (!bytes.empty()) {
    const std::size_t feed = bytes.find('\n');
    std::string_view line = bytes.substr(0, feed);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    bytes.remove_prefix(feed == std::string_view::npos ? bytes.size() : feed + 1);
    ++number;
    const ReferenceLine r = ReferenceFilterLine(line, o);
    if (r.kind == NDJSONLineOutcome::Kind::Failed) out.second.push_back(number);
    out.first += r.written;
  }
  return out;
}

}  // namespace tavlo::testing
