// Output written on several threads in numbered pieces and handed to one sink in the order
// of the pieces. Each piece arrives as a series of chunks; the calling thread passes the
// chunks of the first unfinished piece on as they come, while the workers write later
// pieces ahead. The chunks held for later pieces are bounded: a worker whose piece is not
// the one being written waits for room, and the worker of that one never waits, so the
// output always moves.
#pragma once

#include <cstddef>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "tavlo/output_sink.hpp"
#include "value/sync.hpp"

namespace tavlo::detail {

class OrderedPieces {
 public:
  // `pieces` pieces, holding at most about `maxHeldBytes` of chunks for pieces after the
  // one being written.
  OrderedPieces(std::size_t pieces, std::size_t maxHeldBytes);
  OrderedPieces(const OrderedPieces&) = delete;
  OrderedPieces& operator=(const OrderedPieces&) = delete;

  // The next piece to write, in order; none once all are taken or the run is cancelled.
  std::optional<std::size_t> claim();
  // Adds a chunk to the end of `piece` (taking its bytes); waits while too much is held for
  // later pieces. Returns an empty buffer for the next chunk.
  std::string put(std::size_t piece, std::string chunk);
  // Every chunk of `piece` is in.
  void finish(std::size_t piece);
  // Ends the run early, for a worker that failed: `failure` goes to the calling thread.
  void fail(std::exception_ptr failure);

  // On the calling thread: hands every piece's chunks to `sink` in order, until all are
  // written or the run is cancelled (a failure, or a sink that fails). Then rethrows a
  // worker's failure, if any. Workers must be joined after this returns.
  void writeAll(OutputSink& sink);

 private:
  struct Piece {
    std::deque<std::string> chunks;
    bool finished = false;
  };
  void cancelLocked();

  sync::mutex mu_;
  sync::condition_variable room_;   // workers wait here for room or for their turn
  sync::condition_variable ready_;  // the calling thread waits here for chunks
  std::vector<Piece> pieces_;
  std::size_t head_ = 0;       // the piece being written
  std::size_t nextClaim_ = 0;  // the next piece to hand to a worker
  std::size_t held_ = 0;       // bytes in chunks not yet written
  std::size_t waiting_ = 0;    // workers waiting for room
  const std::size_t maxHeld_;
  std::vector<std::string> spare_;  // written chunks, for reuse
  bool cancelled_ = false;
  std::exception_ptr failure_;
};

}  // namespace tavlo::detail
