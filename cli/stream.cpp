#include "cli/stream.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "cli/document_steps.hpp"
#include "cli/option_edits.hpp"
#include "cli/result_output.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/line_blocks.hpp"
#include "tavlo/line_reader.hpp"
#include "tavlo/ndjson_filter.hpp"
#include "tavlo/notation_text.hpp"
#include "tavlo/output_sink.hpp"
#include "tavlo/worker_pool.hpp"
#include "value/limits.hpp"
#include "value/sync.hpp"

namespace tavlo::cli {

namespace {

// A parser that has read a line this long gives its buffers back afterwards, so a few huge
// lines do not leave every thread holding memory for them.
constexpr std::size_t kParserKeepsBytes = std::size_t{16} << 20;
// Output a thread gathers before it hands it on to be written.
constexpr std::size_t kPieceBytes = std::size_t{64} << 10;
// The largest output buffer kept for reuse once written.
constexpr std::size_t kKeptOutputBytes = std::size_t{1} << 20;

// The names of a query that only names members (`user.name`), each a name no path reads as
// anything but itself; nothing for any other query.
std::vector<std::string> MemberNames(std::string_view path, bool forceFloat) {
  std::vector<std::string> names;
  while (true) {
    const std::size_t dot = path.find('.');
    const std::string_view name = path.substr(0, dot);
    const auto plain = [](char c, bool first) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
             (!first && c >= '0' && c <= '9');
    };
    if (name.empty() || !plain(name[0], true) || !PathKeyReadsAsText(name, forceFloat)) return {};
    for (const char c : name)
      if (!plain(c, false)) return {};
    names.emplace_back(name);
    if (dot == std::string_view::npos) return names;
    path.remove_prefix(dot + 1);
  }
}

// What one line gave, besides the output it appended.
struct LineOutcome {
  bool bad = false;      // the line failed, for the reason in `error`
  bool message = false;  // `error` is a one-line message, not a picture
  bool counts = false;   // -e: the result was not found, or false
  bool kept = false;     // the line was kept (by --where, or as any line is without it)
  std::string error;
};

void reportFailure(const ErrorReport& report, const LineOutcome& failed) {
  if (failed.message)
    report.message(failed.error);
  else
    report.picture(failed.error);
}

// The steps of each line, with the parser one thread reuses from line to line.
class LineSteps {
 public:
  // `asked` holds the options as given (perLine makes JSON compact in any case).
  LineSteps(const Options& asked, const Options& perLine, const std::string* text,
            const ParseOptions& textOptions, std::string_view name, bool colors)
      : options_(perLine), text_(text), textOptions_(textOptions), name_(name), colors_(colors) {
    reset();
    // Each line runs the same expression: it is parsed once.
    if (perLine.expr && !perLine.check)
      expression_.emplace(*perLine.expr, ExpressionOptions{perLine.strict, perLine.unquoted});
    if (!text && !perLine.expr && !perLine.where && perLine.query && !HasOptionEdits(perLine))
      memberPath_ = MemberNames(*perLine.query, perLine.forceFloat);
    // --where over the lines themselves decides on the members it names, without the
    // document where it can; TEXT and the edits of options apply first, so with them each
    // document decides.
    if (perLine.where && perLine.route == Route::NDJSONFilter && !text &&
        !HasOptionEdits(perLine)) {
      NDJSONFilterOptions filter;
      filter.where = *perLine.where;
      filter.strict = perLine.strict;
      filter.unquoted = perLine.unquoted;
      filter.forceFloat = perLine.forceFloat;
      if (std::expected<NDJSONFilter, std::string> made = NDJSONFilter::Make(filter)) {
        filter_.emplace(std::move(*made));
        lines_.emplace(*filter_);
        afterWhere_ = perLine;
        afterWhere_.where.reset();
        // Nothing changes a kept line: it is written as it came.
        asItCame_ = !perLine.query && !perLine.expr && !perLine.check && !asked.compact &&
                    perLine.output == OutputFormat::JSON && !perLine.sortKeys && !perLine.raw &&
                    !perLine.each && !perLine.keys && !colors;
      }
    }
  }

  // Runs line `number` (`line`, or a line that was too long to read) and appends its
  // result to `sink`. A blank line gives nothing; a failed one appends nothing.
  LineOutcome run(std::string_view line, std::size_t number, bool tooLong, OutputSink& sink) {
    LineOutcome out;
    if (!tooLong && line.find_first_not_of(" \t\r") == std::string_view::npos) return out;
    DocumentOutcome doc;
    if (tooLong) {
      doc.error = DocumentTooLarge("line " + std::to_string(number), options_.maxDocumentBytes) +
                  " (--max-document-size raises it)";
    } else {
      // A query of member names needs only the member: the rest of the line is checked, not
      // built. Whatever that does not answer, the document's steps do.
      std::optional<JSONMember> member;
      if (!memberPath_.empty()) member = reader_->ReadMemberPadded(line, memberPath_);
      // A line --where does not keep gives nothing; a line it cannot decide on (not JSON,
      // the expression fails) goes the document's way, which reports it.
      NDJSONLineOutcome::Kind where = NDJSONLineOutcome::Kind::Failed;
      if (lines_) where = lines_->Where(line, !asItCame_).kind;
      if (where == NDJSONLineOutcome::Kind::Dropped) return out;
      if (where == NDJSONLineOutcome::Kind::Kept && asItCame_) {
        sink.buffer().append(line).push_back('\n');
        out.kept = true;
        return out;
      }
      if (where == NDJSONLineOutcome::Kind::Kept) {
        doc = RunSteps(std::move(*lines_->document()), afterWhere_, textOptions_.DebugLogger,
                       expression_ ? &*expression_ : nullptr);
      } else if (member) {
        doc.value = std::move(member->value);
        doc.notFound = !member->found;
      } else {
        doc = RunJSONDocument(*reader_, line, number, text_, textOptions_, options_, name_,
                              expression_ ? &*expression_ : nullptr);
      }
      if (doc.dropped) return out;
      if (line.size() > kParserKeepsBytes) reset();
    }
    if (!doc.error.empty()) {
      out.bad = true;
      out.error = std::move(doc.error);
      return out;
    }
    const std::size_t mark = sink.buffer().size();
    // YAML results form one YAML stream: each is a document of its own.
    if (options_.output == OutputFormat::YAML && !doc.checked) sink.buffer() += "---\n";
    if (doc.checked) {
      sink.buffer() += "ok\n";
    } else if (std::string tooDeep = WriteResultTo(sink, doc.value, options_, colors_);
               !tooDeep.empty()) {
      sink.buffer().resize(mark);
      out.bad = true;
      out.message = true;
      out.error = std::move(tooDeep);
      return out;
    }
    const bool isFalse = doc.value.isBool() && !doc.value.asBool();
    out.counts = options_.exitStatus && (doc.notFound || isFalse);
    out.kept = true;
    return out;
  }

 private:
  void reset() { reader_ = std::make_unique<JSONReader>(JSONReadOptions{options_.forceFloat}); }

  const Options& options_;
  const std::string* text_;
  const ParseOptions& textOptions_;
  std::string_view name_;
  bool colors_;
  std::unique_ptr<JSONReader> reader_;
  std::vector<std::string> memberPath_;  // the query as member names, when it is only that
  std::optional<CompiledExpression> expression_;
  std::optional<NDJSONFilter> filter_;  // --where on the lines, without TEXT
  std::optional<NDJSONFilter::Lines> lines_;
  Options afterWhere_;     // the steps of a kept line
  bool asItCame_ = false;  // a kept line is written byte for byte
};

// The output and exit code once the lines are done, as both ways of running end.
int finish(OutputSink& sink, const ErrorReport& report, const std::error_code& readError,
           std::string_view name, bool badLine, int exitCode) {
  sink.finish();
  if (!sink.ok()) {
    // A reader that has all it wants (`| head -1`) closes the pipe: nothing to say about it.
    if (sink.error() != EPIPE)
      report.message(std::string("cannot write output: ") + std::strerror(sink.error()));
    return kExitIO;
  }
  if (readError) {
    report.message("cannot read " +
                   (name.empty() ? std::string("standard input") : std::string(name)) + ": " +
                   readError.message());
    return kExitIO;
  }
  return badLine ? kExitBadInput : exitCode;
}

// One line after the other on this thread: the reference the threaded run must match.
int runOnOneThread(int fd, std::string_view name, const Options& options, const Options& perLine,
                   const Streams& streams, const ErrorReport& report, const std::string* text,
                   const ParseOptions& textOptions, bool colors) {
  OutputSink sink(streams.out);
  int exitCode = kExitOK;
  bool badLine = false;
  // What is held is written before the reader may wait for more input.
  LineReader lines(fd, options.maxDocumentBytes, [&] { sink.finish(); });
  LineSteps steps(options, perLine, text, textOptions, name, colors);
  bool kept = false;
  while (Line line = lines.Next()) {
    const LineOutcome outcome = steps.run(line.text, line.number, line.tooLong, sink);
    kept = kept || outcome.kept;
    if (outcome.bad) {
      reportFailure(report, outcome);
      badLine = true;
      if (!options.keepGoing) break;
      continue;
    }
    if (outcome.counts) exitCode = kExitNotFound;
    sink.maybeFlush();
    if (!sink.ok()) break;
  }
  // -e with --where: nothing kept.
  if (options.where && options.exitStatus && !kept) exitCode = kExitNotFound;
  return finish(sink, report, lines.error(), name, badLine, exitCode);
}

// Output of a block ready to be written, and the failure of the line after it, if any.
struct Piece {
  std::string out;
  LineOutcome failure;
};

struct Block {
  std::size_t seq = 0;  // 0 for the first block of the stream
  LineBlock input;
  std::size_t lines = 0;      // how many lines it holds, once `counted`
  std::size_t firstLine = 0;  // the number of its first line, once `numbered`
  bool counted = false;
  bool numbered = false;
  std::vector<Piece> pieces;  // output not yet taken by the writer
  bool done = false;          // every line has run (or the run ended), and its pieces are in
  bool stop = false;          // a line of it failed and the run stops after that line
  bool counts = false;        // -e: some result was not found or false
  bool kept = false;          // some line was kept
};

// A reader thread cuts the stream into blocks of whole lines; worker threads take the blocks
// in turn and run their lines; the calling thread writes the blocks' output in input order.
// Input read ahead, output held and the blocks in flight are all bounded.
class ThreadedStream {
 public:
  ThreadedStream(int fd, std::size_t threads, const Options& options, const Options& perLine,
                 const Streams& streams, const ErrorReport& report, const std::string* text,
                 const ParseOptions& textOptions, std::string_view name, bool colors)
      : fd_(fd),
        threads_(threads),
        options_(options),
        perLine_(perLine),
        streams_(streams),
        report_(report),
        text_(text),
        textOptions_(textOptions),
        name_(name),
        colors_(colors),
        maxBlocks_(2 * threads + 2) {}

  // The exit code; nothing when the threads cannot start (before anything is read).
  std::optional<int> run() {
    cancelFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (cancelFd_ < 0) return std::nullopt;
    // The reader and the workers run on threads of the pool.
    WorkerPool& pool = WorkerPool::get();
    reader_.run = [this] { readLoop(); };
    workers_.run = [this] { work(); };
    if (!pool.offer(&reader_, 1)) {
      pool.withdraw(&reader_);
      ::close(cancelFd_);
      return std::nullopt;
    }
    OutputSink sink(streams_.out);
    bool badLine = false;
    int exitCode = kExitOK;
    bool stopped = true;
    try {
      stopped = !write(sink, badLine, exitCode);
    } catch (...) {
      // Out of memory while writing: the threads end before the failure goes on.
      sync::lock_guard lock(mu_);
      if (!failure_) failure_ = std::current_exception();
    }
    cancel();
    // The reader first: it offers the workers.
    pool.withdraw(&reader_);
    pool.withdraw(&workers_);
    ::close(cancelFd_);
    if (failure_) std::rethrow_exception(failure_);
    // -e with --where: nothing kept.
    if (options_.where && options_.exitStatus && !kept_) exitCode = kExitNotFound;
    // A run that stopped early never meets what the reader found after its end.
    return finish(sink, report_, stopped ? std::error_code() : readError_, name_, badLine,
                  exitCode);
  }

 private:
  // The writer: each block's pieces in turn, as they come. False when the run stops before
  // the end of the stream (a failed line, a failed write).
  bool write(OutputSink& sink, bool& badLine, int& exitCode) {
    sync::unique_lock lock(mu_);
    std::vector<Piece> pieces;
    for (;;) {
      if (failure_) return false;
      if (window_.empty() && readDone_) return true;
      Block* head = window_.empty() ? nullptr : window_.front().get();
      if (head && !head->pieces.empty()) {
        pieces.swap(head->pieces);
        for (const Piece& piece : pieces) held_ -= piece.out.size();
        laterCv_.notify_all();
        lock.unlock();
        for (Piece& piece : pieces) {
          if (sink.buffer().empty())
            sink.buffer().swap(piece.out);
          else
            sink.buffer() += piece.out;
          sink.maybeFlush();
          if (piece.failure.bad) {
            reportFailure(report_, piece.failure);
            badLine = true;
          }
        }
        lock.lock();
        for (Piece& piece : pieces) keepOutputBuffer(std::move(piece.out));
        pieces.clear();
        if (!sink.ok()) return false;
        continue;
      }
      if (head && head->done) {
        if (head->counts) exitCode = kExitNotFound;
        kept_ = kept_ || head->kept;
        if (head->stop) return false;
        linesBeforeHead_ = head->firstLine - 1 + head->lines;
        readAhead_ -= head->input.bytes.size();
        if (spare_.size() < maxBlocks_ &&
            head->input.bytes.size() <= 2 * (options_.streamBlockBytes + PaddedText::kPadding))
          spare_.push_back(std::move(head->input.bytes));
        window_.pop_front();
        ++headSeq_;
        roomCv_.notify_one();
        laterCv_.notify_all();
        continue;
      }
      // Nothing to write yet: what is held goes out before waiting.
      if (!sink.buffer().empty()) {
        lock.unlock();
        sink.finish();
        lock.lock();
        if (!sink.ok()) return false;
        continue;
      }
      headCv_.wait(lock);
    }
  }

  void cancel() {
    {
      sync::lock_guard lock(mu_);
      cancelled_ = true;
      wakeAll();
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(cancelFd_, &one, sizeof one);
  }

  void fail() {
    sync::lock_guard lock(mu_);
    if (!failure_) failure_ = std::current_exception();
    cancelled_ = true;
    readDone_ = true;
    wakeAll();
  }

  // Every thread that waits looks again (the run ends, or fails).
  void wakeAll() {
    claimCv_.notify_all();
    roomCv_.notify_all();
    headCv_.notify_all();
    laterCv_.notify_all();
  }

  // An output buffer the writer is done with, kept for the workers' next pieces unless it
  // grew large for a few big results.
  void keepOutputBuffer(std::string buffer) {
    if (spareOut_.size() >= maxBlocks_ + threads_ || buffer.capacity() > kKeptOutputBytes) return;
    buffer.clear();
    spareOut_.push_back(std::move(buffer));
  }

  // An empty buffer for a worker's output, one used before when there is one.
  std::string outputBuffer() {
    if (spareOut_.empty()) return std::string();
    std::string buffer = std::move(spareOut_.back());
    spareOut_.pop_back();
    return buffer;
  }

  // Gives each block whose line numbers are now known its first line's number, and wakes
  // the workers that wait for one.
  void number() {
    bool more = false;
    for (std::size_t i = 0; i < window_.size(); ++i) {
      Block& b = *window_[i];
      if (b.numbered) continue;
      if (i == 0) {
        b.firstLine = linesBeforeHead_ + 1;
      } else {
        const Block& before = *window_[i - 1];
        if (!before.numbered || !before.counted) break;
        b.firstLine = before.firstLine + before.lines;
      }
      b.numbered = true;
      more = true;
    }
    if (more) laterCv_.notify_all();
  }

  void readLoop() {
    try {
      LineBlockReader blocks(fd_, options_.streamBlockBytes, options_.maxDocumentBytes, cancelFd_);
      for (;;) {
        auto block = std::make_unique<Block>();
        {
          sync::lock_guard lock(mu_);
          if (!spare_.empty()) {
            block->input.bytes = std::move(spare_.back());
            spare_.pop_back();
          }
        }
        if (!blocks.Next(block->input)) break;
        const std::size_t bytes = block->input.bytes.size();
        sync::unique_lock lock(mu_);
        roomCv_.wait(lock, [&] {
          return cancelled_ ||
                 (window_.size() < maxBlocks_ &&
                  (readAhead_ == 0 || readAhead_ + bytes <= kMaxStreamReadAheadBytes));
        });
        if (cancelled_) break;
        block->seq = headSeq_ + window_.size();
        readAhead_ += bytes;
        window_.push_back(std::move(block));
        number();
        // Another worker when none is free to take the block.
        if (idle_ == 0 && offeredWorkers_ < threads_) {
          // Fewer threads do the same work; none at all cannot.
          if (!WorkerPool::get().offer(&workers_, 1) && offeredWorkers_ == 0)
            throw std::bad_alloc();
          ++offeredWorkers_;
        }
        claimCv_.notify_one();
      }
      sync::lock_guard lock(mu_);
      readError_ = blocks.error();
      readDone_ = true;
      claimCv_.notify_all();
      headCv_.notify_all();
    } catch (...) {
      fail();
    }
  }

  void work() {
    try {
      LineSteps steps(options_, perLine_, text_, textOptions_, name_, colors_);
      sync::unique_lock lock(mu_);
      for (;;) {
        ++idle_;
        claimCv_.wait(lock, [&] {
          return cancelled_ || nextClaim_ < headSeq_ + window_.size() || readDone_;
        });
        --idle_;
        if (cancelled_ || nextClaim_ >= headSeq_ + window_.size()) return;
        Block& block = *window_[nextClaim_ - headSeq_];
        ++nextClaim_;
        lock.unlock();
        runBlock(block, steps);
        lock.lock();
      }
    } catch (...) {
      fail();
    }
  }

  // Hands the output gathered so far (and the failure after it) to the writer, then waits
  // while too much output is held for blocks the writer has not reached.
  void hand(Block& block, OutputSink& out, LineOutcome failure = {}) {
    sync::unique_lock lock(mu_);
    held_ += out.buffer().size();
    block.pieces.push_back(Piece{std::move(out.buffer()), std::move(failure)});
    out.buffer() = outputBuffer();
    if (block.seq == headSeq_) headCv_.notify_one();
    laterCv_.wait(lock, [&] {
      return cancelled_ || block.seq == headSeq_ || held_ <= kMaxStreamHeldOutputBytes;
    });
  }

  // The number of the block's first line, once the blocks before it are counted; 0 when the
  // run ends first.
  std::size_t firstLineOf(Block& block) {
    sync::unique_lock lock(mu_);
    laterCv_.wait(lock, [&] { return cancelled_ || block.numbered; });
    return block.numbered ? block.firstLine : 0;
  }

  void runBlock(Block& block, LineSteps& steps) {
    // Messages name their line: the block's numbers follow from the blocks before it, whose
    // workers count their lines first of all. Only a failed line needs its number, so the
    // lines run before it is known (0 until then).
    const std::size_t lines = CountLines(block.input);
    std::size_t firstLine = 0;
    OutputSink out(-1);
    {
      sync::lock_guard lock(mu_);
      block.lines = lines;
      block.counted = true;
      number();
      if (block.numbered) firstLine = block.firstLine;
      out.buffer() = outputBuffer();
    }
    bool counts = false;
    bool kept = false;
    bool stop = false;       // no more lines of this block run
    bool stopsHere = false;  // because one of them failed
    std::size_t index = 0;
    ForEachLine(block.input, options_.maxDocumentBytes, [&](std::string_view text, bool tooLong) {
      if (stop) return;
      const std::size_t at = index++;
      // Stop early when the run ends before this block is written.
      if (cancelled_.load(std::memory_order_relaxed) ||
          stopSeq_.load(std::memory_order_relaxed) < block.seq) {
        stop = true;
        return;
      }
      LineOutcome outcome = steps.run(text, firstLine + at, tooLong, out);
      if (outcome.bad && firstLine == 0) {
        // Again with its number, for the message: a failed line appends nothing.
        firstLine = firstLineOf(block);
        if (firstLine == 0) {
          stop = true;
          return;
        }
        outcome = steps.run(text, firstLine + at, tooLong, out);
      }
      if (outcome.bad) {
        const bool last = !options_.keepGoing;
        if (last) {
          stop = true;
          stopsHere = true;
          std::size_t seen = stopSeq_.load();
          while (block.seq < seen && !stopSeq_.compare_exchange_weak(seen, block.seq)) {
          }
        }
        hand(block, out, std::move(outcome));
        return;
      }
      counts = counts || outcome.counts;
      kept = kept || outcome.kept;
      if (out.buffer().size() >= kPieceBytes) hand(block, out);
    });
    sync::lock_guard lock(mu_);
    if (!out.buffer().empty()) {
      held_ += out.buffer().size();
      block.pieces.push_back(Piece{std::move(out.buffer()), {}});
    }
    block.counts = counts;
    block.kept = kept;
    block.stop = stopsHere;
    block.done = true;
    if (block.seq == headSeq_) headCv_.notify_one();
  }

  const int fd_;
  const std::size_t threads_;
  const Options& options_;
  const Options& perLine_;
  const Streams& streams_;
  const ErrorReport& report_;
  const std::string* text_;
  const ParseOptions& textOptions_;
  const std::string_view name_;
  const bool colors_;
  const std::size_t maxBlocks_;
  int cancelFd_ = -1;

  // Each kind of wait has its own condition, so a change wakes only the threads it concerns.
  sync::mutex mu_;
  sync::condition_variable claimCv_;           // idle workers, for a block to run
  sync::condition_variable roomCv_;            // the reader, for room to read ahead
  sync::condition_variable headCv_;            // the writer, for output of the block it writes
  sync::condition_variable laterCv_;           // workers of later blocks: line numbers, output held
  std::deque<std::unique_ptr<Block>> window_;  // from the block being written to the last read
  std::size_t headSeq_ = 0;                    // the seq of window_.front()
  std::size_t nextClaim_ = 0;                  // the seq of the next block for a worker
  std::size_t linesBeforeHead_ = 0;
  std::size_t readAhead_ = 0;          // bytes of the blocks in window_
  std::size_t held_ = 0;               // bytes of output in pieces the writer has not taken
  std::size_t idle_ = 0;               // workers waiting for a block
  std::vector<std::string> spare_;     // buffers of written blocks, for the reader to reuse
  std::vector<std::string> spareOut_;  // output buffers the writer is done with
  // Work that threads of the pool join: the reader, and each worker, offered by the reader
  // when a block finds none free.
  struct Job final : PoolJob {
    std::function<void()> run;
    void help() noexcept override { run(); }
  };
  Job reader_;
  Job workers_;
  std::size_t offeredWorkers_ = 0;  // the reader's
  bool readDone_ = false;
  bool kept_ = false;  // some line was kept (the writer's)
  std::error_code readError_;
  std::exception_ptr failure_;
  std::atomic<bool> cancelled_{false};
  // The first block where a line failed and the run stops.
  std::atomic<std::size_t> stopSeq_{std::numeric_limits<std::size_t>::max()};
};

}  // namespace

int RunStream(int fd, std::string_view name, const Options& options, const Streams& streams,
              const ErrorReport& report, const std::string* text, const ParseOptions& textOptions,
              std::size_t threads, bool whereFilter) {
  Options perLine = options;
  // The lines say which route serves them: the NDJSON filter decides --where without the
  // document where it can.
  perLine.route = whereFilter ? Route::NDJSONFilter : Route::NDJSONLines;
  // One result a line: JSON is compact in this mode.
  perLine.compact = true;
  const bool colors = ColorsJSON(options, streams.out);
  if (threads <= 1)
    return runOnOneThread(fd, name, options, perLine, streams, report, text, textOptions, colors);
  if constexpr (platform::kHasThreads) {
    ThreadedStream stream(fd, threads, options, perLine, streams, report, text, textOptions, name,
                          colors);
    if (const std::optional<int> exitCode = stream.run()) return *exitCode;
  }
  // No threads to be had: the same work on this one.
  return runOnOneThread(fd, name, options, perLine, streams, report, text, textOptions, colors);
}

}  // namespace tavlo::cli
