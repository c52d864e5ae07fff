// The pieces of the threaded whole-text check: where a piece may start (quote parity at a
// raw cut, the first ',' outside a string after it), the walk of one piece and the records
// it hands on, and the join of the records in order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "tavlo/json/internal/parallel_check.hpp"
#include "tavlo/json/internal/plain_json.hpp"
#include "tavlo/json/internal/structural_walk.hpp"

namespace tavlo::detail::check_pieces {

// Pieces are at least this long unless a layout asks for less.
constexpr std::size_t kMinPieceBytes = std::size_t{64} << 10;
// Pieces per thread: a thread that gets a slow piece or is held up by the machine's load
// leaves more of the rest to the others.
constexpr std::size_t kPiecesPerThread = 4;
// A piece that hands on more member names than this (of objects it does not both open and
// close) leaves the text to the sequential walk: joining that many costs what walking does.
constexpr std::size_t kMaxHandedNames = std::size_t{1} << 16;

constexpr std::size_t kNoComma = static_cast<std::size_t>(-1);

bool walkWhole(const PaddedText& text, const ParseOptions& options, std::size_t chunkBytes);

// Whether the '"' at `at` is escaped: a backslash run of odd length ends right before it.
// This is how the parser's first stage tells, inside strings or not.
bool escapedQuote(const char* text, std::size_t at) noexcept;

// Whether the text from `from` to `to` holds an odd number of unescaped quotes.
bool oddQuotes(const char* text, std::size_t from, std::size_t to) noexcept;

// Just past the first ',' outside any string from `from` (inside a string when `inString`)
// up to `to`; kNoComma when there is none. Quotes flip the state by the first stage's rule,
// so the pieces start where its walk over the whole text would find a ','.
std::size_t pastFirstComma(const char* text, std::size_t from, std::size_t to,
                           bool inString) noexcept;

enum class Kind : std::uint8_t { Unknown, Object, Array };

// A container as one piece saw it, with the member names it saw in it.
struct Frame {
  Kind kind = Kind::Unknown;
  std::vector<std::string_view> names;
  // With a recording: the container's number in the piece that opened it (for one the piece
  // leaves open), and the items or members it had in the piece.
  std::uint32_t container = 0;
  std::uint32_t items = 0;
};

// What a piece hands on for joining.
struct Record {
  enum class Outcome : std::uint8_t { Unsure, Walked, Failed } outcome = Outcome::Unsure;
  // The containers the piece closes below its start, innermost first: the first one is the
  // container it starts in.
  std::vector<Frame> closed;
  // The container the piece ends in below its start (after the closed ones), and whether it
  // had any token in the piece after the last close.
  Frame current;
  bool touched = true;
  // The containers the piece opens and leaves open, outermost first.
  std::vector<Frame> opened;
  // The greatest depth of a container the piece enters, counted from the depth of a
  // container directly inside the one it starts in; none when it enters none.
  std::optional<std::ptrdiff_t> deepest;
  // With a recording: where the piece's first token is, and what the walk recorded.
  std::uint32_t firstToken = 0;
  StructuralWalk::PieceLayout layout;
};

Frame frameOf(const StructuralWalk::OpenContainer& open);

// The walk of one piece, reused by a thread across pieces.
class PieceWalker {
 public:
  PieceWalker(const ParseOptions& options, std::size_t chunkBytes, const std::atomic<bool>* stop,
              const std::optional<ConversionRecording>& recording)
      : walk_(options, chunkBytes), recording_(recording) {
    walk_.stopWhen(stop);
    if (recording_) {
      walk_.streamedNumbersOnly();
      walk_.recordLayout(&layout_);
    }
  }

  // The first piece, from the text's start: the root container.
  Record first(const char* text, std::size_t end, bool last) {
    Record out;
    if (!walk_.start(text, 0, end)) return failed();
    beginLayout(0, end);
    if (walk_.skipPiece(0)) {
      if (!last || !walk_.atEnd()) return failed();
      out.outcome = Record::Outcome::Walked;
      endLayout(out);
      return out;
    }
    if (!walk_.ranOut()) return failed();
    out = withOpened(std::move(out));
    std::size_t handed = 0;
    for (const Frame& f : out.opened) handed += f.names.size();
    if (handed > kMaxHandedNames) out.outcome = Record::Outcome::Unsure;
    endLayout(out);
    return out;
  }

  // A piece that starts right after a ',', at an element of a container it does not see.
  Record next(const char* text, std::size_t begin, std::size_t end, bool last) {
    Record out;
    if (!walk_.start(text, begin, end)) return failed();
    out.firstToken = static_cast<std::uint32_t>(walk_.cursor() - text);
    beginLayout(out.firstToken, end - begin);
    std::uint32_t items = 0;  // of the container the walk is in below the piece's start
    std::optional<PlainJSONReader::KeySet> names;
    names.emplace(namePool_, 0);
    std::size_t handed = 0;
    Kind kind = Kind::Unknown;
    std::size_t closes = 0;
    // Takes the value at the cursor: false when the piece fails or ends inside it.
    const auto value = [&] {
      if (walk_.atEnd()) return false;
      const char c = *walk_.cursor();
      walk_.resetDeepest();
      const bool taken = walk_.skipPiece(0);
      if (c == '{' || c == '[') {
        const std::ptrdiff_t depth =
            static_cast<std::ptrdiff_t>(walk_.deepest()) - static_cast<std::ptrdiff_t>(closes);
        out.deepest = std::max(out.deepest.value_or(depth), depth);
      }
      return taken;
    };
    const auto be = [&](Kind k) {
      if (kind == Kind::Unknown) kind = k;
      return kind == k;
    };
    bool atElement = true;
    for (;;) {
      if (atElement) {
        // A piece but the last ends after its ','.
        if (walk_.atEnd()) {
          if (last) return failed();
          break;
        }
        const char* at = walk_.cursor();
        ++items;
        bool isValue = true;
        if (*at == '"') {
          const std::string_view text = walk_.takeString();
          if (!text.data()) return failed();
          if (!walk_.atEnd() && *walk_.cursor() == ':') {
            if (!be(Kind::Object) || !names->insert(walk_.keep(text, at))) return failed();
            ++handed;
            walk_.take();
          } else {
            if (!be(Kind::Array)) return failed();
            isValue = false;
          }
        } else if (!be(Kind::Array)) {
          return failed();
        }
        if (isValue && !value()) {
          if (!walk_.ranOut()) return failed();
          break;
        }
        atElement = false;
        continue;
      }
      // After a value: the text's end (in the last piece), a ',' or a close.
      if (walk_.atEnd()) break;
      const char c = *walk_.cursor();
      if (c == ',') {
        out.touched = true;
        atElement = true;
        walk_.take();
        walk_.noteSplit();
        continue;
      }
      if (c != '}' && c != ']') return failed();
      if (!be(c == '}' ? Kind::Object : Kind::Array)) return failed();
      out.closed.push_back({kind, names->names(), 0, items});
      items = 0;
      ++closes;
      layout_.closes = static_cast<std::uint32_t>(closes);
      names.emplace(namePool_, closes);
      kind = Kind::Unknown;
      out.touched = false;
      walk_.take();
    }
    out.current = {kind, names->names(), 0, items};
    out = withOpened(std::move(out));
    for (const Frame& f : out.opened) handed += f.names.size();
    if (handed > kMaxHandedNames) out.outcome = Record::Outcome::Unsure;
    endLayout(out);
    return out;
  }

 private:
  static Record failed() {
    Record out;
    out.outcome = Record::Outcome::Failed;
    return out;
  }
  Record withOpened(Record out) {
    const auto& open = walk_.openContainers();
    out.opened.reserve(open.size());
    for (auto it = open.rbegin(); it != open.rend(); ++it) out.opened.push_back(frameOf(*it));
    out.outcome = Record::Outcome::Walked;
    return out;
  }

  // A fresh layout for a piece of `bytes` bytes whose first split point is at `from`.
  void beginLayout(std::size_t from, std::size_t bytes) {
    if (!recording_) return;
    layout_ = StructuralWalk::PieceLayout{};
    layout_.splitEvery = recording_->splitEvery;
    layout_.wantCounts = recording_->counts;
    layout_.wantOffsets = recording_->counts && recording_->offsets;
    layout_.lastSplit = from;
    // Room for a container every 16 bytes: pages never touched cost nothing.
    if (layout_.wantCounts) layout_.counts.reserve(bytes / 16 + 1);
    if (layout_.wantOffsets) layout_.offsets.reserve(bytes / 16 + 1);
  }
  void endLayout(Record& out) {
    if (recording_) out.layout = std::move(layout_);
  }

  StructuralWalk walk_;
  std::deque<std::vector<std::string_view>> namePool_;
  const std::optional<ConversionRecording>& recording_;
  StructuralWalk::PieceLayout layout_;
};

// Joins the records of the pieces in order, as the sequential walk goes through the text:
// false when they do not fit together. `starts` gets where each piece starts, and `plan`
// (with a recording) the pieces' layouts joined: each piece's containers become a block,
// the counts of containers that span pieces are summed into the block that opened them, and
// every split point gets the containers open there.
bool join(std::vector<Record>& records, const std::vector<std::size_t>& offsets,
          std::vector<PieceStart>& starts, ConversionPlan* plan);

}  // namespace tavlo::detail::check_pieces
