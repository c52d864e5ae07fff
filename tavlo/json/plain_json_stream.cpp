#include "tavlo/json/internal/plain_json_stream.hpp"

#include <simdjson.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "tavlo/formats/internal/cbor_scalar.hpp"
#include "tavlo/formats/internal/float_text.hpp"
#include "tavlo/formats/internal/json_colors.hpp"
#include "tavlo/formats/internal/json_string.hpp"
#include "tavlo/formats/internal/yaml_scalar.hpp"
#include "tavlo/json/internal/conversion_plan.hpp"
#include "tavlo/json/internal/parallel_check.hpp"
#include "tavlo/json/internal/plain_json.hpp"
#include "tavlo/threads/internal/ordered_pieces.hpp"
#include "value/internal/double_chars.hpp"
#include "value/internal/hash.hpp"
#include "value/internal/sync.hpp"
#include "value/internal/utf8.hpp"

namespace tavlo {

namespace {

using detail::ConversionPlan;
using detail::isJSONSpace;
using detail::kLongestStreamedDecimal;
using detail::kLongestStreamedExponent;
using detail::SplitPoint;

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// The first byte at or after `p` that ends a run of plain string text: a quote, a
// backslash or a control character (`end` when there is none).
const char* stringStop(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, lastControl), lastControl);
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), control);
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
  return p;
}

bool hex4(const char* p, const char* end, std::uint32_t& value) noexcept {
  if (end - p < 4) return false;
  value = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = p[i];
    std::uint32_t d;
    if (c >= '0' && c <= '9')
      d = std::uint32_t(c - '0');
    else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
      d = std::uint32_t((c | 0x20) - 'a' + 10);
    else
      return false;
    value = value << 4 | d;
  }
  return true;
}

// The text of string contents `raw` (between the quotes, checked by the first pass) with
// its escapes decoded, appended to `out`.
void decodeEscaped(std::string_view raw, std::string& out) {
  const char* p = raw.data();
  const char* const end = p + raw.size();
  while (p < end) {
    const char* stop = p;
    while (stop < end && *stop != '\\') ++stop;
    out.append(p, stop);
    if (stop == end) return;
    p = stop + 1;
    const char c = *p++;
    switch (c) {
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        std::uint32_t r = 0;
        (void)hex4(p, end, r);
        p += 4;
        if (r >= 0xD800 && r <= 0xDBFF) {
          std::uint32_t low = 0;
          (void)hex4(p + 2, end, low);
          p += 6;
          r = 0x10000 + ((r - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendRune(out, std::int32_t(r));
        break;
      }
      default:  // `"`, `\`, `/`
        out.push_back(c);
    }
  }
}

// What the number rules make of a number text.
struct Number {
  enum Kind { Int, Uint, Float } kind = Int;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double f = 0;
};

// The shape of a JSON number text.
struct NumberShape {
  const char* end = nullptr;  // past the text; nullptr when it is not a JSON number
  bool negative = false;
  std::size_t intDigits = 0;
  bool fraction = false;
  bool exponent = false;
  std::size_t expDigits = 0;
  bool integral() const noexcept { return !fraction && !exponent; }
};

[[gnu::always_inline]] inline NumberShape scanNumber(const char* p, const char* end) noexcept {
  NumberShape s;
  if (p < end && *p == '-') {
    s.negative = true;
    ++p;
  }
  const char* const digits = p;
  if (p < end && *p == '0') {
    ++p;
  } else if (p < end && *p >= '1' && *p <= '9') {
    while (p < end && isDigit(*p)) ++p;
  } else {
    return s;
  }
  s.intDigits = std::size_t(p - digits);
  if (p < end && *p == '.') {
    const char* const first = ++p;
    while (p < end && isDigit(*p)) ++p;
    if (p == first) return s;
    s.fraction = true;
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    const char* const first = p;
    while (p < end && isDigit(*p)) ++p;
    if (p == first) return s;
    s.exponent = true;
    s.expDigits = std::size_t(p - first);
  }
  s.end = p;
  return s;
}

// Reads a number text the first pass took.
Number readNumber(std::string_view token, const NumberShape& shape, bool forceFloat) {
  Number n;
  const char* const b = token.data();
  const char* const e = b + token.size();
  if (shape.integral()) {
    if (shape.intDigits <= 18) {
      std::int64_t v = 0;
      for (const char* p = b + (shape.negative ? 1 : 0); p < e; ++p) v = v * 10 + (*p - '0');
      n.i = shape.negative ? -v : v;
    } else if (std::from_chars(b, e, n.i).ec != std::errc()) {
      (void)std::from_chars(b, e, n.u);
      n.kind = Number::Uint;
    }
    if (forceFloat) {
      n.f = n.kind == Number::Uint ? static_cast<double>(n.u) : static_cast<double>(n.i);
      n.kind = Number::Float;
    }
    return n;
  }
  (void)ReadDouble(b, e, n.f);
  n.kind = Number::Float;
  return n;
}

// Whether a decimal text (a fraction, no exponent) is exactly what the float writer writes
// for the double it reads as: at most 15 significant digits (so no shorter text reads as the
// same double), no trailing zero in the fraction, and a magnitude the writer prints in plain
// form ([1e-6, 1e21)). Integral texts are handled by the caller.
bool writtenAsIsDecimal(std::string_view token) noexcept {
  std::size_t i = token[0] == '-' ? 1 : 0;
  const std::size_t intStart = i;
  while (i < token.size() && isDigit(token[i])) ++i;
  const std::size_t intDigits = i - intStart;
  if (i == token.size() || token[i] != '.') return false;
  const std::size_t fracStart = ++i;
  while (i < token.size() && isDigit(token[i])) ++i;
  if (i != token.size() || i == fracStart || token.back() == '0') return false;
  const std::size_t fracDigits = i - fracStart;
  if (intDigits == 1 && token[intStart] == '0') {
    std::size_t zeros = 0;
    while (token[fracStart + zeros] == '0') ++zeros;
    return zeros <= 5 && fracDigits - zeros <= 15;
  }
  return intDigits + fracDigits <= 15;
}

bool sameName(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  if (a.size() > 16) return std::memcmp(a.data(), b.data(), a.size()) == 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The names of one open object, to find a repeated one. Objects often bring the names of
// the one before them at the same depth in the same order (a list of records): while they
// do, each name is compared with that one only.
class NameSet {
 public:
  void open() {
    matched_ = 0;
    matching_ = !shape_.empty();
    escaped_ = false;
    names_.clear();
    hashed_.clear();
  }
  // False when `name` came before in this object. `stable` names live as long as the text.
  bool insert(std::string_view name, bool stable) {
    escaped_ |= !stable;
    if (matching_) {
      if (matched_ < shape_.size() && sameName(shape_[matched_], name)) {
        ++matched_;
        return true;
      }
      matching_ = false;
      names_.assign(shape_.begin(), shape_.begin() + std::ptrdiff_t(matched_));
    }
    if (names_.size() < kLinear) {
      for (std::string_view n : names_)
        if (sameName(n, name)) return false;
    } else {
      if (hashed_.empty()) hashed_.insert(names_.begin(), names_.end());
      if (!hashed_.insert(name).second) return false;
    }
    names_.push_back(name);
    return true;
  }
  // The object closed: its names (all distinct) are the ones the next object is compared
  // with, when they stay valid.
  void close() {
    if (matching_) {
      shape_.resize(matched_);  // this object's names: all of the last one's, or the first few
    } else if (escaped_) {
      shape_.clear();
    } else {
      shape_.swap(names_);
    }
  }

 private:
  // Below this many names a linear scan beats hashing.
  static constexpr std::size_t kLinear = 16;
  std::vector<std::string_view> shape_;  // the names of the last object closed at this depth
  std::size_t matched_ = 0;              // how many of them this object has brought so far
  bool matching_ = false;
  bool escaped_ = false;
  std::vector<std::string_view> names_;  // this object's names once it leaves the shape
  std::unordered_set<std::string_view, detail::TextHash> hashed_;
};

// ---------------------------------------------------------------------------------------
// The first pass: takes a text only when building the tree from it is certain to give the
// value the second pass writes. This is the first pass on one thread; on several, the
// parallel check walks the text's pieces by the same rules and joins what they record.

class Checker {
 public:
  // With `splitEvery`, records a split point about every that many bytes (see splits).
  Checker(std::string_view text, const ParseOptions& options, bool sorted, bool wantCounts,
          std::size_t splitEvery = 0)
      : begin_(text.data()),
        p_(text.data()),
        end_(text.data() + text.size()),
        forceFloat_(options.ForceFloat64Numbers),
        sorted_(sorted),
        wantCounts_(wantCounts),
        splitEvery_(splitEvery),
        lastSplit_(text.data()) {
    plan.blocks.resize(1);
  }

  bool document() {
    space();
    if (at() != '{' && at() != '[') return false;  // scalar documents are small
    if (!value(0)) return false;
    space();
    if (p_ != end_) return false;
    const std::size_t size = std::size_t(end_ - begin_);
    return !sorted_ || rewalk_ <= kMaxSortedRewalkFactor * size + kSortedRewalkAllowance;
  }

  // The offset of every container in document order, with its item or member count, in
  // one block; where the writing can be cut into pieces, in document order: each is the
  // start of an item or member that is not the first of its container, with the
  // containers open there.
  ConversionPlan plan;

 private:
  char at() const noexcept { return p_ < end_ ? *p_ : '\0'; }
  void space() noexcept {
    while (p_ < end_ && isJSONSpace(*p_)) ++p_;
  }

  bool value(std::size_t depth) {
    switch (at()) {
      case '{':
        return object(depth);
      case '[':
        return array(depth);
      case '"': {
        bool escaped;
        return string(escaped) != nullptr;
      }
      case 't':
        return word("true");
      case 'f':
        return word("false");
      case 'n':
        return word("null");
      default:
        return number();
    }
  }

  bool word(std::string_view w) noexcept {
    if (std::size_t(end_ - p_) < w.size() || std::memcmp(p_, w.data(), w.size()) != 0) return false;
    p_ += w.size();
    return true;
  }

  bool number() {
    const NumberShape shape = scanNumber(p_, end_);
    if (shape.end == nullptr) return false;
    const char* const b = p_;
    p_ = shape.end;
    if (shape.integral()) {
      if (shape.intDigits == 1 && *(shape.end - 1) == '0')
        return !(shape.negative && forceFloat_);  // `-0`: a Float from its text there
      if (shape.intDigits <= 18) return true;
      std::int64_t i;
      if (std::from_chars(b, p_, i).ec == std::errc()) return true;
      std::uint64_t u;
      return !shape.negative && std::from_chars(b, p_, u).ec == std::errc();
    }
    if (std::size_t(p_ - b) > kLongestStreamedDecimal || shape.expDigits > kLongestStreamedExponent)
      return false;
    // Without an exponent a text this short can neither overflow nor round to zero.
    if (!shape.exponent) return true;
    double d;
    const auto res = ReadDouble(b, p_, d);
    return res.ec == std::errc() && res.ptr == p_ && std::isfinite(d);
  }

  // The string at p_ (its opening quote); returns its contents and moves past it, or
  // returns nullptr for a broken string.
  const char* string(bool& escaped) {
    const char* p = p_ + 1;
    escaped = false;
    for (;;) {
      p = stringStop(p, end_);
      if (p == end_ || static_cast<unsigned char>(*p) < 0x20) return nullptr;
      if (*p == '"') break;
      escaped = true;
      if (++p == end_) return nullptr;
      switch (*p) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          ++p;
          break;
        case 'u': {
          std::uint32_t r;
          if (!hex4(p + 1, end_, r)) return nullptr;
          p += 5;
          if (r >= 0xDC00 && r <= 0xDFFF) return nullptr;  // a low surrogate alone
          if (r >= 0xD800 && r <= 0xDBFF) {
            std::uint32_t low;
            if (end_ - p < 6 || p[0] != '\\' || p[1] != 'u' || !hex4(p + 2, end_, low) ||
                low < 0xDC00 || low > 0xDFFF)
              return nullptr;
            p += 6;
          }
          break;
        }
        default:
          return nullptr;
      }
    }
    const char* const contents = p_ + 1;
    p_ = p + 1;
    return contents;
  }

  std::size_t openContainer() {
    if (!wantCounts_) return 0;
    std::vector<std::uint32_t>& offsets = plan.blocks[0].offsets;
    std::vector<std::uint32_t>& counts = plan.blocks[0].counts;
    if (offsets.capacity() == 0) {
      // Room for a container every 16 bytes: pages never touched cost nothing, and the
      // lists rarely have to move.
      offsets.reserve(std::size_t(end_ - begin_) / 16 + 1);
      counts.reserve(std::size_t(end_ - begin_) / 16 + 1);
    }
    offsets.push_back(std::uint32_t(p_ - begin_));
    counts.push_back(0);
    return offsets.size() - 1;
  }

  // A split point at p_, the start of an item or member after a comma, when the last one
  // is far enough behind.
  void maybeSplit() {
    if (splitEvery_ == 0 || std::size_t(p_ - lastSplit_) < splitEvery_) return;
    lastSplit_ = p_;
    plan.splits.push_back({std::uint32_t(p_ - begin_), 0,
                           std::uint32_t(plan.blocks[0].offsets.size()),
                           std::uint32_t(plan.kinds.size()), std::uint32_t(open_.size())});
    plan.kinds.insert(plan.kinds.end(), open_.begin(), open_.end());
  }
  void enter(char bracket) {
    if (splitEvery_ != 0) open_.push_back(bracket);
  }
  void leave() {
    if (splitEvery_ != 0) open_.pop_back();
  }

  bool array(std::size_t depth) {
    if (!detail::PlainJSONReader::enterContainer(depth)) return false;
    const std::size_t number = openContainer();
    enter('[');
    ++p_;
    space();
    std::uint32_t count = 0;
    if (at() == ']') {
      ++p_;
    } else {
      for (;;) {
        if (!value(depth + 1)) return false;
        ++count;
        space();
        if (at() == ',') {
          ++p_;
          space();
          maybeSplit();
          continue;
        }
        if (at() != ']') return false;
        ++p_;
        break;
      }
    }
    leave();
    if (wantCounts_) plan.blocks[0].counts[number] = count;
    return true;
  }

  bool object(std::size_t depth) {
    if (!detail::PlainJSONReader::enterContainer(depth)) return false;
    const char* const start = p_;
    const std::size_t number = openContainer();
    enter('{');
    if (names_.size() <= depth) {
      names_.resize(depth + 1);
      decoded_.resize(depth + 1);
    }
    NameSet& names = names_[depth];
    names.open();
    decoded_[depth].clear();
    ++p_;
    space();
    std::uint32_t count = 0;
    if (at() == '}') {
      ++p_;
    } else {
      for (;;) {
        if (at() != '"') return false;
        bool escaped;
        const char* const contents = string(escaped);
        if (contents == nullptr) return false;
        std::string_view name(contents, std::size_t(p_ - 1 - contents));
        if (escaped) {
          std::string& storage = decoded_[depth].emplace_back();
          decodeEscaped(name, storage);
          name = storage;
        }
        // A repeated name merges into the first in the notation; not handled here.
        if (!names.insert(name, !escaped)) return false;
        space();
        if (at() != ':') return false;
        ++p_;
        space();
        if (!value(depth + 1)) return false;
        ++count;
        space();
        if (at() == ',') {
          ++p_;
          space();
          maybeSplit();
          continue;
        }
        if (at() != '}') return false;
        ++p_;
        break;
      }
    }
    leave();
    names.close();
    if (wantCounts_) plan.blocks[0].counts[number] = count;
    rewalk_ += std::size_t(p_ - start);
    return true;
  }

  const char* const begin_;
  const char* p_;
  const char* const end_;
  bool forceFloat_;
  bool sorted_;
  bool wantCounts_;
  const std::size_t splitEvery_;
  const char* lastSplit_;
  std::vector<char> open_;  // the brackets of the open containers, when splitting
  std::size_t rewalk_ = 0;  // bytes of all objects together: what sorting walks again
  // One set of names and one store of decoded names per depth; deques keep outer levels
  // in place while deeper ones are added.
  std::deque<NameSet> names_;
  std::deque<std::deque<std::string>> decoded_;
};

// Where a piece of the writing starts: the start of the document, or a split point.
struct PieceStart {
  const char* at;
  std::string_view open;  // the brackets of the containers open there, outermost first
  std::size_t block;      // the block of containers the piece is in
  std::size_t container;  // how many containers of the block open before it
};

// ---------------------------------------------------------------------------------------
// The second pass: the text is known to be what the first pass took, so it only moves
// through it. Each format's writer below follows the tree writer of that format.

// Where the second pass's output goes, a chunk at a time: the sink itself, or one of the
// pieces written on several threads.
class ChunkTarget {
 public:
  // Takes the first `n` bytes of `chunk`, and may leave another buffer in it.
  virtual void take(std::string& chunk, std::size_t n) = 0;

 protected:
  ~ChunkTarget() = default;
};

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

// Follows JSONWriter.
class JSONOut : Walk {
 public:
  using Walk::finish;
  using Walk::retarget;
  JSONOut(const PaddedText& text, ChunkTarget& target, bool forceFloat, JSONLayout layout,
          bool sorted, JSONColor color)
      : Walk(text, target, forceFloat),
        indented_(layout == JSONLayout::Indented),
        sorted_(sorted),
        color_(color == JSONColor::Terminal) {}

  void document() {
    space();
    value(0);
  }

  // Writes one piece (see PieceStart) up to `stop`.
  void piece(const PieceStart& start, const char* stop) { writePiece(*this, start, stop); }

 private:
  friend class Walk;
  void goOn(std::size_t level, bool list, At from) { elementsOf(*this, level, list, from); }

  // The hooks of the loop over a container's items and members, at its depth.
  void lead(std::size_t depth, bool) { newline(depth + 1); }
  void itemValue(std::size_t depth) { value(depth + 1); }
  void memberValue(std::size_t depth) { value(depth + 1); }
  void between(std::size_t) { out_.put(','); }
  void end(std::size_t depth, bool object) {
    newline(depth);
    out_.put(object ? '}' : ']');
  }
  // The member name at p_, as it stands when it has no escapes.
  void name(std::size_t depth, bool) {
    newline(depth + 1);
    paint(detail::kJSONKeyColor);
    const char* const start = p_;
    bool escaped;
    const std::string_view raw = rawString(escaped);
    if (escaped)
      transcoded(raw);
    else
      copy(start, p_);
    paint(detail::kJSONResetColor);
    out_.put(indented_ ? std::string_view(": ") : std::string_view(":"));
  }

  // A colour code, with colours on.
  void paint(std::string_view code) {
    if (color_) out_.put(code);
  }

  // A scalar in its colour, as the tree writer colours it; containers stay uncoloured.
  void value(std::size_t depth) {
    if (!color_ || *p_ == '{' || *p_ == '[') {
      uncolored(depth);
      return;
    }
    out_.put(*p_ == '"'                               ? detail::kJSONStringColor
             : *p_ == 't' || *p_ == 'f' || *p_ == 'n' ? detail::kJSONLiteralColor
                                                      : detail::kJSONNumberColor);
    uncolored(depth);
    out_.put(detail::kJSONResetColor);
  }

  void uncolored(std::size_t depth) {
    switch (*p_) {
      case '{':
        if (tooDeep(depth)) return;
        if (sorted_)
          sortedObject(depth);
        else
          object(depth);
        return;
      case '[':
        if (tooDeep(depth)) return;
        array(depth);
        return;
      case '"': {
        // Text with nothing to escape is written as it stands.
        const char* const start = p_;
        bool escaped;
        const std::string_view raw = rawString(escaped);
        if (!escaped) {
          copy(start, p_);
          return;
        }
        transcoded(raw);
        return;
      }
      case 't':
      case 'f':
      case 'n':
        word();
        return;
      default:
        number();
    }
  }

  void number() {
    NumberShape shape;
    const std::string_view token = numberToken(shape);
    if (!forceFloat_) {
      if (shape.integral()) {
        if (token == "-0")
          out_.put('0');
        else
          copy(token.data(), p_);
        return;
      }
      if (!shape.exponent && writtenAsIsDecimal(token)) {
        copy(token.data(), p_);
        return;
      }
    }
    const Number n = readNumber(token, shape, forceFloat_);
    encode(AppendFiniteFloat, n.f);  // every integral number was written above
  }

  void newline(std::size_t depth) {
    if (!indented_) return;
    out_.put('\n');
    out_.spaces(depth * 2);
  }

  void array(std::size_t depth) {
    ++p_;
    space();
    if (*p_ == ']') {
      ++p_;
      out_.put("[]");
      return;
    }
    out_.put('[');
    elements<false>(*this, depth, At::First);
  }

  // A decoded name, as the writer writes it.
  void sortedName(std::string_view text, std::size_t depth) {
    newline(depth + 1);
    paint(detail::kJSONKeyColor);
    encode(AppendJSONString, text, JSONEscaping::Minimal);
    paint(detail::kJSONResetColor);
    out_.put(indented_ ? std::string_view(": ") : std::string_view(":"));
  }

  // The contents of a string with escapes, quoted, as the writer writes the text they
  // decode to: the short escapes it uses stay, everything else decodes (control characters
  // to the writer's escapes).
  void transcoded(std::string_view raw) {
    static constexpr char kHex[] = "0123456789abcdef";
    out_.put('"');
    const char* p = raw.data();
    const char* const end = p + raw.size();
    while (p < end) {
      const char* stop = p;
      while (stop < end && *stop != '\\') ++stop;
      out_.put(p, stop);
      if (stop == end) break;
      const char c = stop[1];
      p = stop + 2;
      if (c != 'u') {
        if (c == '/')
          out_.put('/');
        else
          out_.put(std::string_view(stop, 2));
        continue;
      }
      std::uint32_t r = 0;
      (void)hex4(p, end, r);
      p += 4;
      if (r >= 0xD800 && r <= 0xDBFF) {
        std::uint32_t low = 0;
        (void)hex4(p + 2, end, low);
        p += 6;
        r = 0x10000 + ((r - 0xD800) << 10) + (low - 0xDC00);
      }
      switch (r) {
        case '"':
          out_.put("\\\"");
          break;
        case '\\':
          out_.put("\\\\");
          break;
        case '\b':
          out_.put("\\b");
          break;
        case '\f':
          out_.put("\\f");
          break;
        case '\n':
          out_.put("\\n");
          break;
        case '\r':
          out_.put("\\r");
          break;
        case '\t':
          out_.put("\\t");
          break;
        default:
          if (r < 0x20) {
            const char esc[6] = {'\\', 'u', '0', '0', kHex[r >> 4], kHex[r & 0xF]};
            out_.put(std::string_view(esc, sizeof esc));
          } else {
            scratch_.clear();
            AppendRune(scratch_, std::int32_t(r));
            out_.put(scratch_);
          }
      }
    }
    out_.put('"');
  }

  void object(std::size_t depth) {
    ++p_;
    space();
    if (*p_ == '}') {
      ++p_;
      out_.put("{}");
      return;
    }
    out_.put('{');
    elements<true>(*this, depth, At::First);
  }

  void sortedObject(std::size_t depth) {
    std::vector<Member>& members = gather(depth);
    if (members.empty()) {
      out_.put("{}");
      return;
    }
    const char* const after = p_;
    std::sort(members.begin(), members.end(),
              [](const Member& a, const Member& b) { return a.name < b.name; });
    bool first = true;
    for (const Member& m : members) {
      out_.put(first ? '{' : ',');
      first = false;
      sortedName(m.name, depth);
      p_ = m.value;
      value(depth + 1);
    }
    newline(depth);
    out_.put('}');
    p_ = after;
  }

  bool indented_;
  bool sorted_;
  bool color_;
};

// Follows YAMLWriter.
class YAMLOut : Walk {
 public:
  using Walk::finish;
  using Walk::retarget;
  YAMLOut(const PaddedText& text, ChunkTarget& target, bool forceFloat, bool sorted)
      : Walk(text, target, forceFloat), sorted_(sorted) {}

  void document() {
    space();
    item(0);
  }

  // Writes one piece (see PieceStart) up to `stop`.
  void piece(const PieceStart& start, const char* stop) { writePiece(*this, start, stop); }

 private:
  friend class Walk;
  // The container at level n has its lines at column 2n.
  void goOn(std::size_t level, bool list, At from) { elementsOf(*this, level * 2, list, from); }

  // The hooks of the loop over a container's items and entries, whose lines start at
  // `column`; after the first, each starts a line.
  void lead(std::size_t column, bool first) {
    lineStart(column, first);
    out_.put("- ");
  }
  void itemValue(std::size_t column) { item(column + 2); }
  // `name: ` in the text's order.
  void name(std::size_t column, bool first) {
    lineStart(column, first);
    entryName(text(names_), column);
  }
  void memberValue(std::size_t column) { entryValue(column); }
  void between(std::size_t) {}
  void end(std::size_t, bool) {}
  void lineStart(std::size_t column, bool first) {
    if (first) return;
    out_.put('\n');
    indent(column);
  }

  // Non-empty containers take lines of their own; everything else fits after `key: ` or
  // `- `.
  bool isBlock() const noexcept { return (*p_ == '[' || *p_ == '{') && !isEmpty(p_); }

  void indent(std::size_t n) { out_.spaces(n); }

  // The value at p_ after `- ` (or at the start of the document).
  void item(std::size_t column) {
    if (isBlock())
      block(column);
    else
      scalar();
  }

  void scalar() {
    switch (*p_) {
      case '[':
        out_.put("[]");
        skipValue();
        return;
      case '{':
        out_.put("{}");
        skipValue();
        return;
      case '"':
        encode(AppendYAMLText, text(storage_));
        return;
      case 't':
      case 'f':
      case 'n':
        word();
        return;
      default: {
        NumberShape shape;
        const std::string_view token = numberToken(shape);
        if (!forceFloat_) {
          if (shape.integral()) {
            out_.put(token == "-0" ? std::string_view("0") : token);
            return;
          }
          // A decimal the JSON float writer writes as it stands has a `.`, so YAML's
          // float text is the same.
          if (!shape.exponent && writtenAsIsDecimal(token)) {
            out_.put(token);
            return;
          }
        }
        encode(AppendYAMLFloat, readNumber(token, shape, forceFloat_).f);
      }
    }
  }

  // A non-empty container at p_. Its first line continues the current one; every further
  // line starts at `column`.
  void block(std::size_t column) {
    if (tooDeep(column / 2)) return;
    if (*p_ == '[') {
      ++p_;
      space();
      elements<false>(*this, column, At::First);
      return;
    }
    if (sorted_) {
      std::vector<Member>& members = gather(column);
      const char* const after = p_;
      std::sort(members.begin(), members.end(),
                [](const Member& a, const Member& b) { return a.name < b.name; });
      bool first = true;
      for (const Member& m : members) {
        if (!first) {
          out_.put('\n');
          indent(column);
        }
        first = false;
        p_ = m.value;
        entry(m.name, column);
      }
      p_ = after;
      return;
    }
    ++p_;
    space();
    elements<true>(*this, column, At::First);
  }

  // `name: value` for the value at p_, with a block value on the lines below.
  void entry(std::string_view name, std::size_t column) {
    entryName(name, column);
    entryValue(column);
  }
  void entryName(std::string_view name, std::size_t column) {
    scratch_.clear();
    AppendYAMLText(scratch_, name);
    if (scratch_.size() > kLongestImplicitYAMLKey) {
      out_.put("? ");
      out_.put(scratch_);
      out_.put('\n');
      indent(column);
    } else {
      out_.put(scratch_);
    }
    out_.put(':');
  }
  void entryValue(std::size_t column) {
    if (isBlock()) {
      out_.put('\n');
      indent(column + 2);
      block(column + 2);
    } else {
      out_.put(' ');
      scalar();
    }
  }

  bool sorted_;
  std::string names_;  // a decoded member name, used before its value is read
};

// Follows CBORWriter.
class CBOROut : Walk {
 public:
  using Walk::finish;
  using Walk::retarget;
  // Sorted order walks the whole text from its start, with one block of containers.
  CBOROut(const PaddedText& text, ChunkTarget& target, bool forceFloat, bool sorted,
          const ConversionPlan& plan)
      : Walk(text, target, forceFloat), sorted_(sorted), plan_(plan) {}

  void document() {
    space();
    value(0);
  }

  // Writes one piece (see PieceStart) up to `stop`.
  void piece(const PieceStart& start, const char* stop) {
    counts_ = start.block < plan_.blocks.size() ? &plan_.blocks[start.block].counts : nullptr;
    next_ = start.container;
    writePiece(*this, start, stop);
  }

 private:
  friend class Walk;
  void goOn(std::size_t level, bool list, At from) { elementsOf(*this, level, list, from); }

  // The hooks of the loop over a container's items and members, at its depth: the heads
  // hold the counts, so nothing goes around them but the names.
  void lead(std::size_t, bool) {}
  void itemValue(std::size_t depth) { value(depth + 1); }
  void name(std::size_t, bool) { encode(AppendCBORText, text(storage_)); }
  void memberValue(std::size_t depth) { value(depth + 1); }
  void between(std::size_t) {}
  void end(std::size_t, bool) {}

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

  void value(std::size_t depth) {
    switch (*p_) {
      case '{':
        if (tooDeep(depth)) return;
        if (sorted_)
          sortedObject(depth);
        else
          object(depth);
        return;
      case '[': {
        if (tooDeep(depth)) return;
        encode(AppendCBORArrayHead, count());
        ++p_;
        space();
        if (*p_ == ']') {
          ++p_;
          return;
        }
        elements<false>(*this, depth, At::First);
        return;
      }
      case '"':
        encode(AppendCBORText, text(storage_));
        return;
      case 't':
        encode(AppendCBORBool, true);
        p_ += 4;
        return;
      case 'f':
        encode(AppendCBORBool, false);
        p_ += 5;
        return;
      case 'n':
        encode(AppendCBORNull);
        p_ += 4;
        return;
      default: {
        NumberShape shape;
        const std::string_view token = numberToken(shape);
        const Number n = readNumber(token, shape, forceFloat_);
        switch (n.kind) {
          case Number::Int:
            encode(AppendCBORInt, n.i);
            return;
          case Number::Uint:
            encode(AppendCBORUint, n.u);
            return;
          case Number::Float:
            encode(AppendCBORFloat, n.f);
            return;
        }
      }
    }
  }

  void object(std::size_t depth) {
    encode(AppendCBORMapHead, count());
    ++p_;
    space();
    if (*p_ == '}') {
      ++p_;
      return;
    }
    elements<true>(*this, depth, At::First);
  }

  // In ascending order of the encoded names: a text head grows with the length, so that
  // is shorter names first, then byte-wise.
  void sortedObject(std::size_t depth) {
    std::vector<Member>& members = gather(depth);
    const char* const after = p_;
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
      return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
    });
    encode(AppendCBORMapHead, members.size());
    for (const Member& m : members) {
      encode(AppendCBORText, m.name);
      p_ = m.value;
      value(depth + 1);
    }
    p_ = after;
  }

  bool sorted_;
  const ConversionPlan& plan_;
  const std::vector<std::uint32_t>* counts_ = nullptr;  // the block being written
  std::size_t next_ = 0;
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
template <class Writer>
void writeNumberedPiece(Writer& out, const ConversionPlan& plan, const char* begin, std::size_t i) {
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

// Calls `run` with the writer of `output` (in `output`'s key order), sending its chunks to
// `target`.
template <class Run>
void withWriter(const PaddedText& text, const ParseOptions& options, StreamOutput output,
                const ConversionPlan& plan, ChunkTarget& target, Run run) {
  const bool sorted = output.order == KeyOrder::Sorted;
  const bool forceFloat = options.ForceFloat64Numbers;
  switch (output.format) {
    case StreamFormat::JSON: {
      JSONOut out(text, target, forceFloat, output.layout, sorted, output.color);
      run(out);
      return;
    }
    case StreamFormat::YAML: {
      YAMLOut out(text, target, forceFloat, sorted);
      run(out);
      return;
    }
    case StreamFormat::CBOR: {
      CBOROut out(text, target, forceFloat, sorted, plan);
      run(out);
      return;
    }
  }
}

// The second pass alone, on a text the first pass took (or one that changed after it): its
// pieces in turn, each from its split point.
void writeChecked(const PaddedText& text, const ParseOptions& options, StreamOutput output,
                  const ConversionPlan& plan, OutputSink& sink) {
  SinkTarget target(sink);
  withWriter(text, options, output, plan, target, [&](auto& out) {
    for (std::size_t i = 0; i <= plan.splits.size(); ++i)
      writeNumberedPiece(out, plan, text.view().data(), i);
    out.finish();
  });
}

// One worker: writes the pieces it claims, in turn, until none are left. (Pieces are only
// cut in the text's key order.)
void writePieces(const PaddedText& text, const ParseOptions& options, StreamOutput output,
                 const ConversionPlan& plan, detail::OrderedPieces& pieces) {
  try {
    PieceTarget target(pieces);
    withWriter(text, options, output, plan, target, [&](auto& out) {
      while (const std::optional<std::size_t> i = pieces.claim()) {
        target.piece = *i;
        writeNumberedPiece(out, plan, text.view().data(), *i);
        out.finish();
        pieces.finish(*i);
      }
    });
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

namespace {

// The first pass on one thread: the text's UTF-8 (beside the walk, on a thread of its own,
// when `beside`), then the Checker.
detail::FirstPass firstPassOnOneThread(const PaddedText& text, const ParseOptions& options,
                                       StreamOutput output, std::size_t splitEvery, bool beside) {
  const std::string_view view = text.view();
  detail::FirstPass out;
  bool validText = true;
  sync::jthread validating;
  if (beside) {
    try {
      validating =
          sync::jthread([&] { validText = simdjson::validate_utf8(view.data(), view.size()); });
    } catch (const std::system_error&) {
    }
  }
  if (!validating.joinable() && !simdjson::validate_utf8(view.data(), view.size())) return out;
  Checker check(view, options, output.order == KeyOrder::Sorted,
                output.format == StreamFormat::CBOR, splitEvery);
  const bool checked = check.document();
  if (validating.joinable()) validating.join();
  out.taken = checked && validText;
  if (out.taken) out.plan = std::move(check.plan);
  return out;
}

// The first pass on pieces of the text, by the parallel check, which checks UTF-8 too; on
// one thread when the pieces cannot tell. The containers' offsets, which writing in the
// text's order does not read, are kept with `offsets`.
detail::FirstPass firstPassOnPieces(const PaddedText& text, const ParseOptions& options,
                                    StreamOutput output, std::size_t splitEvery,
                                    std::size_t threads, const detail::ParallelCheckLayout& layout,
                                    bool offsets = false) {
  detail::FirstPass out;
  detail::ParallelCheck check(text, options, threads, layout,
                              {splitEvery, output.format == StreamFormat::CBOR, offsets});
  out.taken = check.Wait();
  if (check.Undecided()) {
    out = firstPassOnOneThread(text, options, output, splitEvery, threads > 1);
    out.undecided = true;
    return out;
  }
  if (out.taken) out.plan = std::move(check.Plan());
  return out;
}

}  // namespace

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
      threaded ? firstPassOnPieces(text, options, output, pieceBytes, threads.threads, layout)
               : firstPassOnOneThread(text, options, output, 0, false);
  // A text that changed while it was checked is left to the tree path, which reports it.
  if (!pass.taken || !text.intact()) return false;
  if (threaded && !pass.plan.splits.empty() &&
      writeOnThreads(text, options, output, pass.plan, sink, threads.threads, maxHeld))
    return true;
  writeChecked(text, options, output, pass.plan, sink);
  return true;
}

namespace detail {

FirstPass FirstPassOnOneThread(const PaddedText& text, const ParseOptions& options,
                               StreamOutput output, std::size_t splitEvery) {
  return firstPassOnOneThread(text, options, output, splitEvery, false);
}

FirstPass FirstPassOnPieces(const PaddedText& text, const ParseOptions& options,
                            StreamOutput output, std::size_t splitEvery, std::size_t threads,
                            std::size_t pieceBytes, std::size_t chunkBytes) {
  return firstPassOnPieces(text, options, output, splitEvery, threads, {pieceBytes, chunkBytes},
                           true);
}

void StreamChangedText(const PaddedText& checked, const PaddedText& changed,
                       const ParseOptions& options, StreamOutput output, OutputSink& sink,
                       const StreamThreads& threads) {
  const bool sorted = output.order == KeyOrder::Sorted;
  const bool threaded = threads.threads > 1 && threads.pieceBytes > 0 && !sorted;
  detail::ParallelCheckLayout layout;
  layout.pieceBytes = threads.checkPieceBytes;
  const FirstPass pass = threaded ? firstPassOnPieces(checked, options, output, threads.pieceBytes,
                                                      threads.threads, layout)
                                  : firstPassOnOneThread(checked, options, output, 0, false);
  if (!pass.taken || checked.size() != changed.size()) return;
  if (threaded && !pass.plan.splits.empty() &&
      writeOnThreads(changed, options, output, pass.plan, sink, threads.threads, checked.size()))
    return;
  writeChecked(changed, options, output, pass.plan, sink);
}

}  // namespace detail

}  // namespace tavlo
