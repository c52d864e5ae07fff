/*
 * Finds where a JSON text can be cut for checking in pieces, and fits the results of the pieces
 * together. The quote helpers tell whether a raw cut falls inside a string and where the next
 * usable comma is. join() then replays the records in text order on one stack of open containers,
 * which catches mismatched brackets, repeated names and excess depth that no piece sees alone.
 * With a plan it also moves the counts and offsets out of the records, so a set of records can be
 * joined only once.
 */
#include "tavlo/json/internal/check_pieces.hpp"

#include <unordered_set>

#include "value/hash.hpp"

namespace tavlo::detail::check_pieces {

// atEnd() is needed after the skip: text left over after the root value makes the result false.
bool walkWhole(const PaddedText& text, const ParseOptions& options, std::size_t chunkBytes) {
  StructuralWalk walk(options, chunkBytes);
  return walk.start(text) && walk.skip(0) && walk.atEnd();
}

// Looks back as far as index 0, so `text` must be the start of the whole text and not of a piece.
// Two backslashes before the quote give a run of 2, and the quote counts; one or three escape it.
bool escapedQuote(const char* text, std::size_t at) noexcept {
  std::size_t run = 0;
  while (run < at && text[at - 1 - run] == '\\') ++run;
  return run % 2 == 1;
}

bool oddQuotes(const char* text, std::size_t from, std::size_t to) noexcept {
  std::size_t quotes = 0;
  std::size_t i = from;
  // Counted a block at a time, which the compiler turns into vector compares.
  constexpr std::size_t kBlock = 64;
  for (; i + kBlock <= to; i += kBlock) {
    unsigned block = 0;
    for (std::size_t k = 0; k < kBlock; ++k) block += text[i + k] == '"';
    quotes += block;
  }
  for (; i < to; ++i) quotes += text[i] == '"';
  // Then the escaped ones taken off, found through the backslashes, which are rare; the run
  // before the first one may end just before the range.
  if (from < to && text[from] == '"' && escapedQuote(text, from)) --quotes;
  const char* p = text + from;
  const char* const end = text + to;
  while (p < end) {
    const void* found = std::memchr(p, '\\', static_cast<std::size_t>(end - p));
    if (found == nullptr) break;
    const char* run = static_cast<const char*>(found);
    const char* after = run;
    while (after < end && *after == '\\') ++after;
    // A quote right after this run lies beyond the range; the range that begins with it takes it
    // off through the check of its first character.
    if (after == end) break;
    // The run is measured again from its true start, which may lie before `from`. When the cut
    // splits two backslashes, only one is in the range, yet the quote after them is not escaped.
    if (*after == '"' && escapedQuote(text, static_cast<std::size_t>(after - text))) --quotes;
    p = after;
  }
  return quotes % 2 == 1;
}

// With `b",1` and inString true, the quote at 1 ends the string, the comma at 2 is outside, and
// the result is 3.
std::size_t pastFirstComma(const char* text, std::size_t from, std::size_t to,
                           bool inString) noexcept {
  for (std::size_t i = from; i < to; ++i) {
    const char c = text[i];
    if (c == '"') {
      if (!escapedQuote(text, i)) inString = !inString;
    } else if (c == ',' && !inString) {
      return i + 1;
    }
  }
  return kNoComma;
}

Frame frameOf(const StructuralWalk::OpenContainer& open) {
  return {open.object ? Kind::Object : Kind::Array, open.names, open.container, open.items};
}

// Needs at least one record, and an offset for each record after the first. On false, `starts` and
// `plan` may be partly filled.
bool join(std::vector<Record>& records, const std::vector<std::size_t>& offsets,
          std::vector<PieceStart>& starts, ConversionPlan* plan) {
  struct Open {
    Kind kind;
    std::unordered_set<std::string_view, detail::TextHash> names;
    std::uint32_t block = 0;
    std::uint32_t container = 0;
  };
  std::vector<Open> stack;
  if (plan) {
    plan->blocks.resize(records.size());
    plan->splits.clear();
    plan->kinds.clear();
    for (std::size_t i = 0; i < records.size(); ++i) {
      plan->blocks[i].offsets = std::move(records[i].layout.offsets);
      plan->blocks[i].counts = std::move(records[i].layout.counts);
    }
  }
  // The split points of piece `block` (after its start's, for one but the first).
  const auto addSplits = [&](std::uint32_t block) {
    const StructuralWalk::PieceLayout& l = records[block].layout;
    // `closes` is how many containers open at the piece's start are closed by this point, and
    // `depth` how many the piece itself has open. With 3 on the stack, closes 1 and depth 2, the
    // outer 2 brackets are followed by the piece's 2, giving a depth of 4.
    const auto split = [&](std::uint32_t offset, std::uint32_t container, std::size_t closes,
                           const char* kinds, std::size_t depth) {
      if (closes > stack.size()) return false;
      plan->splits.push_back({offset, block, container,
                              static_cast<std::uint32_t>(plan->kinds.size()),
                              static_cast<std::uint32_t>(stack.size() - closes + depth)});
      for (std::size_t k = 0; k + closes < stack.size(); ++k)
        plan->kinds.push_back(stack[k].kind == Kind::Object ? '{' : '[');
      plan->kinds.insert(plan->kinds.end(), kinds, kinds + depth);
      return true;
    };
    if (block > 0 && !split(records[block].firstToken, 0, 0, nullptr, 0)) return false;
    for (const StructuralWalk::PieceLayout::Split& s : l.splits)
      if (!split(s.offset, s.container, s.closes, l.kinds.data() + s.kinds, s.depth)) return false;
    return true;
  };
  // Adds `items` to the count of the container at the top of the stack.
  const auto count = [&](std::uint32_t items) {
    if (!plan) return;
    ContainerBlock& b = plan->blocks[stack.back().block];
    // Counts may not have been recorded, in which case the block's vector is empty and nothing is
    // added.
    if (stack.back().container < b.counts.size()) b.counts[stack.back().container] += items;
  };
  // Folds a later piece's view into the open container. Unknown fits either kind, and names stay
  // in the set, so a name repeated several pieces later still fails.
  const auto merge = [](Open& open, const Frame& frame) {
    if (frame.kind != Kind::Unknown && frame.kind != open.kind) return false;
    for (std::string_view name : frame.names)
      if (!open.names.insert(name).second) return false;
    return true;
  };
  starts.clear();
  starts.push_back({0, {}});
  if (plan && !addSplits(0)) return false;
  for (const Frame& f : records[0].opened)
    stack.push_back({f.kind, {f.names.begin(), f.names.end()}, 0, f.container});
  for (std::size_t i = 1; i < records.size(); ++i) {
    const Record& r = records[i];
    PieceStart& start = starts.emplace_back();
    start.offset = offsets[i];
    for (const Open& o : stack)
      start.open.push_back(o.kind == Kind::Object ? OpenKind::Object : OpenKind::Array);
    // `deepest` is relative to the piece's start, so this must use the stack before the closes
    // below shrink it. It can be negative after closes, hence the signed sum: 5 open and a deepest
    // of -2 give 3.
    if (r.deepest && static_cast<std::ptrdiff_t>(stack.size()) + *r.deepest >=
                         static_cast<std::ptrdiff_t>(kPlainDepthLimit))
      return false;
    const auto block = static_cast<std::uint32_t>(i);
    // Also has to come before the closes, since each split counts its own from the stack at the
    // piece's start.
    if (plan && !addSplits(block)) return false;
    for (const Frame& f : r.closed) {
      if (stack.empty() || !merge(stack.back(), f)) return false;
      count(f.items);
      stack.pop_back();
    }
    // A piece that ends right after a close has nothing more to merge; this lets the last piece
    // close the root and leave the stack empty.
    if (r.touched) {
      if (stack.empty() || !merge(stack.back(), r.current)) return false;
      count(r.current.items);
    }
    for (const Frame& f : r.opened)
      stack.push_back({f.kind, {f.names.begin(), f.names.end()}, block, f.container});
  }
  // Anything still open means the text ended before its closing brackets.
  return stack.empty();
}

}  // namespace tavlo::detail::check_pieces
