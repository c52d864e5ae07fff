// The whole-text check on several threads: quote parity at the raw cuts, then the pieces
// walked from just past a ',' after each cut, and their records joined in order.
#include "tavlo/json/internal/parallel_check.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "tavlo/io/internal/arriving_text.hpp"
#include "tavlo/json/internal/check_pieces.hpp"
#include "tavlo/json/internal/plain_json.hpp"
#include "tavlo/json/internal/structural_walk.hpp"
#include "tavlo/worker_pool.hpp"
#include "value/sync.hpp"

namespace tavlo::detail {

using namespace check_pieces;

struct ParallelCheck::State final : PoolJob {
  State(const PaddedText& t, const ParseOptions& o, std::size_t n, const ParallelCheckLayout& l,
        bool cutAlways, std::optional<ConversionRecording> r = std::nullopt)
      : text(&t),
        options(o),
        threads(std::max<std::size_t>(n, 1)),
        layout(l),
        cut(cutAlways),
        recording(r) {}
  State(const ArrivingText& a, const ParseOptions& o, std::size_t n, const ParallelCheckLayout& l,
        std::optional<ConversionRecording> r)
      : text(nullptr),
        arriving(&a),
        options(o),
        threads(std::max<std::size_t>(n, 1)),
        layout(l),
        cut(true),
        recording(r) {}

  // The text; while it arrives, none (given to Wait once it is whole).
  const PaddedText* text;
  const ArrivingText* arriving = nullptr;
  ParseOptions options;
  std::size_t threads;
  ParallelCheckLayout layout;
  bool cut;  // cut the text even when it is small
  std::optional<ConversionRecording> recording;
  ConversionPlan plan;
  bool undecided = false;  // with a recording: the pieces could not tell

  std::atomic<bool> stop{false};    // set to end the work early
  std::atomic<bool> failed{false};  // a piece found the text invalid
  std::atomic<bool> unsure{false};  // a piece could not tell
  bool verdict = false;
  bool whole = false;                // walked as a whole
  bool pieces = false;               // cut into pieces, and checked by the phases below
  bool offered = false;              // offered to the checking threads
  std::atomic<bool> claimed{false};  // the sequential walk has a thread
  std::vector<PieceStart> starts;

  // The work in two phases over the raw pieces between `cuts`: the quote parity of each,
  // then each piece walked from just after the first ',' outside a string in it (a raw piece
  // without one starts no piece). The thread that finishes the last task of a phase does
  // what comes between; the last phase ends with the records joined.
  static constexpr int kParity = 0;
  static constexpr int kWalk = 1;
  static constexpr int kDone = 2;
  std::vector<std::size_t> cuts;
  std::vector<std::uint8_t> inString;
  std::vector<std::size_t> offsets;  // where each raw piece's piece starts, or kNoComma
  std::vector<Record> records;
  // Waiting for the phase goes through a mutex and a condition variable rather than the
  // atomic's own wait, which libstdc++ 12 may leave asleep after the phase moved on (seen as
  // a check that hung until a signal woke its threads). A thread waits only at the end of a
  // phase, so the lock costs nothing that counts.
  std::atomic<int> phase{kParity};
  sync::mutex phaseMutex;
  sync::condition_variable phaseMoved;
  void setPhase(int p) noexcept {
    {
      const sync::lock_guard lock(phaseMutex);
      phase.store(p, std::memory_order_release);
    }
    phaseMoved.notify_all();
  }
  // Returns once the phase is past `p`.
  void waitPast(int p) noexcept {
    sync::unique_lock lock(phaseMutex);
    phaseMoved.wait(lock, [&] { return phase.load(std::memory_order_acquire) > p; });
  }
  std::atomic<std::size_t> next[2] = {0, 0};
  std::atomic<std::size_t> finished[2] = {0, 0};
  // One walker per helping thread; the names the records hold may live in them, so they
  // last until the records are joined.
  std::vector<std::unique_ptr<PieceWalker>> walkers;
  std::atomic<std::size_t> helpers{0};

  // Cuts the text, or leaves it to the sequential walk.
  void prepare() noexcept;
  void cutPieces();
  // Offers the work to the checking threads: the pieces to all but one of `threads` (the
  // thread that waits takes part too), the walk of the whole text to one.
  void offer() noexcept;
  void sequential() noexcept;
  // The pieces could not tell: the text is walked whole, or left undecided with a recording.
  void leaveWhole() noexcept;
  // Takes tasks until the work is done.
  void help() noexcept override;
  void task(int p, std::size_t i, std::unique_ptr<PieceWalker>& walker);
  void between(int p) noexcept;
  void conclude() noexcept;
  std::size_t rawPieces() const noexcept { return arriving ? arrivedPieces : cuts.size() - 1; }

  // On arriving text the raw pieces are `arrivingPiece` bytes each, from the start, and are
  // walked as they arrive, each by the thread that claims it; the parity at each cut is
  // folded in order, by whichever thread needs it first. Wait, on the calling thread once
  // the text is whole, joins the records.
  std::size_t arrivingPiece = 0;
  std::size_t arrivedPieces = 0;         // once the text is whole: how many raw pieces it has
  std::atomic<std::size_t> claims{0};    // the next raw piece to claim
  std::atomic<std::size_t> inFlight{0};  // raw pieces claimed and not yet done
  std::size_t mostPieces = 0;            // the most the text's room can hold
  // What each raw piece of the arriving text gave, made as the pieces come (the text's
  // size, and so their number, is not known before); an element stays where it is.
  struct ArrivedPiece {
    Record record;
    std::size_t offset = kNoComma;
  };
  sync::mutex arrivedMutex;
  std::deque<ArrivedPiece> arrived;  // under arrivedMutex
  sync::mutex parityMutex;
  std::deque<std::uint8_t> arrivedInString{0};  // known so far (under parityMutex)
  ArrivedPiece& arrivedAt(std::size_t i) {
    const sync::lock_guard lock(arrivedMutex);
    while (arrived.size() <= i) arrived.emplace_back();
    return arrived[i];
  }
  void prepareArriving();
  void helpArriving() noexcept;
  // The raw piece `i` of the arriving text: its bounds once its bytes are in; false when the
  // text ends before it.
  bool arrivedPiece(std::size_t i, std::size_t& from, std::size_t& to) const;
  // Whether the text is inside a string where raw piece `i` starts, folding the parities
  // before it as their bytes arrive; none when the text ends before it.
  std::optional<bool> inStringAt(std::size_t i);
  void taskArriving(std::size_t i, std::unique_ptr<PieceWalker>& walker);
  bool waitArriving(const PaddedText& whole);
};

void ParallelCheck::State::sequential() noexcept {
  whole = true;
  try {
    verdict = walkWhole(*text, options, layout.chunkBytes);
    if (verdict) starts.assign(1, PieceStart{});
  } catch (...) {
    verdict = false;
  }
}

void ParallelCheck::State::leaveWhole() noexcept {
  if (!recording) return sequential();
  undecided = true;
  verdict = false;
}

void ParallelCheck::State::prepare() noexcept {
  try {
    cutPieces();
  } catch (...) {
    // Out of memory: the text is walked as a whole.
    pieces = false;
  }
}

void ParallelCheck::State::cutPieces() {
  const std::string_view t = text->view();
  std::size_t first = 0;
  while (first < t.size() && isJSONSpace(t[first])) ++first;
  // A scalar root is one token: nothing to cut.
  if ((threads < 2 && !cut) || first == t.size() || (t[first] != '{' && t[first] != '[')) return;
  const std::size_t n = t.size();
  std::size_t pieceBytes = layout.pieceBytes;
  if (pieceBytes == 0) pieceBytes = std::max(kMinPieceBytes, n / (threads * kPiecesPerThread) + 1);
  const std::size_t count = std::max<std::size_t>(1, (n + pieceBytes - 1) / pieceBytes);
  if (count < 2) return;
  cuts.resize(count + 1);
  for (std::size_t i = 0; i <= count; ++i) cuts[i] = i * (n / count) + std::min(i, n % count);
  inString.assign(count, 0);
  offsets.assign(count, kNoComma);
  records.resize(count);
  // The threads that may help: the pool's and the one that waits.
  walkers.resize(threads + 1);
  pieces = true;
}

void ParallelCheck::State::help() noexcept {
  if (arriving) return helpArriving();
  if (!pieces) {
    // The first thread to come walks the text as a whole, the others wait for it.
    if (!claimed.exchange(true)) {
      leaveWhole();
      setPhase(kDone);
      return;
    }
    waitPast(kWalk);
    return;
  }
  const std::size_t slot = helpers.fetch_add(1);
  std::unique_ptr<PieceWalker>* walker = slot < walkers.size() ? &walkers[slot] : nullptr;
  for (;;) {
    const int p = phase.load(std::memory_order_acquire);
    if (p == kDone) return;
    if (walker == nullptr) {
      // More helpers than walkers: this one only waits.
      waitPast(p);
      continue;
    }
    const std::size_t i = next[p].fetch_add(1, std::memory_order_relaxed);
    if (i >= rawPieces()) {
      // The phase's tasks are all taken: wait for the threads that took them.
      waitPast(p);
      continue;
    }
    if (!stop.load(std::memory_order_relaxed)) {
      try {
        task(p, i, *walker);
      } catch (...) {
        unsure = true;
        stop = true;
      }
    }
    if (finished[p].fetch_add(1, std::memory_order_acq_rel) + 1 == rawPieces()) {
      between(p);
      setPhase(p + 1);
    }
  }
}

void ParallelCheck::State::task(int p, std::size_t i, std::unique_ptr<PieceWalker>& walker) {
  const char* t = text->view().data();
  if (p == kParity) {
    inString[i] = oddQuotes(t, cuts[i], cuts[i + 1]);
    return;
  }
  const std::size_t begin = i == 0 ? 0 : pastFirstComma(t, cuts[i], cuts[i + 1], inString[i] != 0);
  if (begin == kNoComma) return;
  offsets[i] = begin;
  // The piece runs to where the next one starts, in the first raw piece after this one
  // that has a ','. Each raw piece is thus read by its own task and at most by one before.
  std::size_t end = text->size();
  bool last = true;
  for (std::size_t j = i + 1; j < rawPieces() && last; ++j) {
    const std::size_t at = pastFirstComma(t, cuts[j], cuts[j + 1], inString[j] != 0);
    if (at != kNoComma) {
      end = at;
      last = false;
    }
  }
  if (!walker) walker = std::make_unique<PieceWalker>(options, layout.chunkBytes, &stop, recording);
  Record r = i == 0 ? walker->first(t, end, last) : walker->next(t, begin, end, last);
  if (r.outcome == Record::Outcome::Failed) {
    // A piece that failed because the work was stopped says nothing.
    if (!stop.exchange(true)) failed = true;
  } else if (r.outcome == Record::Outcome::Unsure) {
    unsure = true;
    stop = true;
  }
  records[i] = std::move(r);
}

void ParallelCheck::State::between(int p) noexcept {
  if (p == kParity) {
    // The state at each cut: inside a string after an odd number of quotes.
    std::uint8_t odd = 0;
    for (std::uint8_t& s : inString) {
      const std::uint8_t here = s;
      s = odd;
      odd ^= here;
    }
    return;
  }
  conclude();
}

void ParallelCheck::State::conclude() noexcept {
  if (stop.load() && !failed.load() && !unsure.load()) {
    // Stopped from outside: the verdict is not wanted.
    verdict = false;
    return;
  }
  if (failed.load()) {
    verdict = false;
    return;
  }
  if (unsure.load()) {
    leaveWhole();
    return;
  }
  try {
    // The pieces that started, in order.
    std::vector<Record> walked;
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < rawPieces(); ++i) {
      if (offsets[i] == kNoComma) continue;
      walked.push_back(std::move(records[i]));
      at.push_back(offsets[i]);
    }
    verdict = join(walked, at, starts, recording ? &plan : nullptr);
  } catch (...) {
    verdict = false;
    undecided = recording.has_value();
  }
  if (!verdict) {
    starts.clear();
    plan = {};
  }
}

void ParallelCheck::State::prepareArriving() {
  arrivingPiece = layout.pieceBytes ? layout.pieceBytes : kArrivingPieceBytes;
  mostPieces = arriving->capacity() / arrivingPiece + 1;
  walkers.resize(threads + 1);
  pieces = true;
}

bool ParallelCheck::State::arrivedPiece(std::size_t i, std::size_t& from, std::size_t& to) const {
  from = i * arrivingPiece;
  const std::size_t want = from + arrivingPiece;
  const std::size_t have = arriving->WaitFor(want);
  if (have >= want) {
    to = want;
    return true;
  }
  // The text ended: the last piece holds what is left.
  to = have;
  return from < have;
}

std::optional<bool> ParallelCheck::State::inStringAt(std::size_t i) {
  const sync::lock_guard lock(parityMutex);
  while (arrivedInString.size() <= i) {
    std::size_t from = 0;
    std::size_t to = 0;
    if (!arrivedPiece(arrivedInString.size() - 1, from, to)) return std::nullopt;
    const bool odd = oddQuotes(arriving->data(), from, to);
    arrivedInString.push_back(arrivedInString.back() ^ std::uint8_t(odd));
  }
  return arrivedInString[i] != 0;
}

void ParallelCheck::State::taskArriving(std::size_t i, std::unique_ptr<PieceWalker>& walker) {
  const char* t = arriving->data();
  std::size_t from = 0;
  std::size_t to = 0;
  const std::optional<bool> inside = inStringAt(i);
  if (!arrivedPiece(i, from, to) || !inside) return;
  ArrivedPiece& piece = arrivedAt(i);
  const std::size_t begin = i == 0 ? 0 : pastFirstComma(t, from, to, *inside);
  if (begin == kNoComma) return;
  piece.offset = begin;
  // The piece runs to where the next one starts, as on a whole text; the text's end is
  // known once it has come.
  std::size_t end = 0;
  bool last = true;
  for (std::size_t j = i + 1;; ++j) {
    std::size_t jFrom = 0;
    std::size_t jTo = 0;
    const std::optional<bool> jInside = j < mostPieces ? inStringAt(j) : std::nullopt;
    if (!jInside || !arrivedPiece(j, jFrom, jTo)) {
      end = arriving->WaitFor(static_cast<std::size_t>(-1));
      break;
    }
    const std::size_t at = pastFirstComma(t, jFrom, jTo, *jInside);
    if (at != kNoComma) {
      end = at;
      last = false;
      break;
    }
  }
  // The walk reads up to the padding after the piece's end.
  arriving->WaitFor(end + PaddedText::kPadding);
  if (!walker) walker = std::make_unique<PieceWalker>(options, layout.chunkBytes, &stop, recording);
  Record r = i == 0 ? walker->first(t, end, last) : walker->next(t, begin, end, last);
  if (r.outcome == Record::Outcome::Failed) {
    if (!stop.exchange(true)) failed = true;
  } else if (r.outcome == Record::Outcome::Unsure) {
    unsure = true;
    stop = true;
  }
  piece.record = std::move(r);
}

void ParallelCheck::State::helpArriving() noexcept {
  const std::size_t slot = helpers.fetch_add(1);
  if (slot >= walkers.size()) return;
  std::unique_ptr<PieceWalker>& walker = walkers[slot];
  for (;;) {
    inFlight.fetch_add(1, std::memory_order_acq_rel);
    const std::size_t i = claims.fetch_add(1, std::memory_order_acq_rel);
    bool more = false;
    if (!stop.load(std::memory_order_relaxed) && i < mostPieces) {
      std::size_t from = 0;
      std::size_t to = 0;
      more = arrivedPiece(i, from, to);
      if (more) {
        try {
          taskArriving(i, walker);
        } catch (...) {
          unsure = true;
          stop = true;
        }
      }
    }
    {
      const sync::lock_guard lock(phaseMutex);
      inFlight.fetch_sub(1, std::memory_order_acq_rel);
    }
    phaseMoved.notify_all();
    if (!more) return;
  }
}

bool ParallelCheck::State::waitArriving(const PaddedText& whole) {
  text = &whole;
  helpArriving();
  {
    // The pieces other threads still walk.
    sync::unique_lock lock(phaseMutex);
    phaseMoved.wait(lock, [&] { return inFlight.load(std::memory_order_acquire) == 0; });
  }
  // Every piece that starts in the text was claimed and walked (or the work stopped).
  const std::size_t size = whole.size();
  arrivedPieces = std::max<std::size_t>(1, (size + arrivingPiece - 1) / arrivingPiece);
  try {
    // The pieces' records where joining looks for them.
    records.resize(arrivedPieces);
    offsets.assign(arrivedPieces, kNoComma);
    for (std::size_t i = 0; i < arrivedPieces && i < arrived.size(); ++i) {
      records[i] = std::move(arrived[i].record);
      offsets[i] = arrived[i].offset;
    }
  } catch (...) {
    verdict = false;
    return verdict;
  }
  conclude();
  return verdict;
}

void ParallelCheck::State::offer() noexcept {
  // Left undecided, a recording needs no thread.
  if (!pieces && recording) return;
  const std::size_t wanted = pieces ? threads - 1 : 1;
  if (wanted == 0) return;
  try {
    WorkerPool::get().offer(this, wanted);
    offered = true;
  } catch (...) {
    // No threads: Wait checks on the calling thread.
  }
}

ParallelCheck::ParallelCheck(const PaddedText& text, const ParseOptions& options,
                             std::size_t threads)
    : state_(new State(text, options, threads, {}, false)) {
  if (text.size() < kParallelCheckMinBytes) return;
  state_->prepare();
  state_->offer();
}

ParallelCheck::ParallelCheck(const PaddedText& text, const ParseOptions& options,
                             std::size_t threads, const ParallelCheckLayout& layout)
    : state_(new State(text, options, threads, layout, true)) {
  state_->prepare();
  // One thread: Wait does all of it.
  if (state_->threads > 1) state_->offer();
}

ParallelCheck::ParallelCheck(const PaddedText& text, const ParseOptions& options,
                             std::size_t threads, const ParallelCheckLayout& layout,
                             const ConversionRecording& recording)
    : state_(new State(text, options, threads, layout, true, recording)) {
  state_->prepare();
  if (state_->threads > 1) state_->offer();
}

ParallelCheck::ParallelCheck(const ArrivingText& text, const ParseOptions& options,
                             std::size_t threads, const ParallelCheckLayout& layout,
                             std::optional<ConversionRecording> recording)
    : state_(new State(text, options, threads, layout, recording)) {
  state_->prepareArriving();
  // All of `threads`: the calling thread reads the text meanwhile.
  try {
    WorkerPool::get().offer(state_.get(), state_->threads);
    state_->offered = true;
  } catch (...) {
    // No threads: Wait checks on the calling thread once the text is whole.
  }
}

ParallelCheck::~ParallelCheck() {
  State& s = *state_;
  if (!s.offered) return;
  s.stop = true;
  WorkerPool::get().withdraw(&s);
}

bool ParallelCheck::Wait() {
  State& s = *state_;
  s.help();
  return s.verdict;
}

bool ParallelCheck::Wait(const PaddedText& whole) { return state_->waitArriving(whole); }

const std::vector<PieceStart>& ParallelCheck::Pieces() const noexcept { return state_->starts; }

bool ParallelCheck::WalkedWhole() const noexcept { return state_->whole; }

bool ParallelCheck::Undecided() const noexcept { return state_->undecided; }

ConversionPlan& ParallelCheck::Plan() noexcept { return state_->plan; }

}  // namespace tavlo::detail
