// The second pass of the streamed conversion: the text is known to be what the first pass
// took, so the walk only moves through it and hands its events to the writer of the output
// format (tavlo/formats/internal/{json,yaml,cbor}_event_writer.hpp, which the tree writers
// use too): scalars as the tokens that stand in the text, so that a writer copies what it
// writes unchanged. Out gathers the output in chunks for a ChunkTarget.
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

#include "tavlo/formats/internal/json_tokens.hpp"
#include "tavlo/formats/internal/value_events.hpp"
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
  Out(ChunkTarget& target, const PaddedText& text)
      : target_(&target), text_(text), textEnd_(text.view().data() + text.size()) {
    fresh();
  }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  [[gnu::always_inline]] void put(char c) {
    if (w_ == limit_) spill();
    *w_++ = c;
  }
  [[gnu::always_inline]] void put(std::string_view s) {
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
  [[gnu::always_inline]] void putShort(const char* p, std::size_t n) {
    if (std::size_t(limit_ - w_) < n) spill();
    std::memcpy(w_, p, kShort);  // the buffer has room past kSize for the excess
    w_ += n;
  }
  [[gnu::always_inline]] void put(const char* begin, const char* end) {
    put(std::string_view(begin, std::size_t(end - begin)));
  }
  // Bytes of the text, as they stand (short ones in one fixed-size copy).
  [[gnu::always_inline]] void copy(const char* begin, const char* end) {
    const auto n = std::size_t(end - begin);
    if (n <= kShort && textEnd_ - begin >= std::ptrdiff_t(kShort))
      putShort(begin, n);
    else
      put(begin, end);
  }
  // What `append(std::string&)` appends.
  template <class Append>
  [[gnu::always_inline]] void encode(Append&& append) {
    scratch_.clear();
    append(scratch_);
    put(scratch_);
  }
  // Chunks go on as they fill.
  void flush() noexcept {}
  [[gnu::always_inline]] void spaces(std::size_t n) {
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
  [[gnu::noinline]] void spill() {
    if (!text_.intact()) dropping_ = true;
    const auto n = std::size_t(w_ - chunk_.data());
    if (!dropping_ && n > 0) target_->take(chunk_, n);
    fresh();
  }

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
  const char* textEnd_;
  std::string chunk_;
  std::string scratch_;  // one scalar's text from an encoder
  char* w_ = nullptr;
  char* limit_ = nullptr;
  bool dropping_ = false;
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

// The walk of the text that drives `Format<Out>` (JSONEventWriter, YAMLEventWriter,
// CBOREventWriter): one loop over items and members for all three, the sorted (-S) order
// by the writer's NameBefore, and a Value written at any place through the same writer.
//
// A mapped file can still change under the walk (another program writing or cutting it
// short). The walk then writes something meaningless, which the caller reports through the
// text's intact() check, but it never reads outside the text and its zero padding, loops
// or nests without bound: every loop ends at the end of the text, each step moves forward,
// and nesting stops at the depth the check allows.
template <template <class> class Format>
class TextWalk final : public StreamWriter {
 public:
  using Writer = Format<Out>;

  // `plan` gives the containers' counts to writers that need them (CBOR). Sorted order
  // walks the whole text from its start, with one block of containers.
  template <class... FormatArgs>
  TextWalk(const PaddedText& text, ChunkTarget& target, bool forceFloat, bool sorted,
           const ConversionPlan& plan, FormatArgs... formatArgs)
      : begin_(text.view().data()),
        p_(begin_),
        end_(begin_ + text.size()),
        values_(sorted, formatArgs..., target, text),
        forceFloat_(forceFloat),
        sorted_(sorted),
        plan_(plan) {}

  // Writes one piece up to `stop`: the whole document from its start, or from a split point
  // the loops of the containers open there, innermost first, each going on from where the
  // one inside it closed.
  void piece(const PieceStart& start, const char* stop) override {
    if constexpr (Writer::kCounts) {
      counts_ = start.block < plan_.blocks.size() ? &plan_.blocks[start.block].counts : nullptr;
      next_ = start.container;
    }
    p_ = start.at;
    stop_ = stop;
    stopped_ = false;
    const std::string_view open = start.open;
    if (open.empty()) {
      writer().startDocument();
      space();
      value(0);
      return;
    }
    for (std::size_t level = open.size(); level-- > 0 && !stopped_;) {
      if (tooDeep(level)) return;
      const At from = level + 1 == open.size() ? At::Next : At::End;
      if (open[level] == '[')
        elements<false>(level, from);
      else
        elements<true>(level, from);
    }
  }
  void finish() override { writer().out().spill(); }

  // The writer, for events of one's own in the middle of the text's (a member's name before
  // writeValue, say), and a Value written as the format writes it, at `depth`.
  Writer& writer() noexcept { return values_.writer(); }
  void writeValue(const Value& v, std::size_t depth) { values_.write(v, depth); }

 private:
  // Where an item or member loop starts: at the first one, at one after a comma, or just
  // past one (to take the comma or the closing bracket).
  enum class At { First, Next, End };

  // The value at p_, at `depth`.
  void value(std::size_t depth) {
    switch (*p_) {
      case '{':
        if (tooDeep(depth)) return;
        if (sorted_)
          sortedObject(depth);
        else
          container<true>(depth);
        return;
      case '[':
        if (tooDeep(depth)) return;
        container<false>(depth);
        return;
      case '"':
        writer().jsonString(stringToken());
        return;
      case 't':
      case 'f':
      case 'n': {
        const std::size_t n = *p_ == 'f' ? 5 : 4;
        writer().jsonWord(p_, n);
        p_ += n;
        return;
      }
      default: {
        NumberShape shape;
        const std::string_view token = numberToken(shape);
        writer().jsonNumber(JSONNumberToken{token, shape, forceFloat_});
      }
    }
  }

  // The array or object at p_ (its bracket), in the text's order.
  template <bool kObject>
  void container(std::size_t depth) {
    const std::size_t count = Writer::kCounts ? this->count() : 0;
    ++p_;
    space();
    const bool empty = *p_ == (kObject ? '}' : ']');
    const std::size_t size = Writer::kCounts ? count : std::size_t(!empty);
    if constexpr (kObject)
      writer().beginMap(depth, size);
    else
      writer().beginList(depth, size);
    if (!empty) return elements<kObject>(depth, At::First);
    ++p_;
    writer().end(depth, !kObject, true);
  }

  // The items (kObject: the members) of the container at `depth` from p_ on, up to and past
  // its closing bracket, or up to where the piece stops.
  template <bool kObject>
  void elements(std::size_t depth, At from) {
    for (;;) {
      if (from != At::End) {
        if constexpr (kObject) {
          writer().jsonName(depth, from == At::First, stringToken());
          space();
          ++p_;  // the colon
          space();
        } else {
          writer().item(depth, from == At::First);
        }
        value(depth + 1);
        if (stopped_) return;
      }
      from = At::Next;
      space();
      if (p_ >= end_ || *p_++ == (kObject ? '}' : ']')) break;
      space();
      if (atStop()) return;
    }
    writer().end(depth, !kObject, false);
  }

  // The object at p_ with its members in the writer's sorted order.
  void sortedObject(std::size_t depth) {
    std::vector<Member>& members = gather(depth);
    const char* const after = p_;
    std::sort(members.begin(), members.end(),
              [](const Member& a, const Member& b) { return Writer::NameBefore(a.name, b.name); });
    writer().beginMap(depth, members.size());
    bool first = true;
    for (const Member& m : members) {
      writer().validName(depth, first, m.name);
      first = false;
      p_ = m.value;
      value(depth + 1);
    }
    writer().end(depth, false, members.empty());
    p_ = after;
  }

  // The item or member count of the container at p_, from the first pass.
  std::size_t count() {
    // (A text that changed meanwhile may bring containers the first pass did not see.)
    if (!sorted_)  // in document order
      return counts_ && next_ < counts_->size() ? (*counts_)[next_++] : 0;
    if (plan_.blocks.empty()) return 0;
    const std::vector<std::uint32_t>& offsets = plan_.blocks[0].offsets;
    const auto offset = std::uint32_t(p_ - begin_);
    const auto it = std::lower_bound(offsets.begin(), offsets.end(), offset);
    return it == offsets.end() ? 0 : plan_.blocks[0].counts[std::size_t(it - offsets.begin())];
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

  // The string at p_, moving past it.
  JSONStringToken stringToken() noexcept {
    const char* const start = p_;
    bool escaped;
    const std::string_view raw = rawString(escaped);
    return JSONStringToken{start, p_, raw, escaped};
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
  bool stopped_ = false;        // the walk reached stop_ and unwinds
  ValueEvents<Writer> values_;  // with the writer, and the Out it writes to
  bool forceFloat_;
  bool sorted_;
  const ConversionPlan& plan_;
  const std::vector<std::uint32_t>* counts_ = nullptr;  // the block being written (counts)
  std::size_t next_ = 0;
  // One list of members and one store of decoded names per depth; deques keep outer
  // levels in place while deeper ones are added.
  std::deque<std::vector<Member>> members_;
  std::deque<std::deque<std::string>> names_;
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
