#include "tavlo/json/internal/stream_first_pass.hpp"

#include <simdjson.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tavlo/json/internal/conversion_plan.hpp"
#include "tavlo/json/internal/json_lexer.hpp"
#include "tavlo/json/internal/plain_json.hpp"
#include "tavlo/json/internal/stream_text.hpp"
#include "tavlo/worker_pool.hpp"
#include "value/internal/hash.hpp"

namespace tavlo::detail {

namespace stream {

namespace {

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
      if (shape.negativeZero(b)) return !forceFloat_;  // `-0`: a Float from its text there
      if (shape.intDigits <= detail::kShortIntegerDigits) return true;
      // Integers beyond 64 bits the notation keeps as text.
      const JSONNumber::Kind kind =
          detail::readJSONNumber(std::string_view(b, std::size_t(p_ - b)), shape).kind;
      return kind == JSONNumber::Kind::Int || kind == JSONNumber::Kind::Uint;
    }
    if (std::size_t(p_ - b) > kLongestStreamedDecimal || shape.expDigits > kLongestStreamedExponent)
      return false;
    // Without an exponent a text this short can neither overflow nor round to zero.
    if (!shape.exponent) return true;
    const JSONNumber n = detail::readJSONNumber(std::string_view(b, std::size_t(p_ - b)), shape);
    return n.kind == JSONNumber::Kind::Float && !n.underflow;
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
      const detail::JSONEscape e = detail::readJSONEscape(p, end_);
      if (e.fault != detail::JSONEscape::Fault::None) return nullptr;
      p = e.end;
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

}  // namespace

FirstPass CheckOnOneThread(const PaddedText& text, const ParseOptions& options, StreamOutput output,
                           std::size_t splitEvery, bool beside) {
  const std::string_view view = text.view();
  detail::FirstPass out;
  bool validText = true;
  if (!beside && !simdjson::validate_utf8(view.data(), view.size())) return out;
  // Beside the walk, the UTF-8 check runs on a thread of the pool (or after it, on this one,
  // when none comes).
  PoolTasks validating(beside ? 1 : 0, 1, [&](std::size_t) {
    validText = simdjson::validate_utf8(view.data(), view.size());
  });
  Checker check(view, options, output.order == KeyOrder::Sorted,
                output.format == StreamFormat::CBOR, splitEvery);
  const bool checked = check.document();
  validating.Wait();
  out.taken = checked && validText;
  if (out.taken) out.plan = std::move(check.plan);
  return out;
}

FirstPass CheckOnPieces(const PaddedText& text, const ParseOptions& options, StreamOutput output,
                        std::size_t splitEvery, std::size_t threads,
                        const ParallelCheckLayout& layout, bool offsets) {
  detail::FirstPass out;
  detail::ParallelCheck check(text, options, threads, layout,
                              {splitEvery, output.format == StreamFormat::CBOR, offsets});
  out.taken = check.Wait();
  if (check.Undecided()) {
    out = CheckOnOneThread(text, options, output, splitEvery, threads > 1);
    out.undecided = true;
    return out;
  }
  if (out.taken) out.plan = std::move(check.Plan());
  return out;
}

FirstPass CheckedOnPieces(ParallelCheck& check, const PaddedText& text, const ParseOptions& options,
                          StreamOutput output, std::size_t splitEvery, std::size_t threads) {
  detail::FirstPass out;
  out.taken = check.Wait(text);
  if (check.Undecided()) {
    out = CheckOnOneThread(text, options, output, splitEvery, threads > 1);
    out.undecided = true;
    return out;
  }
  if (out.taken) out.plan = std::move(check.Plan());
  return out;
}

}  // namespace stream

FirstPass FirstPassOnOneThread(const PaddedText& text, const ParseOptions& options,
                               StreamOutput output, std::size_t splitEvery) {
  return stream::CheckOnOneThread(text, options, output, splitEvery, false);
}

FirstPass FirstPassOnPieces(const PaddedText& text, const ParseOptions& options,
                            StreamOutput output, std::size_t splitEvery, std::size_t threads,
                            std::size_t pieceBytes, std::size_t chunkBytes) {
  return stream::CheckOnPieces(text, options, output, splitEvery, threads, {pieceBytes, chunkBytes},
                               true);
}

}  // namespace tavlo::detail
