#include "tavlo/ndjson_filter.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "kesso/kesso.hpp"
#include "tavlo/get.hpp"
#include "tavlo/json/internal/ndjson_batch.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/padded_text.hpp"
#include "tavlo/worker_pool.hpp"
#include "value/platform.hpp"

namespace tavlo {

namespace {

// A parser that has read a line this long gives its buffers back afterwards.
constexpr std::size_t kParserKeepsBytes = std::size_t{16} << 20;

// The names of a path that only names members, when each reads as that member and nothing
// else (not a number, an index or a word with a meaning of its own); nothing otherwise.
std::vector<std::string> memberNames(std::string_view path) {
  std::vector<std::string> names;
  while (true) {
    const std::size_t dot = path.find('.');
    const std::string_view name = path.substr(0, dot);
    if (name.empty()) return {};
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
      if (!letter && !(i > 0 && c >= '0' && c <= '9')) return {};
    }
    Value probe = Value::NewMap();
    probe.asMap().set(name, Value(1));
    const GetResult got = GetPath(name, probe);
    if (got.error || !got.found || !got.value.isInt()) return {};
    names.emplace_back(name);
    if (dot == std::string_view::npos) return names;
    path.remove_prefix(dot + 1);
  }
}

bool blank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

}  // namespace

struct NDJSONFilter::Impl {
  NDJSONFilterOptions options;
  kesso::InterpreterOptions expressionOptions;
  bool where = false;  // there is an expression (whose tree may be empty: it gives null)
  kesso::NodePtr ast;
  std::optional<kesso::FlatProgram> program;
  std::vector<std::string> queryMembers;  // the query as member names, when it is only that
};

std::expected<NDJSONFilter, std::string> NDJSONFilter::Make(const NDJSONFilterOptions& options) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  if (options.strict) impl->expressionOptions.push_back(kesso::StrictMode);
  if (options.unquoted) impl->expressionOptions.push_back(kesso::UnquotedStrings);
  if (!options.where.empty()) {
    kesso::ParseResult parsed = kesso::Parse(options.where);
    if (parsed.err)
      return std::unexpected(parsed.err.Message() + " at offset " +
                             std::to_string(parsed.err.Offset()));
    impl->where = true;
    impl->ast = parsed.ast;
    if (!kesso::NamesReadBy(impl->ast).wholeValue)
      impl->program = kesso::FlatProgram::Compile(impl->ast, impl->expressionOptions);
  }
  if (!options.query.empty()) {
    const GetResult checked = GetPath(options.query, Value());
    if (checked.error) return std::unexpected(checked.error.Pretty());
    impl->queryMembers = memberNames(options.query);
  }
  return NDJSONFilter(std::move(impl));
}

NDJSONFilter::NDJSONFilter(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
NDJSONFilter::NDJSONFilter(NDJSONFilter&&) noexcept = default;
NDJSONFilter& NDJSONFilter::operator=(NDJSONFilter&&) noexcept = default;
NDJSONFilter::~NDJSONFilter() = default;

const NDJSONFilterOptions& NDJSONFilter::options() const noexcept { return impl_->options; }
bool NDJSONFilter::readsMembersOnly() const noexcept { return impl_->program.has_value(); }

struct NDJSONFilter::Lines::Impl {
  explicit Impl(const NDJSONFilter::Impl& f)
      : filter(f), slots(f.program ? f.program->Names().size() : 0) {
    reset();
  }
  void reset() {
    reader = std::make_unique<JSONReader>(JSONReadOptions{filter.options.forceFloat});
  }

  // Reads the whole line into `document`; false with `out` set when it is no JSON.
  bool build(std::string_view line, NDJSONLineOutcome& out) {
    JSONReadResult read = reader->ReadPadded(line);
    if (read.error) {
      out.kind = NDJSONLineOutcome::Kind::Failed;
      out.message = std::move(read.error.message);
      out.column = read.error.column;
      out.badJSON = true;
      return false;
    }
    document = std::move(read.value);
    built = true;
    return true;
  }

  const NDJSONFilter::Impl& filter;
  std::optional<detail::NDJSONBatch> batch;
  std::unique_ptr<JSONReader> reader;
  std::vector<std::optional<Value>> slots;
  Value document;
  bool built = false;
};

NDJSONFilter::Lines::Lines(const NDJSONFilter& filter)
    : impl_(std::make_unique<Impl>(*filter.impl_)) {}
NDJSONFilter::Lines::Lines(Lines&&) noexcept = default;
NDJSONFilter::Lines::~Lines() = default;

Value* NDJSONFilter::Lines::document() noexcept {
  return impl_->built ? &impl_->document : nullptr;
}

void NDJSONFilter::Lines::Batch(std::string_view region) {
  Impl& s = *impl_;
  // Numbers read as Floats are the reader's part.
  if (s.filter.program && !s.filter.options.forceFloat && !region.empty())
    s.batch.emplace(*s.filter.program, region);
}

NDJSONLineOutcome NDJSONFilter::Lines::Where(std::string_view line, bool wantDocument) {
  Impl& s = *impl_;
  s.built = false;
  s.document = Value();
  if (line.size() > kParserKeepsBytes) s.reset();
  NDJSONLineOutcome out;
  if (blank(line)) return out;
  if (s.batch) {
    if (const std::optional<bool> keep = s.batch->Decide(line)) {
      out.kind = *keep ? NDJSONLineOutcome::Kind::Kept : NDJSONLineOutcome::Kind::Dropped;
      if (*keep && wantDocument) s.build(line, out);
      return out;
    }
  }
  if (!s.filter.where) {
    out.kind = NDJSONLineOutcome::Kind::Kept;
    // The line must be JSON to be kept, even when nothing reads it.
    if (wantDocument) {
      s.build(line, out);
    } else {
      const JSONReadResult read = s.reader->ReadPadded(line);
      if (read.error) {
        out.kind = NDJSONLineOutcome::Kind::Failed;
        out.message = read.error.message;
        out.column = read.error.column;
        out.badJSON = true;
      }
    }
    return out;
  }
  // The members the expression names, when that answers; else the whole document.
  std::optional<Value> decided;
  if (s.filter.program && s.reader->ReadMembersPadded(line, s.filter.program->Names(), s.slots))
    decided = s.filter.program->Run(s.slots);
  if (!decided) {
    if (!s.build(line, out)) return out;
    const kesso::RunResult r =
        kesso::NewInterpreter(s.filter.ast, s.filter.expressionOptions).Run(s.document);
    if (r.err) {
      out.kind = NDJSONLineOutcome::Kind::Failed;
      out.message = r.err.Message();
      return out;
    }
    decided = r.value;
  }
  const bool keep = decided->isBool() && decided->asBool();
  out.kind = keep ? NDJSONLineOutcome::Kind::Kept : NDJSONLineOutcome::Kind::Dropped;
  if (keep && wantDocument && !s.built) s.build(line, out);
  return out;
}

NDJSONLineOutcome NDJSONFilter::Lines::Run(std::string_view line, std::string& out,
                                           std::vector<Value>* values) {
  Impl& s = *impl_;
  const bool hasQuery = !s.filter.options.query.empty();
  // A query of member names reads only those members of a kept line.
  const bool wantDocument = hasQuery ? s.filter.queryMembers.empty() : values != nullptr;
  NDJSONLineOutcome outcome = Where(line, wantDocument);
  if (outcome.kind != NDJSONLineOutcome::Kind::Kept) return outcome;
  if (!hasQuery) {
    if (values)
      values->push_back(std::move(s.document));
    else
      out.append(line).push_back('\n');
    return outcome;
  }
  Value found;
  if (!s.built) {
    const std::optional<JSONMember> member =
        s.reader->ReadMemberPadded(line, s.filter.queryMembers);
    if (member) {
      found = member->value;
    } else if (!s.build(line, outcome)) {
      return outcome;
    }
  }
  if (s.built) {
    GetResult got = GetPath(s.filter.options.query, s.document);
    if (got.error) {
      outcome.kind = NDJSONLineOutcome::Kind::Failed;
      outcome.message = got.error.Message();
      return outcome;
    }
    found = got.found ? std::move(got.value) : Value();
  }
  if (values) {
    values->push_back(std::move(found));
    return outcome;
  }
  std::expected<std::string, std::string> written =
      ToJSON(found, JSONLayout::Compact, KeyOrder::Entered);
  if (!written) {
    outcome.kind = NDJSONLineOutcome::Kind::Failed;
    outcome.message = std::move(written.error());
    return outcome;
  }
  out.append(*written).push_back('\n');
  return outcome;
}

namespace {

struct Run {
  std::string_view bytes;
  std::size_t lines = 0;  // lines met, up to and with the failed one
  std::string output;
  std::vector<Value> values;
  std::vector<NDJSONLineFailure> failures;  // line numbers within the run
};

void runLines(Run& run, const NDJSONFilter& filter, const NDJSONBlockOptions& options,
              const char* end) {
  NDJSONFilter::Lines lines(filter);
  // The lines that end far enough before the end of the bytes to have the padding after
  // them are read in one batch.
  const std::size_t readable =
      static_cast<std::size_t>(end - run.bytes.data()) >= PaddedText::kPadding
          ? std::min(run.bytes.size(),
                     static_cast<std::size_t>(end - run.bytes.data()) - PaddedText::kPadding)
          : 0;
  const std::size_t lastFeed = run.bytes.substr(0, readable).rfind('\n');
  if (lastFeed != std::string_view::npos) lines.Batch(run.bytes.substr(0, lastFeed + 1));
  std::string padded;
  std::string_view rest = run.bytes;
  while (!rest.empty()) {
    const std::size_t feed = rest.find('\n');
    std::string_view line = rest.substr(0, feed);
    rest.remove_prefix(feed == std::string_view::npos ? rest.size() : feed + 1);
    ++run.lines;
    // A CRLF line ends before its carriage return, as the program reads lines.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A line too near the end of the bytes is read from a copy that has the padding.
    if (static_cast<std::size_t>(end - (line.data() + line.size())) < PaddedText::kPadding) {
      padded.assign(line);
      padded.resize(line.size() + PaddedText::kPadding, '\0');
      line = std::string_view(padded.data(), line.size());
    }
    const std::size_t mark = run.output.size();
    const NDJSONLineOutcome outcome =
        lines.Run(line, run.output, options.values ? &run.values : nullptr);
    if (outcome.kind != NDJSONLineOutcome::Kind::Failed) continue;
    run.output.resize(mark);
    run.failures.push_back({run.lines, outcome.column, outcome.message, outcome.badJSON});
    if (!options.keepGoing) return;
  }
}

}  // namespace

NDJSONBlockResult FilterNDJSON(std::string_view bytes, const NDJSONFilter& filter,
                               const NDJSONBlockOptions& options) {
  const std::size_t most =
      std::max<std::size_t>(1, bytes.size() / std::max<std::size_t>(1, options.bytesPerThread));
  // A system without threads runs every line on this one.
  const std::size_t count =
      platform::kHasThreads ? std::clamp<std::size_t>(options.threads, 1, most) : 1;
  // Runs of about equal size, each ending after a line feed.
  std::vector<Run> runs;
  std::size_t from = 0;
  for (std::size_t i = 0; i < count && from < bytes.size(); ++i) {
    std::size_t to = i + 1 == count ? bytes.size() : bytes.size() / count * (i + 1);
    if (to < from) to = from;
    if (to < bytes.size()) {
      const std::size_t feed = bytes.find('\n', to);
      to = feed == std::string_view::npos ? bytes.size() : feed + 1;
    }
    runs.emplace_back().bytes = bytes.substr(from, to - from);
    from = to;
  }
  const char* end = bytes.data() + bytes.size();
  {
    // The runs after the first on the pool's threads (those no thread takes on this one,
    // after its own).
    PoolTasks others(runs.empty() ? 0 : runs.size() - 1, runs.size() - 1,
                     [&](std::size_t i) { runLines(runs[i + 1], filter, options, end); });
    if (!runs.empty()) runLines(runs[0], filter, options, end);
    others.Wait();
  }
  NDJSONBlockResult result;
  std::size_t before = 0;  // lines in the runs before this one
  for (Run& run : runs) {
    if (result.output.empty())
      result.output = std::move(run.output);
    else
      result.output += run.output;
    std::move(run.values.begin(), run.values.end(), std::back_inserter(result.values));
    for (NDJSONLineFailure& failure : run.failures) {
      failure.line += before;
      result.failures.push_back(std::move(failure));
    }
    if (!options.keepGoing && !run.failures.empty()) break;
    before += run.lines;
  }
  return result;
}

}  // namespace tavlo
