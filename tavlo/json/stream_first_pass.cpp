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
#include "tavlo/json/internal/json_text_walk.hpp"
#include "tavlo/json/internal/plain_json.hpp"
#include "tavlo/json/internal/stream_text.hpp"
#include "tavlo/worker_pool.hpp"
#include "value/hash.hpp"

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
// value the second pass writes. The text walk reads the grammar; these are the rules it adds
// (numbers, repeated names) and the plan it records. This is the first pass on one thread;
// on several, the parallel check walks the text's pieces by the same rules and joins what
// they record.

class FirstPassRules {
 public:
  // Strings' UTF-8 is checked for the whole text at once, by the caller.
  static constexpr bool kCheckUTF8 = false;

  // With `splitEvery`, records a split point about every that many bytes (see plan).
  FirstPassRules(std::string_view text, const ParseOptions& options, bool sorted, bool wantCounts,
                 std::size_t splitEvery = 0)
      : begin_(text.data()),
        end_(text.data() + text.size()),
        forceFloat_(options.ForceFloat64Numbers),
        sorted_(sorted),
        wantCounts_(wantCounts),
        splitEvery_(splitEvery),
        lastSplit_(text.data()) {
    plan.blocks.resize(1);
  }

  bool document() {
    const char* p = begin_;
    while (p < end_ && isJSONSpace(*p)) ++p;
    if (p == end_ || (*p != '{' && *p != '[')) return false;  // scalar documents are small
    JSONTextWalk<FirstPassRules> walk(std::string_view(begin_, std::size_t(end_ - begin_)), *this,
                                      kPlainDepthLimit);
    if (!walk.document()) return false;
    const std::size_t size = std::size_t(end_ - begin_);
    return !sorted_ || rewalk_ <= kMaxSortedRewalkFactor * size + kSortedRewalkAllowance;
  }

  // The offset of every container in document order, with its item or member count, in
  // one block; where the writing can be cut into pieces, in document order: each is the
  // start of an item or member that is not the first of its container, with the
  // containers open there.
  ConversionPlan plan;

  // ---- What the text walk tells ----

  // The container's number in the plan, and an object's set and store of names.
  struct Opened {
    std::size_t number = 0;
    NameSet* names = nullptr;
    std::deque<std::string>* decoded = nullptr;
  };

  [[gnu::always_inline]] Opened open(char bracket, const char* at, std::size_t depth) {
    Opened opened;
    if (splitEvery_ != 0) open_.push_back(bracket);
    if (bracket == '{') {
      if (names_.size() <= depth) {
        names_.resize(depth + 1);
        decoded_.resize(depth + 1);
      }
      opened.names = &names_[depth];
      opened.decoded = &decoded_[depth];
      opened.names->open();
      opened.decoded->clear();
    }
    if (wantCounts_) opened.number = record(at);
    return opened;
  }

  [[gnu::always_inline]] void close(const Opened& opened, char bracket, const char* begin,
                                    const char* end, std::size_t, std::size_t count) {
    if (splitEvery_ != 0) open_.pop_back();
    if (bracket == '{') {
      opened.names->close();
      rewalk_ += std::size_t(end - begin);
    }
    if (wantCounts_) plan.blocks[0].counts[opened.number] = std::uint32_t(count);
  }

  // A split point at `at`, the start of an item or member after a comma, when the last one
  // is far enough behind.
  [[gnu::always_inline]] void next(const char* at) {
    if (splitEvery_ == 0 || std::size_t(at - lastSplit_) < splitEvery_) return;
    lastSplit_ = at;
    plan.splits.push_back({std::uint32_t(at - begin_), 0,
                           std::uint32_t(plan.blocks[0].offsets.size()),
                           std::uint32_t(plan.kinds.size()), std::uint32_t(open_.size())});
    plan.kinds.insert(plan.kinds.end(), open_.begin(), open_.end());
  }

  // A repeated name merges into the first in the notation; not handled here.
  [[gnu::always_inline]] bool name(const Opened& object, std::string_view name, bool escaped) {
    if (escaped) {
      std::string& storage = object.decoded->emplace_back();
      decodeEscaped(name, storage);
      name = storage;
    }
    return object.names->insert(name, !escaped);
  }

  [[gnu::always_inline]] bool number(const char* b, const NumberShape& shape) {
    const std::string_view text(b, std::size_t(shape.end - b));
    if (shape.integral()) {
      if (shape.negativeZero(b)) return !forceFloat_;  // `-0`: a Float from its text there
      if (shape.intDigits <= detail::kShortIntegerDigits) return true;
      // Integers beyond 64 bits the notation keeps as text.
      const JSONNumber::Kind kind = detail::readJSONNumber(text, shape).kind;
      return kind == JSONNumber::Kind::Int || kind == JSONNumber::Kind::Uint;
    }
    if (text.size() > kLongestStreamedDecimal || shape.expDigits > kLongestStreamedExponent)
      return false;
    // Without an exponent a text this short can neither overflow nor round to zero.
    if (!shape.exponent) return true;
    const JSONNumber n = detail::readJSONNumber(text, shape);
    return n.kind == JSONNumber::Kind::Float && !n.underflow;
  }

 private:
  // The container that starts at `at` in the plan, with no count yet; its number.
  std::size_t record(const char* at) {
    std::vector<std::uint32_t>& offsets = plan.blocks[0].offsets;
    std::vector<std::uint32_t>& counts = plan.blocks[0].counts;
    if (offsets.capacity() == 0) {
      // Room for a container every 16 bytes: pages never touched cost nothing, and the
      // lists rarely have to move.
      offsets.reserve(std::size_t(end_ - begin_) / 16 + 1);
      counts.reserve(std::size_t(end_ - begin_) / 16 + 1);
    }
    offsets.push_back(std::uint32_t(at - begin_));
    counts.push_back(0);
    return offsets.size() - 1;
  }

  const char* const begin_;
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
  FirstPassRules check(view, options, output.order == KeyOrder::Sorted,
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
