// Walking a JSON text over the parser's structural index: the JSON parser's first stage
// finds where every token starts (and checks UTF-8, string ends and control characters);
// this walk then checks the grammar, the scalars and repeated names itself, forward only,
// building Values only for the parts that are asked for. It checks what PlainJSONReader
// checks, so a walk that finishes means building the whole document would have succeeded,
// and a value built from part of it is what the whole build holds there.
//
// The text is indexed a chunk at a time. A chunk starts at a token, so outside any string,
// and its last token starts the next chunk, so no token is cut; a chunk that ends inside a
// string is stretched to the string's end. The walk keeps no tape and no index of the whole
// text: its memory is the text and one chunk's index.
//
// A walk may also cover a piece of a text that starts right after a ',' inside containers it
// does not see (ParallelCheck walks the pieces of a text on several threads): it then tells
// where the piece ends inside a value, and which containers it leaves open there.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavlo/document.hpp"
#include "tavlo/json/internal/gather_buffer.hpp"
#include "tavlo/json/internal/plain_json.hpp"
#include "tavlo/padded_text.hpp"
#include "value/value.hpp"

namespace tavlo::detail {

class StructuralWalk {
 public:
  // `chunkBytes` of text are indexed at a time; a single token longer than that doubles it.
  StructuralWalk(const ParseOptions& options, std::size_t chunkBytes);
  ~StructuralWalk();
  StructuralWalk(const StructuralWalk&) = delete;
  StructuralWalk& operator=(const StructuralWalk&) = delete;

  // Indexes `text`, which must outlive the walk, and puts the cursor on its first value.
  // False when the first stage rejects the text (the caller then leaves it to the tree).
  // With `givePagesBack`, the pages of a mapped text that the walk has left a chunk behind
  // are handed back to the kernel as it goes (see PaddedText::dropPagesBefore): the walk
  // then holds about two chunks of the text in memory instead of all of it.
  bool start(const PaddedText& text, bool givePagesBack = false);
  // Indexes the piece of `text` from `begin` to `end` alone, and puts the cursor on its first
  // token. The piece starts at the text's start or right after a ',' that is outside any
  // string. A walk may start again on another piece; it keeps its first stage's memory.
  bool start(const PaddedText& text, std::size_t begin, std::size_t end);
  // The same over text at `base` of which [begin, end) and PaddedText::kPadding bytes after
  // `end` can be read (text still arriving, for one).
  bool start(const char* base, std::size_t begin, std::size_t end);
  // Once `*stop` is set, the walk fails at the next chunk it indexes.
  void stopWhen(const std::atomic<bool>* stop) noexcept { stop_ = stop; }

  // Containers and long texts that build() makes are carved from `arena` (none: the heap).
  void setArena(Arena* arena) noexcept { arena_ = arena; }

  // True once the cursor has passed the last token.
  bool atEnd() const noexcept { return last_ && !broken_ && at_ >= count_; }
  // True once the first stage has rejected a chunk: the walk reads only zero bytes from then
  // on, and the cursor points nowhere in the text.
  bool failed() const noexcept { return broken_; }
  // The first byte of the value at the cursor: '{', '[', '"', or a scalar's first byte.
  char peek() const noexcept { return text_[index_[at_]]; }

  enum class Step { Next, End, Fail };

  // Takes the '{' at the cursor, for an object nested `depth` levels deep (0: the root).
  bool openObject(std::size_t depth) { return open('{', depth); }
  // The next member of the open object: on Next the cursor is on its value and `name` is
  // its decoded name (valid until the walk ends); End has taken the closing '}'. `first`
  // for the first call after openObject.
  Step nextMember(bool first, std::string_view& name) {
    const char c = peek();
    if (c == '}') {
      advance();
      return Step::End;
    }
    if (!first) {
      if (c != ',') return Step::Fail;
      advance();
    }
    const std::string_view taken = memberName();
    name = taken;
    return taken.data() ? Step::Next : Step::Fail;
  }
  bool openArray(std::size_t depth) { return open('[', depth); }
  // The next item of the open array: on Next the cursor is on it; End has taken the ']'.
  Step nextItem(bool first) {
    const char c = peek();
    if (c == ']') {
      advance();
      return Step::End;
    }
    if (!first) {
      if (c != ',') return Step::Fail;
      advance();
    }
    return Step::Next;
  }

  // Walks past the value at the cursor, `depth` levels deep, checking all that build()
  // checks (only the brackets after followBracketsOnly).
  bool skip(std::size_t depth);

  // A container that a piece ends inside, with the names its members had so far.
  struct OpenContainer {
    bool object = false;
    std::vector<std::string_view> names;  // valid until the walk ends
    std::uint32_t container = 0;          // its number in the piece (see PieceLayout)
    std::uint32_t items = 0;              // its items or members in the piece
  };
  // What a piece walk records, when asked, for writing the piece out later: split points
  // (the elements after a ',' where writing may stop and start again) and the containers
  // the piece opens, numbered in the order of the text, with their item counts.
  struct PieceLayout {
    std::size_t splitEvery = 0;  // a split point about this many bytes after the last; 0: none
    bool wantCounts = false;     // the containers' counts
    bool wantOffsets = false;    // and their offsets
    // Set by the caller while it walks the containers the piece starts in: how many of them
    // the piece has closed so far.
    std::uint32_t closes = 0;
    std::size_t lastSplit = 0;           // the offset in the text of the last split point
    std::vector<std::uint32_t> offsets;  // of each container's bracket
    std::vector<std::uint32_t> counts;   // its items or members (so far, for one left open)
    struct Split {
      std::uint32_t offset;     // in the text
      std::uint32_t container;  // how many containers the piece opened before it
      std::uint32_t closes;     // how many containers it had closed below its start
      std::uint32_t kinds;      // where the brackets of those it opened start in `kinds`
      std::uint32_t depth;      // how many of those are open
    };
    std::vector<Split> splits;
    std::vector<char> kinds;
    std::vector<char> open;  // the brackets of the containers opened and open now
  };
  // skipPiece records into `layout` from now on (none: it records nothing).
  void recordLayout(PieceLayout* layout) noexcept { layout_ = layout; }
  // A split point at the token at the cursor, when the last one is far enough behind; for
  // the walk over the containers a piece starts inside, right after taking a ','.
  void noteSplit() {
    if (layout_ && layout_->splitEvery != 0 && !atEnd()) split(cursor());
  }
  // From now on, numbers with a fraction or exponent are taken only as the streamed
  // conversion takes them: at most kLongestStreamedDecimal bytes long, with at most
  // kLongestStreamedExponent exponent digits.
  void streamedNumbersOnly() noexcept { streamedNumbers_ = true; }
  // skip for a piece that may end inside the value: false with ranOut() when the piece ended
  // after a ',' inside it, and openContainers() then holds the containers left open there,
  // innermost first. `depth` only counts within the piece; deepest() is the greatest depth of
  // a container the walk has entered since resetDeepest().
  bool skipPiece(std::size_t depth);
  bool ranOut() const noexcept { return ranOut_; }
  const std::vector<OpenContainer>& openContainers() const noexcept { return open_; }
  std::size_t deepest() const noexcept { return deepest_; }
  void resetDeepest() noexcept { deepest_ = 0; }
  // The token at the cursor, for the walk over the containers a piece starts inside.
  const char* cursor() const noexcept { return text_ + index_[at_]; }
  void take() { advance(); }
  // Takes the string at the cursor and gives its decoded text, valid until the next string;
  // no data() when it is not a valid string.
  std::string_view takeString() { return string(); }
  // `text`, which takeString gave for the string at `raw`, kept for as long as the walk.
  std::string_view keep(std::string_view text, const char* raw) {
    return text.data() == raw + 1 ? text : decodedNames_.emplace_back(text);
  }
  // For a text checked elsewhere: from now on skip() only follows brackets and takes every
  // other token unread. On a valid text it goes where the checking skip goes; on any other
  // it still ends, somewhere.
  void followBracketsOnly() noexcept { bracketsOnly_ = true; }
  // The bytes of text from the token at the cursor to the end.
  std::size_t bytesLeft() const noexcept {
    if (at_ >= count_) return last_ ? 0 : size_ - next_;
    return size_ - static_cast<std::size_t>(text_ + index_[at_] - whole_);
  }
  // The value at the cursor as a Value.
  bool build(std::size_t depth, Value& out);

 private:
  bool open(char bracket, std::size_t depth) {
    if (peek() != bracket || !PlainJSONReader::enterContainer(depth)) return false;
    advance();
    return true;
  }
  // Moves the cursor to the next token, indexing the next chunk of text when it gets there.
  void advance() {
    if (++at_ == count_ && !last_) refill();
  }
  // Indexes the chunk of text from next_ on and puts the cursor on its first token; false
  // (and a walk that reads only zero bytes) when the first stage rejects it.
  bool refill();
  bool broken();
  // How skipIn walks: a whole value, a piece, or a piece recorded into layout_.
  enum class Mode : std::uint8_t { Whole, Piece, Recorded };
  template <Mode kMode>
  bool skipIn(std::size_t depth);
  // A piece ran out inside a container that skipIn walks.
  void keepOpen(bool object, const std::optional<PlainJSONReader::KeySet>& names,
                std::uint32_t container, std::uint32_t items);
  void split(const char* at) {
    PieceLayout& l = *layout_;
    const auto offset = static_cast<std::size_t>(at - base_);
    if (offset - l.lastSplit < l.splitEvery) return;
    l.lastSplit = offset;
    l.splits.push_back(
        {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(l.counts.size()), l.closes,
         static_cast<std::uint32_t>(l.kinds.size()), static_cast<std::uint32_t>(l.open.size())});
    l.kinds.insert(l.kinds.end(), l.open.begin(), l.open.end());
  }
  bool skipBrackets();

  // The token at the cursor without the white space that runs up to the next one.
  std::string_view token() const noexcept {
    const char* begin = text_ + index_[at_];
    const char* end = text_ + index_[at_ + 1];
    while (end > begin && isJSONSpace(end[-1])) --end;
    return {begin, static_cast<std::size_t>(end - begin)};
  }
  // Whether the text from `begin` to `end` holds a backslash. The next backslash is looked
  // up once and kept, since strings come in the order of the text.
  bool hasBackslash(const char* begin, const char* end) {
    if (nextBackslash_ < begin) nextBackslash_ = findBackslash(begin);
    return nextBackslash_ < end;
  }
  const char* findBackslash(const char* from) const noexcept;
  // Takes the string at the cursor, checking its escapes, and gives its text (decoded into
  // scratch memory, valid until the next string, when it has escapes); no data() when it is
  // not a valid string.
  std::string_view string() {
    const char* begin = text_ + index_[at_];
    const char* end = text_ + index_[at_ + 1];
    advance();
    while (end > begin && isJSONSpace(end[-1])) --end;
    // The first stage ends a string token at its closing quote.
    if (end - begin < 2 || end[-1] != '"') return {};
    ++begin;
    --end;
    const std::string_view text(begin, static_cast<std::size_t>(end - begin));
    if (!hasBackslash(begin, end)) return text;
    return decode(text);
  }
  // `text` with its escapes decoded into the scratch memory; no data() when they are bad.
  std::string_view decode(std::string_view text);
  // A name with escapes decoded, kept for as long as the walk.
  std::string_view keptName(std::string_view text);
  // Takes the member name at the cursor and the ':' after it; no data() when they are not
  // there.
  std::string_view memberName() {
    if (peek() != '"') return {};
    const char* raw = text_ + index_[at_] + 1;
    std::string_view name = string();
    if (!name.data()) return {};
    // A decoded name lives in the scratch memory: keep a copy for as long as the walk.
    if (name.data() != raw) name = decodedNames_.emplace_back(name);
    if (peek() != ':') return {};
    advance();
    return name;
  }
  // Whether the scalar token from `begin` to `end`, which starts with `first`, is one that
  // building takes.
  bool scalarText(char first, const char* begin, const char* end);
  // Takes the scalar at the cursor as a Value.
  bool buildScalar(Value& out);
  bool number(std::string_view token, Value& out) const;
  bool buildArray(std::size_t depth, Value& out);
  bool buildObject(std::size_t depth, Value& out);

  struct Index;  // the first stage's state
  std::unique_ptr<Index> index_holder_;
  const PaddedText* source_ = nullptr;  // the text, when its passed pages are given back
  std::size_t chunkStart_ = 0;          // where the chunk being walked starts in the text
  const char* whole_ = nullptr;         // the text, or the piece of it walked
  const char* base_ = nullptr;          // the whole text, which offsets count from
  std::size_t size_ = 0;
  std::size_t next_ = 0;  // where the text not yet indexed starts
  std::size_t chunk_;
  const char* text_ = nullptr;  // the chunk being walked; the index counts from here
  const std::uint32_t* index_ = nullptr;
  std::size_t count_ = 0;  // tokens in the chunk; index_[count_] is where the last one ends
  std::size_t at_ = 0;     // the token under the cursor
  bool last_ = false;      // the chunk runs to the end of the text
  bool broken_ = false;    // the first stage rejected a chunk
  bool forceFloat_;
  bool bracketsOnly_ = false;
  Arena* arena_ = nullptr;
  const char* nextBackslash_ = nullptr;   // the first backslash at or after some point
  std::string scratch_;                   // decoded strings
  std::deque<std::string> decodedNames_;  // names with escapes, decoded
  std::deque<std::vector<std::string_view>> keySets_;
  std::vector<GatherBuffer<Value>> items_;
  std::vector<GatherBuffer<std::pair<std::string_view, Value>>> members_;
  const std::atomic<bool>* stop_ = nullptr;
  bool ranOut_ = false;
  std::size_t deepest_ = 0;
  std::vector<OpenContainer> open_;
  PieceLayout* layout_ = nullptr;
  bool streamedNumbers_ = false;
};

}  // namespace tavlo::detail
