// Checking a whole JSON text on several threads, with the verdict of a StructuralWalk that
// starts on the text, walks past its root value and reaches the end: true means the tree
// readers take the text, false that they reject it or that the check could not tell (the
// caller then leaves the text to the tree, which gives the exact error).
//
// The text is cut into pieces, each walked on its own. Where a raw cut lies inside a string
// comes from the parity of the unescaped quotes before it; the cut then moves to just after
// the next ',' outside any string, so every piece but the first starts at an element of a
// container it does not see (a member when a string and a ':' come first, an item else). A
// piece records the containers it closes below its start and those it leaves open, with the
// member names each had in the piece; joining the records in order checks the kinds, the
// names of objects that span pieces and the depth, and that the root closes at the end.
// Whatever the pieces cannot tell (a scalar root, a piece that would hand on too many names)
// goes to the sequential walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tavlo/document.hpp"
#include "tavlo/json/internal/conversion_plan.hpp"
#include "tavlo/padded_text.hpp"

namespace tavlo::detail {

// Texts shorter than this are checked on the calling thread, in Wait: walking them costs
// less than starting threads.
inline constexpr std::size_t kParallelCheckMinBytes = std::size_t{512} << 10;

// The raw pieces of a text checked while it arrives: a piece is walked once it is in.
inline constexpr std::size_t kArrivingPieceBytes = std::size_t{1} << 20;

class ArrivingText;

// The kind of a container that is open where a piece starts.
enum class OpenKind : std::uint8_t { Object, Array };

// Where a piece of a checked text starts: right after a ',' (or at the text's start, the
// first piece), so the next token is a member name when the innermost open container is an
// object, and an item's value when it is an array. Pieces can be converted on their own and
// their output joined in order.
struct PieceStart {
  std::size_t offset = 0;      // into the text
  std::vector<OpenKind> open;  // the containers open there, outermost first
};

// How a text is cut; the defaults fit the text's size and the threads. Tests cut small
// texts into tiny pieces, so that joining the pieces is exercised everywhere. Chunks are
// small so that each thread's index of one stays in its cache and in the allocator's heap:
// a larger one is fresh memory for every thread, paid for in page faults.
struct ParallelCheckLayout {
  std::size_t pieceBytes = 0;                      // about this long each; 0: chosen by the check
  std::size_t chunkBytes = std::size_t{16} << 10;  // indexed at a time within a piece
};

// What a check records for a streamed conversion while it walks the pieces: a ConversionPlan
// with split points about every `splitEvery` bytes and, with `counts`, the containers'
// counts (with `offsets` their offsets too, which only writing in sorted order reads).
// Numbers are then taken only as the conversion takes them
// (StructuralWalk::streamedNumbersOnly).
struct ConversionRecording {
  std::size_t splitEvery = 0;
  bool counts = false;
  bool offsets = false;
};

class ParallelCheck {
 public:
  // Starts checking all of `text` (which must outlive the check) on up to `threads` threads
  // (at least one) and returns at once.
  ParallelCheck(const PaddedText& text, const ParseOptions& options, std::size_t threads);
  // The same with the text cut as `layout` says, whatever its size; with one thread, all of
  // the work is done in Wait, on the calling thread.
  ParallelCheck(const PaddedText& text, const ParseOptions& options, std::size_t threads,
                const ParallelCheckLayout& layout);
  // The same, recording a ConversionPlan on the way. Where the pieces cannot tell, the text
  // is not walked whole: Wait() gives false and Undecided() true.
  ParallelCheck(const PaddedText& text, const ParseOptions& options, std::size_t threads,
                const ParallelCheckLayout& layout, const ConversionRecording& recording);
  // Starts checking the text arriving in `text` on `threads` threads of the pool while the
  // calling thread reads it, each raw piece (of layout.pieceBytes, 0: kArrivingPieceBytes) as
  // soon as its bytes are in, recording a plan with `recording`. Once the text is whole, the
  // calling thread calls Wait(whole) with it; until then `text` must stay.
  ParallelCheck(const ArrivingText& text, const ParseOptions& options, std::size_t threads,
                const ParallelCheckLayout& layout,
                std::optional<ConversionRecording> recording = std::nullopt);
  // Stops the work early if it still runs, and waits for the threads to leave it.
  ~ParallelCheck();
  ParallelCheck(const ParallelCheck&) = delete;
  ParallelCheck& operator=(const ParallelCheck&) = delete;

  // Blocks until the check is done. True only when a StructuralWalk over the text would walk
  // all of it: start, skip(0) and atEnd all succeed.
  [[nodiscard]] bool Wait();
  // Wait() for a check started on arriving text, which is now whole as `whole` (the same
  // bytes).
  [[nodiscard]] bool Wait(const PaddedText& whole);

  // After Wait() gave true: the pieces the text was checked in, in the text's order, with the
  // containers open where each starts. The first starts at 0 with none open; a text checked
  // as a whole is one piece.
  const std::vector<PieceStart>& Pieces() const noexcept;
  // After Wait(): whether the pieces could not tell and the text was walked as a whole.
  bool WalkedWhole() const noexcept;
  // After Wait(), with a recording: whether the pieces could not tell (the caller then
  // walks the text itself).
  bool Undecided() const noexcept;
  // After Wait() gave true, with a recording: the plan for writing the text, with one
  // block of containers per piece.
  ConversionPlan& Plan() noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tavlo::detail
