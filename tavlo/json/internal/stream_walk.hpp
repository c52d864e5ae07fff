// The second pass of the streamed conversion: the text is known to be what the first pass
// took, so the writers only move through it. Walk holds what the three writers share (the
// loop over a container's items and members, strings, numbers, skipping and gathering); Out
// gathers their output in chunks for a ChunkTarget. Each writer (stream_json_writer.cpp,
// stream_yaml_writer.cpp, stream_cbor_writer.cpp) follows the tree writer of its format.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tavlo/json/internal/conversion_plan.hpp"
#include "tavlo/json/internal/plain_json.hpp"
#include "tavlo/json/internal/plain_json_stream.hpp"
#include "tavlo/json/internal/stream_text.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/padded_text.hpp"

namespace tavlo::detail::stream {

// Where a piece of the writing starts: the start of the document, or a split point.
struct PieceStart {
  const char* at;
  std::string_view open;  // the brackets of the containers open there, outermost first
  std::size_t block;      // the block of containers the piece is in
  std::size_t container;  // how many containers of the block open before it
};

// Where the second pass's output goes, a chunk at a time: the sink itself, or one of the
// pieces written on several threads.
class ChunkTarget {
 public:
  // Takes the first `n` bytes of `chunk`, and may leave another buffer in it.
  virtual void take(std::string& chunk, std::size_t n) = 0;

 protected:
  ~ChunkTarget() = default;
};

// Output gathered in a buffer of its own and handed on in chunks: most writes are plain
// stores after one check for room.
class Out {
 public:
  Out(ChunkTarget& target, const PaddedText& text) : target_(&target), text_(text) { fresh(); }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  void put(char c) {
    if (w_ == limit_) spill();
    *w_++ = c;
  }
  void put(std::string_view s) {
    while (std::size_t(limit_ - w_) < s.size()) {
      const std::size_t k = std::size_t(limit_ - w_);
      std::memcpy(w_, s.data(), k);
      w_ += k;
      s.remove_prefix(k);
      spill();
    }
    std::memcpy(w_, s.data(), s.size());
    w_ += s.size();
  }
  // Up to kShort bytes at `p`, which has kShort bytes readable: one fixed-size copy.
  static constexpr std::size_t kShort = 16;
  void putShort(const char* p, std::size_t n) {
    if (std::size_t(limit_ - w_) < n) spill();
    std::memcpy(w_, p, kShort);  // the buffer has room past kSize for the excess
    w_ += n;
  }
  void put(const char* begin, const char* end) {
    put(std::string_view(begin, std::size_t(end - begin)));
  }
  void spaces(std::size_t n) {
    while (n > 0) {
      if (w_ == limit_) spill();
      const std::size_t k = std::min(n, std::size_t(limit_ - w_));
      std::memset(w_, ' ', k);
      w_ += k;
      n -= k;
    }
  }
  // Hands everything written so far on, unless the text changed meanwhile: what was
  // written from it then goes nowhere.
  void spill() {
    if (!text_.intact()) dropping_ = true;
    const auto n = std::size_t(w_ - chunk_.data());
    if (!dropping_ && n > 0) target_->take(chunk_, n);
    fresh();
  }
  // Later chunks go to `target` (after a spill()).
  void retarget(ChunkTarget& target) noexcept { target_ = &target; }

 private:
  static constexpr std::size_t kSize = std::size_t(1) << 16;
  // A buffer of kSize bytes and kShort more for putShort(); its bytes are only ever read
  // after they are written.
  void fresh() {
    chunk_.resize_and_overwrite(kSize + kShort, [](char*, std::size_t n) { return n; });
    w_ = chunk_.data();
    limit_ = w_ + kSize;
  }
  ChunkTarget* target_;
  const PaddedText& text_;
  std::string chunk_;
  char* w_ = nullptr;
  char* limit_ = nullptr;
  bool dropping_ = false;
};

//
// A mapped file can still change under the walk (another program writing or cutting it
// short). The walk then writes something meaningless, which the caller reports through the
// text's intact() check, but it never reads outside the text and its zero padding, loops
// or nests without bound: every loop ends at the end of the text, each step moves forward,
// and nesting stops at the depth the check allows.
class Walk {
 protected:
  Walk(const PaddedText& text, ChunkTarget& target, bool forceFloat)
      : begin_(text.view().data()),
        p_(begin_),
        end_(begin_ + text.size()),
        out_(target, text),
        forceFloat_(forceFloat) {}

 public:
  void finish() { out_.spill(); }
  // Hands what is written so far on and sends the rest to `target`.
  void retarget(ChunkTarget& target) {
    out_.spill();
    out_.retarget(target);
  }

 protected:
  // Where an item or member loop starts: at the first one, at one after a comma, or just
  // past one (to take the comma or the closing bracket).
  enum class At { First, Next, End };

  // Writes one piece (see PieceStart) up to `stop` (a split point; nullptr: the end): the
  // whole document from its start, or from a split point the loops of the containers open
  // there, innermost first, each going on from where the one inside it closed. `self` is
  // the writer, with document() and goOn(level, list, from) for its loops.
  template <class Writer>
  void writePiece(Writer& self, const PieceStart& start, const char* stop) {
    p_ = start.at;
    stop_ = stop;
    stopped_ = false;
    const std::string_view open = start.open;
    if (open.empty()) return self.document();
    for (std::size_t level = open.size(); level-- > 0 && !stopped_;) {
      if (tooDeep(level)) return;
      self.goOn(level, open[level] == '[', level + 1 == open.size() ? At::Next : At::End);
    }
  }
  // Resumes the items of a list, or the members of an object, of a container cut by a piece.
  template <class Writer>
  void elementsOf(Writer& self, std::size_t at, bool list, At from) {
    if (list)
      elements<false>(self, at, from);
    else
      elements<true>(self, at, from);
  }
  // The items (kObject: the members) of a container from p_ on, up to and past its closing
  // bracket, or up to where the piece stops; the loop of every writer. Its hooks write what
  // differs: lead(at, first) before an item, itemValue(at) the item at p_; name(at, first)
  // the member's name at p_ (moving past it), memberValue(at) its value at p_;
  // between(at) what goes between two, and end(at, kObject) what follows the last. `at` is
  // the writer's own measure of the container's place: its depth, or its column.
  template <bool kObject, class Writer>
  void elements(Writer& self, std::size_t at, At from) {
    for (;;) {
      if (from != At::End) {
        if constexpr (kObject) {
          self.name(at, from == At::First);
          space();
          ++p_;  // the colon
          space();
          self.memberValue(at);
        } else {
          self.lead(at, from == At::First);
          self.itemValue(at);
        }
        if (stopped_) return;
      }
      from = At::Next;
      space();
      if (p_ >= end_ || *p_++ == (kObject ? '}' : ']')) break;
      self.between(at);
      space();
      if (atStop()) return;
    }
    self.end(at, kObject);
  }

  // At the start of an item or member after a comma: whether this is where the piece ends.
  // (A text that changed after the check may never meet `stop` exactly: the piece then
  // ends at the first place past it, so that no piece walks the rest of the text.)
  bool atStop() noexcept {
    if (stop_ == nullptr || p_ < stop_) return false;
    stopped_ = true;
    return true;
  }

  void space() noexcept {
    while (p_ < end_ && isJSONSpace(*p_)) ++p_;
  }

  // Past a `[` or `{` at `at`: whether the container is empty.
  bool isEmpty(const char* at) const noexcept {
    ++at;
    while (isJSONSpace(*at)) ++at;
    return *at == ']' || *at == '}';
  }

  // The contents of the string at p_, moving past it; `escaped` when it holds escapes.
  std::string_view rawString(bool& escaped) noexcept {
    escaped = false;
    if (p_ >= end_) return {};  // only in a text that changed
    const char* const contents = p_ + 1;
    const char* p = contents;
    for (;;) {
      p = stringStop(p, end_);
      if (p >= end_) {
        p = end_;
        break;
      }
      if (*p == '"') break;
      escaped = true;
      p += 2;  // the backslash and the character after it
    }
    p_ = p + 1;
    return std::string_view(contents, std::size_t(p - contents));
  }

  // The text of the string at p_, moving past it; decoded into `storage` when needed.
  std::string_view text(std::string& storage) {
    bool escaped;
    const std::string_view raw = rawString(escaped);
    if (!escaped) return raw;
    storage.clear();
    decodeEscaped(raw, storage);
    return storage;
  }

  [[gnu::always_inline]] std::string_view numberToken(NumberShape& shape) noexcept {
    shape = scanNumber(p_, end_);
    if (shape.end == nullptr) {  // only in a text that changed: one byte as an integer
      shape = NumberShape{};
      shape.end = p_ + 1;
      shape.intDigits = 1;
    }
    const std::string_view token(p_, std::size_t(shape.end - p_));
    p_ = shape.end;
    return token;
  }

  // Whether a container at `depth` is deeper than the check allows, which only a text that
  // changed meanwhile can bring; the walk then ends there.
  bool tooDeep(std::size_t depth) noexcept {
    if (detail::PlainJSONReader::enterContainer(depth)) return false;
    p_ = end_;
    return true;
  }

  // Copies the word at p_ (`true`, `false` or `null`), which JSON and YAML write alike.
  void word() {
    const std::size_t n = *p_ == 'f' ? 5 : 4;
    copy(p_, p_ + n);
    p_ += n;
  }

  // Copies text from the input as it stands.
  void copy(const char* begin, const char* end) {
    const auto n = std::size_t(end - begin);
    if (n <= Out::kShort && end_ - begin >= std::ptrdiff_t(Out::kShort))
      out_.putShort(begin, n);
    else
      out_.put(begin, end);
  }

  // Writes what one of the writers' encoders appends for `args`.
  template <class... Args>
  void encode(void (*append)(std::string&, Args...), std::type_identity_t<Args>... args) {
    scratch_.clear();
    append(scratch_, args...);
    out_.put(scratch_);
  }

  // Moves past the value at p_.
  void skipValue() noexcept {
    const char c = *p_;
    if (c == '"') {
      bool escaped;
      (void)rawString(escaped);
      return;
    }
    if (c != '{' && c != '[') {
      while (p_ < end_ && *p_ != ',' && *p_ != ']' && *p_ != '}' && !isJSONSpace(*p_)) ++p_;
      return;
    }
    std::size_t open = 0;
    while (p_ < end_) {
      const char d = *p_;
      if (d == '"') {
        bool escaped;
        (void)rawString(escaped);
        continue;
      }
      ++p_;
      if (d == '{' || d == '[') {
        ++open;
      } else if (d == '}' || d == ']') {
        if (--open == 0) return;
      }
    }
  }

  // Members of an object gathered for writing in another order.
  struct Member {
    std::string_view name;
    const char* value;
  };

  // Reads the members of the object at p_ (its `{`) into this depth's list, moving past
  // the object.
  std::vector<Member>& gather(std::size_t depth) {
    if (members_.size() <= depth) {
      members_.resize(depth + 1);
      names_.resize(depth + 1);
    }
    std::vector<Member>& members = members_[depth];
    std::deque<std::string>& names = names_[depth];
    members.clear();
    names.clear();
    ++p_;
    space();
    if (*p_ == '}') {
      ++p_;
      return members;
    }
    for (;;) {
      bool escaped;
      std::string_view name = rawString(escaped);
      if (escaped) {
        std::string& storage = names.emplace_back();
        decodeEscaped(name, storage);
        name = storage;
      }
      space();
      ++p_;  // the colon
      space();
      members.push_back({name, p_});
      skipValue();
      space();
      if (p_ >= end_ || *p_++ == '}') break;
      space();
    }
    return members;
  }

  const char* const begin_;
  const char* p_;
  const char* const end_;
  const char* stop_ = nullptr;
  bool stopped_ = false;  // the walk reached stop_ and unwinds
  Out out_;
  bool forceFloat_;
  std::string storage_;  // a decoded string value
  std::string scratch_;  // one scalar's text from the writers' own encoders

 private:
  // One list of members and one store of decoded names per depth; deques keep outer
  // levels in place while deeper ones are added.
  std::deque<std::vector<Member>> members_;
  std::deque<std::deque<std::string>> names_;
};

// A writer of one format, as the orchestration sees it.
class StreamWriter {
 public:
  virtual ~StreamWriter() = default;
  // Writes one piece (see PieceStart) up to `stop` (a split point; nullptr: the end).
  virtual void piece(const PieceStart& start, const char* stop) = 0;
  // Hands everything written so far on.
  virtual void finish() = 0;
};

std::unique_ptr<StreamWriter> NewJSONStreamWriter(const PaddedText& text, ChunkTarget& target,
                                                  bool forceFloat, JSONLayout layout, bool sorted,
                                                  JSONColor color);
std::unique_ptr<StreamWriter> NewYAMLStreamWriter(const PaddedText& text, ChunkTarget& target,
                                                  bool forceFloat, bool sorted);
std::unique_ptr<StreamWriter> NewCBORStreamWriter(const PaddedText& text, ChunkTarget& target,
                                                  bool forceFloat, bool sorted,
                                                  const ConversionPlan& plan);

}  // namespace tavlo::detail::stream
