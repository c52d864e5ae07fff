// Converting piped JSON without building the tree: the first pass (stream_first_pass.cpp)
// decides, then the writer of the output format (stream_*_writer.cpp) writes the text, on
// one thread or in pieces on several, handed to the sink in order.
#include "tavlo/json/internal/plain_json_stream.hpp"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tavlo/json/internal/conversion_plan.hpp"
#include "tavlo/json/internal/parallel_check.hpp"
#include "tavlo/json/internal/stream_first_pass.hpp"
#include "tavlo/json/internal/stream_walk.hpp"
#include "tavlo/threads/internal/ordered_pieces.hpp"
#include "value/sync.hpp"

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

// The second pass on `threads` workers, the pieces cut at the check's split points, while
// the calling thread hands their output to the sink. False, with nothing written, when no
// thread could start.
bool writeOnThreads(const PaddedText& text, const ParseOptions& options, StreamOutput output,
                    const ConversionPlan& plan, OutputSink& sink, std::size_t threads,
                    std::size_t maxHeld) {
  detail::OrderedPieces pieces(plan.splits.size() + 1, maxHeld);
  std::vector<sync::thread> workers;
  workers.reserve(threads);
  for (std::size_t k = 0; k < threads; ++k) {
    try {
      workers.emplace_back([&] { writePieces(text, options, output, plan, pieces); });
    } catch (const std::system_error&) {
      break;  // fewer threads do the same work
    }
  }
  if (workers.empty()) return false;
  std::exception_ptr failure;
  try {
    pieces.writeAll(sink);
  } catch (...) {
    failure = std::current_exception();
    pieces.fail(failure);  // the workers stop early
  }
  for (sync::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);
  return true;
}

}  // namespace

bool StreamPlainJSON(const PaddedText& text, const ParseOptions& options, StreamOutput output,
                     OutputSink& sink) {
  return StreamPlainJSON(text, options, output, sink, StreamThreads{});
}

bool StreamPlainJSON(const PaddedText& text, const ParseOptions& options, StreamOutput output,
                     OutputSink& sink, const StreamThreads& threads) {
  if (options.DebugLogger || text.size() > kMaxStreamTextBytes) return false;
  const std::string_view view = text.view();
  const bool sorted = output.order == KeyOrder::Sorted;
  // Sorted members are written in another order than the text's, which pieces cut at
  // places in the text cannot follow.
  const bool threaded = threads.threads > 1 && !sorted &&
                        (threads.pieceBytes != 0 || view.size() >= kMinThreadedStreamBytes);
  const std::size_t maxHeld =
      std::min(kMaxThreadedStreamHeldBytes, view.size() / kThreadedStreamHeldShare + 1);
  const std::size_t pieceBytes =
      !threaded                ? 0
      : threads.pieceBytes > 0 ? threads.pieceBytes
                               : std::max(kMinStreamPieceBytes, maxHeld / (2 * threads.threads));
  detail::ParallelCheckLayout layout;
  layout.pieceBytes = threads.checkPieceBytes;
  // With threads, the first pass runs on pieces of the text too.
  const detail::FirstPass pass =
      threaded ? detail::stream::CheckOnPieces(text, options, output, pieceBytes, threads.threads,
                                               layout)
               : detail::stream::CheckOnOneThread(text, options, output, 0, false);
  // A text that changed while it was checked is left to the tree path, which reports it.
  if (!pass.taken || !text.intact()) return false;
  if (threaded && !pass.plan.splits.empty() &&
      writeOnThreads(text, options, output, pass.plan, sink, threads.threads, maxHeld))
    return true;
  writeChecked(text, options, output, pass.plan, sink);
  return true;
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
