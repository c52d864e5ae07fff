#include "tavlo/threads/internal/ordered_pieces.hpp"

#include <utility>

namespace tavlo::detail {

namespace {

// Written chunks kept for reuse, so that workers fill pages already touched rather than
// fresh ones.
constexpr std::size_t kMaxSpareChunks = 32;

}  // namespace

OrderedPieces::OrderedPieces(std::size_t pieces, std::size_t maxHeldBytes)
    : pieces_(pieces), maxHeld_(maxHeldBytes) {}

std::optional<std::size_t> OrderedPieces::claim() {
  sync::lock_guard lock(mu_);
  if (cancelled_ || nextClaim_ == pieces_.size()) return std::nullopt;
  return nextClaim_++;
}

std::string OrderedPieces::put(std::size_t piece, std::string chunk) {
  sync::unique_lock lock(mu_);
  if (!cancelled_ && piece != head_ && held_ + chunk.size() > maxHeld_) {
    // Woken when the piece's turn comes or half the room is free, not at every chunk.
    ++waiting_;
    room_.wait(
        lock, [&] { return cancelled_ || piece == head_ || held_ + chunk.size() <= maxHeld_ / 2; });
    --waiting_;
  }
  if (!cancelled_) {
    held_ += chunk.size();
    pieces_[piece].chunks.push_back(std::move(chunk));
    if (piece == head_) ready_.notify_one();
  }
  std::string next;
  if (!spare_.empty()) {
    next = std::move(spare_.back());
    spare_.pop_back();
  }
  next.clear();
  return next;
}

void OrderedPieces::finish(std::size_t piece) {
  sync::lock_guard lock(mu_);
  pieces_[piece].finished = true;
  if (piece == head_) ready_.notify_one();
}

void OrderedPieces::fail(std::exception_ptr failure) {
  sync::lock_guard lock(mu_);
  if (!failure_) failure_ = std::move(failure);
  cancelLocked();
}

void OrderedPieces::cancelLocked() {
  cancelled_ = true;
  room_.notify_all();
  ready_.notify_all();
}

void OrderedPieces::writeAll(OutputSink& sink) {
  std::deque<std::string> taken;
  sync::unique_lock lock(mu_);
  while (head_ < pieces_.size() && !cancelled_) {
    Piece& piece = pieces_[head_];
    ready_.wait(lock, [&] { return cancelled_ || !piece.chunks.empty() || piece.finished; });
    if (cancelled_) break;
    if (piece.chunks.empty()) {
      // Finished and written: the next piece's worker may now go on without waiting.
      ++head_;
      if (waiting_ > 0) room_.notify_all();
      continue;
    }
    taken.swap(piece.chunks);
    lock.unlock();
    std::size_t bytes = 0;
    for (const std::string& chunk : taken) {
      sink.buffer() += chunk;
      sink.maybeFlush();
      bytes += chunk.size();
    }
    lock.lock();
    held_ -= bytes;
    while (!taken.empty()) {
      if (spare_.size() < kMaxSpareChunks) spare_.push_back(std::move(taken.front()));
      taken.pop_front();
    }
    if (!sink.ok()) cancelLocked();  // nothing more can go out
    if (waiting_ > 0 && held_ <= maxHeld_ / 2) room_.notify_all();
  }
  const std::exception_ptr failure = failure_;
  cancelLocked();
  lock.unlock();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tavlo::detail
