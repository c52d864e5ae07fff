// Converting piped JSON without building the tree: the first pass (stream_first_pass.cpp)
// decides, then the writer of the output format (stream_*_writer.cpp) writes the text, on
// one thread or in pieces on several, handed to the sink in order.
#include "tavlo/json/internal/plain_json_stream.hpp"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavlo/io/internal/arriving_text.hpp"
#include "tavlo/json/internal/conversion_plan.hpp"
#include "tavlo/json/internal/parallel_check.hpp"
#include "tavlo/json/internal/stream_first_pass.hpp"
#include "tavlo/json/internal/stream_walk.hpp"
#include "tavlo/threads/internal/ordered_pieces.hpp"
#include "tavlo/worker_pool.hpp"

namespace tavlo {

namespace {

using detail::ConversionPlan;
using detail::SplitPoint;
using namespace detail::stream;

class SinkTarget final : public ChunkTarget {
 public:
  explicit SinkTarget(OutputSink& sink) : sink_(sink) {}
  void take(std::string& chunk, std::size_t n) override {
    sink_.buffer().append(chunk.data(), n);
    sink_.maybeFlush();
  }

 private:
  OutputSink& sink_;
};

// The chunks of the piece a worker writes go to its place in the order.
class PieceTarget final : public ChunkTarget {
 public:
  explicit PieceTarget(detail::OrderedPieces& pieces) : pieces_(pieces) {}
  void take(std::string& chunk, std::size_t n) override {
    chunk.resize(n);
    chunk = pieces_.put(piece, std::move(chunk));
  }
  std::size_t piece = 0;

 private:
  detail::OrderedPieces& pieces_;
};

// Piece `i` runs from split point i - 1 (or the start) to split point i (or the end).
void writeNumberedPiece(StreamWriter& out, const ConversionPlan& plan, const char* begin,
                        std::size_t i) {
  const char* const stop = i < plan.splits.size() ? begin + plan.splits[i].offset : nullptr;
  if (i == 0) {
    out.piece(PieceStart{begin, {}, 0, 0}, stop);
    return;
  }
  const SplitPoint& s = plan.splits[i - 1];
  out.piece(PieceStart{begin + s.offset, std::string_view(plan.kinds.data() + s.kinds, s.depth),
                       s.block, s.container},
            stop);
}

// The writer of `output` (in `output`'s key order), sending its chunks to `target`.
std::unique_ptr<StreamWriter> newWriter(const PaddedText& text, const ParseOptions& options,
                                        StreamOutput output, const ConversionPlan& plan,
                                        ChunkTarget& target) {
  const bool sorted = output.order == KeyOrder::Sorted;
  const bool forceFloat = options.ForceFloat64Numbers;
  switch (output.format) {
    case StreamFormat::JSON:
      return NewJSONStreamWriter(text, target, forceFloat, output.layout, sorted, output.color);
    case StreamFormat::YAML:
      return NewYAMLStreamWriter(text, target, forceFloat, sorted);
    case StreamFormat::CBOR:
      break;
  }
  return NewCBORStreamWriter(text, target, forceFloat, sorted, plan);
}

// The second pass alone, on a text the first pass took (or one that changed after it): its
// pieces in turn, each from its split point.
void writeChecked(const PaddedText& text, const ParseOptions& options, StreamOutput output,
                  const ConversionPlan& plan, OutputSink& sink) {
  SinkTarget target(sink);
  const std::unique_ptr<StreamWriter> out = newWriter(text, options, output, plan, target);
  for (std::size_t i = 0; i <= plan.splits.size(); ++i)
    writeNumberedPiece(*out, plan, text.view().data(), i);
  out->finish();
}

// One worker: writes the pieces it claims, in turn, until none are left. (Pieces are only
// cut in the text's key order.)
void writePieces(const PaddedText& text, const ParseOptions& options, StreamOutput output,
                 const ConversionPlan& plan, detail::OrderedPieces& pieces) {
  try {
    PieceTarget target(pieces);
    const std::unique_ptr<StreamWriter> out = newWriter(text, options, output, plan, target);
    while (const std::optional<std::size_t> i = pieces.claim()) {
      target.piece = *i;
      writeNumberedPiece(*out, plan, text.view().data(), *i);
      out->finish();
      pieces.finish(*i);
    }
  } catch (...) {
    pieces.fail(std::current_exception());
  }
}

// The second pass on `threads` workers of the pool, the pieces cut at the check's split
// points, while the calling thread hands their output to the sink. False, with nothing
// written, when no thread could come.
bool writeOnThreads(const PaddedText& text, const ParseOptions& options, StreamOutput output,
                    const ConversionPlan& plan, OutputSink& sink, std::size_t threads,
                    std::size_t maxHeld) {
  detail::OrderedPieces pieces(plan.splits.size() + 1, maxHeld);
  struct Writers final : PoolJob {
    std::function<void()> write;
    void help() noexcept override { write(); }
  } writers;
  writers.write = [&] { writePieces(text, options, output, plan, pieces); };
  WorkerPool& pool = WorkerPool::get();
  if (!pool.offer(&writers, threads)) {
    pool.withdraw(&writers);
    return false;
  }
  std::exception_ptr failure;
  try {
    pieces.writeAll(sink);
  } catch (...) {
    failure = std::current_exception();
    pieces.fail(failure);  // the workers stop early
  }
  // Threads that come now find no piece left.
  pool.withdraw(&writers);
  if (failure) std::rethrow_exception(failure);
  return true;
}

}  // namespace

bool StreamPlainJSON(const PaddedText& text, const ParseOptions& options, StreamOutput output,
                     OutputSink& sink) {
  return StreamPlainJSON(text, options, output, sink, StreamThreads{});
}

namespace {

// The writing pieces of a text of `bytes` on `threads` (0 when it is written on one thread),
// and the output held for pieces written ahead.
struct StreamCuts {
  bool threaded = false;
  std::size_t maxHeld = 0;
  std::size_t pieceBytes = 0;
};

StreamCuts cutsFor(std::size_t bytes, StreamOutput output, const StreamThreads& threads) {
  StreamCuts cuts;
  // Sorted members are written in another order than the text's, which pieces cut at
  // places in the text cannot follow.
  cuts.threaded = threads.threads > 1 && output.order != KeyOrder::Sorted &&
                  (threads.pieceBytes != 0 || bytes >= kMinThreadedStreamBytes);
  cuts.maxHeld = std::min(kMaxThreadedStreamHeldBytes, bytes / kThreadedStreamHeldShare + 1);
  cuts.pieceBytes = !cuts.threaded ? 0
                    : threads.pieceBytes > 0
                        ? threads.pieceBytes
                        : std::max(kMinStreamPieceBytes, cuts.maxHeld / (2 * threads.threads));
  return cuts;
}

// The second pass, after a first pass that took the text.
bool writeTaken(const PaddedText& text, const ParseOptions& options, StreamOutput output,
                OutputSink& sink, const StreamThreads& threads, const StreamCuts& cuts,
                const detail::FirstPass& pass) {
  // A text that changed while it was checked is left to the tree path, which reports it.
  if (!pass.taken || !text.intact()) return false;
  if (cuts.threaded && !pass.plan.splits.empty() &&
      writeOnThreads(text, options, output, pass.plan, sink, threads.threads, cuts.maxHeld))
    return true;
  writeChecked(text, options, output, pass.plan, sink);
  return true;
}

}  // namespace

bool StreamPlainJSON(const PaddedText& text, const ParseOptions& options, StreamOutput output,
                     OutputSink& sink, const StreamThreads& threads) {
  if (options.DebugLogger || text.size() > kMaxStreamTextBytes) return false;
  const StreamCuts cuts = cutsFor(text.size(), output, threads);
  detail::ParallelCheckLayout layout;
  layout.pieceBytes = threads.checkPieceBytes;
  // With threads, the first pass runs on pieces of the text too.
  const detail::FirstPass pass =
      cuts.threaded ? detail::stream::CheckOnPieces(text, options, output, cuts.pieceBytes,
                                                    threads.threads, layout)
                    : detail::stream::CheckOnOneThread(text, options, output, 0, false);
  return writeTaken(text, options, output, sink, threads, cuts, pass);
}

bool StreamPlainJSON(int fd, std::size_t maxBytes, PipedText& read, const ParseOptions& options,
                     StreamOutput output, OutputSink& sink, const StreamThreads& threads) {
  // Declared before the check, which takes the bytes from it, so that it outlives the check.
  detail::ArrivingText arriving;
  std::optional<detail::ParallelCheck> check;
  std::optional<PipedText> arrived;
  // Where the writing may be cut: the text's size is not known while the check records it.
  const std::size_t splitEvery =
      threads.pieceBytes > 0
          ? threads.pieceBytes
          : std::max(kMinStreamPieceBytes, detail::kArrivingPieceBytes / (2 * threads.threads));
  if (threads.threads > 1 && output.order != KeyOrder::Sorted && !options.DebugLogger) {
    const std::size_t startBytes = threads.pieceBytes > 0 ? 1 : kMinThreadedStreamBytes;
    arrived = detail::ReadArriving(
        fd, std::min(maxBytes, kMaxStreamTextBytes), startBytes, arriving,
        [&](const detail::ArrivingText& text) {
          // Only a text whose root is an object or an array is cut into pieces.
          std::string_view start(text.data(), text.Arrived());
          const std::size_t first = start.find_first_not_of(" \t\r\n");
          if (first == std::string_view::npos || (start[first] != '{' && start[first] != '['))
            return;
          detail::ParallelCheckLayout layout;
          layout.pieceBytes = threads.checkPieceBytes;
          check.emplace(
              text, options, threads.threads, layout,
              detail::ConversionRecording{splitEvery, output.format == StreamFormat::CBOR, false});
        });
  }
  read = arrived ? std::move(*arrived) : ReadPiped(fd, maxBytes);
  if (read.error) return false;
  if (!check) return StreamPlainJSON(read.text, options, output, sink, threads);
  StreamCuts cuts = cutsFor(read.text.size(), output, threads);
  cuts.threaded = true;
  cuts.pieceBytes = splitEvery;
  const detail::FirstPass pass = detail::stream::CheckedOnPieces(*check, read.text, options, output,
                                                                 splitEvery, threads.threads);
  return writeTaken(read.text, options, output, sink, threads, cuts, pass);
}

namespace detail {

void StreamChangedText(const PaddedText& checked, const PaddedText& changed,
                       const ParseOptions& options, StreamOutput output, OutputSink& sink,
                       const StreamThreads& threads) {
  const bool sorted = output.order == KeyOrder::Sorted;
  const bool threaded = threads.threads > 1 && threads.pieceBytes > 0 && !sorted;
  detail::ParallelCheckLayout layout;
  layout.pieceBytes = threads.checkPieceBytes;
  const FirstPass pass =
      threaded ? detail::stream::CheckOnPieces(checked, options, output, threads.pieceBytes,
                                               threads.threads, layout)
               : detail::stream::CheckOnOneThread(checked, options, output, 0, false);
  if (!pass.taken || checked.size() != changed.size()) return;
  if (threaded && !pass.plan.splits.empty() &&
      writeOnThreads(changed, options, output, pass.plan, sink, threads.threads, checked.size()))
    return;
  writeChecked(changed, options, output, pass.plan, sink);
}

}  // namespace detail

}  // namespace tavlo
