// The structural walk: the parser's first stage (behind StructuralIndex), then grammar and
// scalar checks of our own, with the lexer's rules.
#include "tavlo/json/internal/structural_walk.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "tavlo/json/internal/conversion_plan.hpp"
#include "tavlo/json/internal/json_lexer.hpp"
#include "tavlo/json/internal/structural_index.hpp"

namespace tavlo::detail {

struct StructuralWalk::Index {
  StructuralIndex index;
};

namespace {

// Whether the streamed conversion takes a number text with a fraction or an exponent as
// it stands: not too long, with few exponent digits.
bool streamedDecimal(std::string_view t, const NumberShape& shape) noexcept {
  return t.size() <= kLongestStreamedDecimal && shape.expDigits <= kLongestStreamedExponent;
}

// Without an exponent, a number text this short lies well inside the range of a double,
// so reading it cannot fail.
constexpr std::size_t kSafeFractionLength = 300;
// An integer text this short fits an Int.
constexpr std::size_t kSafeIntegerLength = 18;

}  // namespace

StructuralWalk::StructuralWalk(const ParseOptions& options, std::size_t chunkBytes)
    : chunk_(std::max<std::size_t>(chunkBytes, 1)), forceFloat_(options.ForceFloat64Numbers) {}

StructuralWalk::~StructuralWalk() = default;

bool StructuralWalk::start(const PaddedText& text, bool givePagesBack) {
  if (!start(text, 0, text.size())) return false;
  // From the second chunk on: the first is indexed by now.
  source_ = givePagesBack ? &text : nullptr;
  return true;
}

bool StructuralWalk::start(const PaddedText& text, std::size_t begin, std::size_t end) {
  return start(text.view().data(), begin, end);
}

bool StructuralWalk::start(const char* base, std::size_t begin, std::size_t end) {
  static_assert(PaddedText::kPadding >= kStructuralIndexPadding);
  source_ = nullptr;
  base_ = base;
  whole_ = base_ + begin;
  size_ = end - begin;
  next_ = 0;
  chunkStart_ = 0;
  nextBackslash_ = whole_;
  broken_ = false;
  ranOut_ = false;
  open_.clear();
  if (!index_holder_) {
    index_holder_ = std::make_unique<Index>();
    if (!index_holder_->index.reserve(std::min(size_, chunk_))) {
      index_holder_.reset();
      return false;
    }
  }
  return refill() && !atEnd();
}

namespace {

// Where the string that runs over `at` ends: past the first quote from `at` on that no
// backslash escapes. `size` when there is none.
std::size_t pastStringEnd(const char* text, std::size_t at, std::size_t size) {
  while (at < size) {
    const void* quote = std::memchr(text + at, '"', size - at);
    if (quote == nullptr) return size;
    const std::size_t q = static_cast<std::size_t>(static_cast<const char*>(quote) - text);
    std::size_t backslashes = 0;
    while (q > backslashes && text[q - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return q + 1;
    at = q + 1;
  }
  return size;
}

// Index bytes standing for no text: a walk that could not go on reads a zero byte.
constexpr std::uint32_t kNoIndex[3] = {0, 0, 0};
constexpr char kNoText[kStructuralIndexPadding] = {};

}  // namespace

bool StructuralWalk::refill() {
  StructuralIndex& index = index_holder_->index;
  at_ = 0;
  if (stop_ && stop_->load(std::memory_order_relaxed)) return broken();
  // The chunk walked so far stays (its last tokens may still be read); the text before it
  // is not read again unless a caller goes back to it, and then its pages come back.
  if (source_) source_->dropPagesBefore(chunkStart_);
  for (;;) {
    std::size_t end = next_ + chunk_;
    bool last = end >= size_;
    if (last) {
      end = size_;
    } else {
      // A chunk ends before a character, never inside one (a valid text has at most three
      // continuation bytes in a row); one too short to hold a character ends after it.
      const auto continues = [&](std::size_t at) {
        return (static_cast<unsigned char>(whole_[at]) & 0xC0) == 0x80;
      };
      std::size_t before = end;
      for (int k = 0; k < 3 && before > next_ && continues(before); ++k) --before;
      if (before > next_) {
        end = before;
      } else {
        for (int k = 0; k < 3 && end < size_ && continues(end); ++k) ++end;
        last = end == size_;
      }
    }
    using Outcome = StructuralIndex::Outcome;
    const char* const bytes = whole_ + next_;
    if (!index.reserve(end - next_)) return broken();
    Outcome outcome = index.index(bytes, end - next_);
    if (outcome == Outcome::UnclosedString && !last) {
      // The chunk ended inside a string: end it after the string instead.
      end = pastStringEnd(whole_, end, size_);
      last = end == size_;
      if (!index.reserve(end - next_)) return broken();
      outcome = index.index(bytes, end - next_);
    }
    if (outcome == Outcome::Empty) {
      // Only white space.
      if (last) {
        text_ = kNoText;
        index_ = kNoIndex;
        count_ = 0;
        last_ = true;
        next_ = size_;
        return true;
      }
      next_ = end;
      continue;
    }
    if (outcome != Outcome::Indexed) return broken();
    text_ = whole_ + next_;
    chunkStart_ = next_;
    index_ = index.positions();
    const std::uint32_t n = index.count();
    if (last) {
      // The first stage ends the index with the text's length: the token after the last
      // one starts at the end, where the padding reads as zero bytes.
      count_ = n;
      last_ = true;
      next_ = size_;
      return true;
    }
    // The last token may go on past the chunk: the next chunk starts with it, and here it
    // only marks where the one before it ends.
    const std::uint32_t cut = index_[n - 1];
    if (cut == 0) {
      // A single token longer than the chunk.
      chunk_ *= 2;
      continue;
    }
    if (n == 1) {
      // White space, then the token the next chunk starts with.
      next_ += cut;
      continue;
    }
    count_ = n - 1;
    last_ = false;
    next_ += cut;
    return true;
  }
}

bool StructuralWalk::broken() {
  text_ = kNoText;
  index_ = kNoIndex;
  count_ = 0;
  last_ = true;
  broken_ = true;
  return false;
}

const char* StructuralWalk::findBackslash(const char* from) const noexcept {
  const char* end = whole_ + size_;
  const void* found = std::memchr(from, '\\', static_cast<std::size_t>(end - from));
  return found ? static_cast<const char*>(found) : end;
}

std::string_view StructuralWalk::decode(std::string_view text) {
  scratch_.clear();
  if (!decodeJSONString(text, scratch_)) return {};
  return scratch_;
}

std::string_view StructuralWalk::keptName(std::string_view text) {
  const std::string_view decoded = decode(text);
  if (!decoded.data()) return {};
  return decodedNames_.emplace_back(decoded);
}

bool StructuralWalk::number(std::string_view t, Value& out) const {
  NumberShape shape;
  if (!isJSONNumberText(t, shape)) return false;
  const TreeNumber n = treeNumber(t, shape, forceFloat_, NumberRule::Fast);
  switch (n.kind) {
    case TreeNumber::Kind::Int:
      out = Value(n.i);
      return true;
    case TreeNumber::Kind::Uint:
      out = Value(n.u);
      return true;
    case TreeNumber::Kind::Float:
      out = Value(n.f);
      return true;
    case TreeNumber::Kind::None:
      return false;
  }
  return false;
}

bool StructuralWalk::scalarText(char first, const char* begin, const char* end) {
  const std::string_view t(begin, static_cast<std::size_t>(end - begin));
  switch (first) {
    case '"':
      // The first stage ends a string token at its closing quote.
      if (t.size() < 2 || t.back() != '"') return false;
      return !hasBackslash(begin + 1, end - 1) || checkJSONEscapes(nextBackslash_, end - 1);
    case 't':
      return t == "true";
    case 'f':
      return t == "false";
    case 'n':
      return t == "null";
    default:
      break;
  }
  // What building is sure to take needs no reading: a short integer other than `-0`, or a
  // fraction without an exponent.
  NumberShape shape;
  if (!isJSONNumberText(t, shape)) return false;
  const bool integer = shape.integral();
  if (!integer && streamedNumbers_ && !streamedDecimal(t, shape)) return false;
  if (integer ? !forceFloat_ && t.size() <= kSafeIntegerLength && !shape.negativeZero(t.data())
              : !shape.exponent && t.size() <= kSafeFractionLength)
    return true;
  Value ignored;
  return number(t, ignored);
}

bool StructuralWalk::buildScalar(Value& out) {
  const char c = peek();
  if (c == '"') {
    const std::string_view s = string();
    if (!s.data()) return false;
    out = Value(s, arena_);
    return true;
  }
  const std::string_view t = token();
  advance();
  switch (c) {
    case 't':
      if (t != "true") return false;
      out = Value(true);
      return true;
    case 'f':
      if (t != "false") return false;
      out = Value(false);
      return true;
    case 'n':
      if (t != "null") return false;
      out = Value();
      return true;
    default:
      return number(t, out);
  }
}

bool StructuralWalk::skipBrackets() {
  const char* text = text_;
  const std::uint32_t* index = index_;
  std::size_t at = at_;
  std::size_t count = count_;
  std::size_t open = 0;
  for (;;) {
    // Past the last token: the text ended inside the value.
    if (at >= count && last_) {
      at_ = at;
      return false;
    }
    const char c = text[index[at]];
    if (c == '{' || c == '[') {
      ++open;
    } else if (c == '}' || c == ']' || c == ',' || c == ':') {
      if (open == 0) return false;  // no value here
      if (c == '}' || c == ']') --open;
    }
    if (++at == count && !last_) {
      at_ = at;
      refill();
      text = text_;
      index = index_;
      at = at_;
      count = count_;
    }
    if (open == 0) {
      at_ = at;
      return true;
    }
  }
}

bool StructuralWalk::skip(std::size_t depth) {
  if (bracketsOnly_) return skipBrackets();
  return skipIn<Mode::Whole>(depth);
}

bool StructuralWalk::skipPiece(std::size_t depth) {
  return layout_ ? skipIn<Mode::Recorded>(depth) : skipIn<Mode::Piece>(depth);
}

void StructuralWalk::keepOpen(bool object, const std::optional<PlainJSONReader::KeySet>& names,
                              std::uint32_t container, std::uint32_t items) {
  ranOut_ = true;
  open_.push_back(
      {object, names ? names->names() : std::vector<std::string_view>{}, container, items});
  if (layout_ && layout_->wantCounts) layout_->counts[container] = items;
}

// For a piece (Piece, Recorded), the walk also keeps the deepest depth it enters, and tells
// a piece that ends after a ',' inside the value from one that fails; Recorded also fills
// layout_.
template <StructuralWalk::Mode kMode>
bool StructuralWalk::skipIn(std::size_t depth) {
  constexpr bool kPiece = kMode != Mode::Whole;
  constexpr bool kRecord = kMode == Mode::Recorded;
  const char open = peek();
  if (open != '{' && open != '[') {
    const std::string_view t = token();
    advance();
    return scalarText(open, t.data(), t.data() + t.size());
  }
  if (!PlainJSONReader::enterContainer(depth)) return false;
  if constexpr (kPiece) deepest_ = std::max(deepest_, depth);
  // The container's number in the piece, and its items so far.
  std::uint32_t container = 0;
  std::uint32_t items = 0;
  if constexpr (kRecord) {
    PieceLayout& l = *layout_;
    if (l.wantCounts) {
      container = static_cast<std::uint32_t>(l.counts.size());
      if (l.wantOffsets) l.offsets.push_back(static_cast<std::uint32_t>(cursor() - base_));
      l.counts.push_back(0);
    }
    if (l.splitEvery != 0) l.open.push_back(open);
  }
  // Records the container's end.
  const auto closed = [&] {
    if constexpr (kRecord) {
      PieceLayout& l = *layout_;
      if (l.wantCounts) l.counts[container] = items;
      if (l.splitEvery != 0) l.open.pop_back();
    }
  };
  // This is the walk's hot path: the loops of nextMember and nextItem written out, with
  // scalars taken in place and the cursor in locals, which go back to the members around
  // anything else that moves it. A failed walk is not resumed, so failures leave them.
  const char* text = text_;
  const std::uint32_t* index = index_;
  std::size_t at = at_;
  std::size_t count = count_;
  const auto step = [&] {
    if (++at == count && !last_) {
      at_ = at;
      refill();
      text = text_;
      index = index_;
      at = at_;
      count = count_;
    }
  };
  // Where the token at the cursor ends, without the white space after it.
  const auto tokenEnd = [&](const char* begin) {
    const char* end = text + index[at + 1];
    while (end > begin && isJSONSpace(end[-1])) --end;
    return end;
  };
  step();  // the bracket
  const bool isObject = open == '{';
  const char close = isObject ? '}' : ']';
  if (text[index[at]] == close) {
    step();
    at_ = at;
    closed();
    return true;
  }
  std::optional<PlainJSONReader::KeySet> names;
  if (isObject) names.emplace(keySets_, depth);
  for (;;) {
    if constexpr (kRecord) ++items;
    if (isObject) {
      const char* begin = text + index[at];
      if (*begin != '"') return false;
      const char* end = tokenEnd(begin);
      step();
      if (end - begin < 2 || end[-1] != '"') return false;
      // The name as two scalars: a view assigned on two paths goes through memory, and
      // reading it back whole stalls on the halves just stored.
      const char* nameData = begin + 1;
      std::size_t nameSize = static_cast<std::size_t>(end - begin - 2);
      if (hasBackslash(begin + 1, end - 1)) {
        const std::string_view decoded = keptName({nameData, nameSize});
        if (!decoded.data()) return false;
        nameData = decoded.data();
        nameSize = decoded.size();
      }
      if (!names->insert({nameData, nameSize}) || text[index[at]] != ':') return false;
      step();
    }
    const char* begin = text + index[at];
    const char first = *begin;
    if (first == '{' || first == '[') {
      at_ = at;
      if (!skipIn<kMode>(depth + 1)) {
        if constexpr (kPiece) {
          if (ranOut_) keepOpen(isObject, names, container, items);
        }
        return false;
      }
      text = text_;
      index = index_;
      at = at_;
      count = count_;
    } else if (first == '"') {
      // The first stage ends a string token at its closing quote.
      const char* end = tokenEnd(begin);
      step();
      if (end - begin < 2 || end[-1] != '"') return false;
      if (hasBackslash(begin + 1, end - 1) && !checkJSONEscapes(nextBackslash_, end - 1))
        return false;
    } else {
      const char* end = tokenEnd(begin);
      step();
      if (!scalarText(first, begin, end)) return false;
    }
    const char next = text[index[at]];
    step();
    if (next == close) {
      at_ = at;
      closed();
      return true;
    }
    if (next != ',') return false;
    if constexpr (kPiece) {
      // A piece's last token is a ','; only the text's end comes after it in a broken walk.
      if (at == count && last_ && !broken_) {
        keepOpen(isObject, names, container, items);
        return false;
      }
    }
    if constexpr (kRecord) {
      if (layout_->splitEvery != 0 && at < count) split(text + index[at]);
    }
  }
}

bool StructuralWalk::build(std::size_t depth, Value& out) {
  switch (peek()) {
    case '{':
      return buildObject(depth, out);
    case '[':
      return buildArray(depth, out);
    default:
      return buildScalar(out);
  }
}

// Items and members are gathered in a buffer per depth, reused across containers, so each
// container is allocated once at its final size.
bool StructuralWalk::buildArray(std::size_t depth, Value& out) {
  if (!openArray(depth)) return false;
  if (items_.size() <= depth) items_.resize(depth + 1);
  items_[depth].clear();
  for (bool first = true;; first = false) {
    const Step step = nextItem(first);
    if (step == Step::Fail) return false;
    if (step == Step::End) break;
    Value built;
    if (!build(depth + 1, built)) return false;
    items_[depth].push_back(std::move(built));
  }
  GatherBuffer<Value>& gathered = items_[depth];
  out = Value::FromList(List::WithCapacity(gathered.size(), arena_));
  List& list = out.asList();
  gathered.drain([&](Value&& v) { list.push_back(std::move(v)); });
  return true;
}

bool StructuralWalk::buildObject(std::size_t depth, Value& out) {
  if (!openObject(depth)) return false;
  if (members_.size() <= depth) members_.resize(depth + 1);
  members_[depth].clear();
  std::string_view name;
  for (bool first = true;; first = false) {
    const Step step = nextMember(first, name);
    if (step == Step::Fail) return false;
    if (step == Step::End) break;
    Value built;
    if (!build(depth + 1, built)) return false;
    members_[depth].push_back({name, std::move(built)});
  }
  auto& gathered = members_[depth];
  out = Value::FromMap(Map::WithCapacity(gathered.size(), arena_));
  Map& map = out.asMap();
  // A repeated member merges into the first in the notation; not handled here.
  bool repeated = false;
  gathered.drain([&](std::pair<std::string_view, Value>&& member) {
    if (!repeated && !map.insertNew(member.first, std::move(member.second))) repeated = true;
  });
  return !repeated;
}

}  // namespace tavlo::detail
