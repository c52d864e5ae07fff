// Splicing a patched skeleton into its text. The layout rules are those of json_splice.cpp
// (the style of the text detected once, new entries laid out as their siblings are, gaps
// kept around the entries that stay); what differs is that values are told apart by the
// skeleton: a placeholder is the same only as itself, and a placeholder written out is the
// text's own bytes.
#include "tavlo/edits/internal/skeleton_splice.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "tavlo/json_writer.hpp"
#include "value/containers.hpp"
#include "value/utf8.hpp"

namespace tavlo {

// Spans shorter than this are copied rather than kept by reference.
constexpr std::size_t kSpliceReferenceBytes = 64;

// Closes the text gathered in tail_ into a piece of its own. The string goes on the heap first:
// pieces_ keeps a view of it, and a short string holds its bytes inside itself, so growth of
// owned_ would otherwise leave the view dangling.
void SplicedText::seal() {
  if (tail_.empty()) return;
  owned_.push_back(std::make_unique<std::string>(std::move(tail_)));
  pieces_.emplace_back(*owned_.back());
  // A moved-from string has no promised content, so it is emptied before it gathers text again.
  tail_.clear();
}

void SplicedText::append(std::string_view s) {
  // Judged by address, not content: only bytes lying within input_ may be kept by reference, since
  // others, such as a string just rendered, can be gone before the pieces are read.
  const auto inInput = [&](std::string_view piece) {
    return piece.data() >= input_.data() &&
           piece.data() + piece.size() <= input_.data() + input_.size();
  };
  // With the limit at 64, a span of 63 input bytes is copied to the tail and one of 64 becomes a
  // piece.
  if (!inInput(s) || s.size() < kSpliceReferenceBytes) {
    tail_.append(s);
    return;
  }
  // The gathered tail precedes `s` in the output, so it has to become a piece first.
  seal();
  // A span that goes on where the last one ends (entries kept one after another) joins it.
  if (!pieces_.empty() && inInput(pieces_.back()) &&
      pieces_.back().data() + pieces_.back().size() == s.data()) {
    // Input spans [100, 200) and [200, 300) become one span [100, 300). If a tail was just sealed,
    // the last piece is an owned string and the test above fails, so the text between two spans is
    // not lost.
    pieces_.back() = std::string_view(pieces_.back().data(), pieces_.back().size() + s.size());
    return;
  }
  pieces_.push_back(s);
}

// Sealing both sides keeps the order: what is here, then what `other` holds. The strings change
// owner but not address, so the copied views stay valid, and `other` ends up empty.
void SplicedText::append(SplicedText&& other) {
  seal();
  other.seal();
  for (auto& owned : other.owned_) owned_.push_back(std::move(owned));
  pieces_.insert(pieces_.end(), other.pieces_.begin(), other.pieces_.end());
  other.pieces_.clear();
  other.owned_.clear();
}

std::size_t SplicedText::size() const {
  std::size_t n = tail_.size();
  for (const std::string_view piece : pieces_) n += piece.size();
  return n;
}

std::string SplicedText::joined() const {
  std::string out;
  out.reserve(size());
  forEach([&](std::string_view piece) { out.append(piece); });
  return out;
}

}  // namespace tavlo

namespace tavlo::detail {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One entry or item as it is written out: an original one (as it was, or with the new text
// of its value) or a new one.
struct OutEntry {
  std::optional<std::size_t> original;  // its index among the container's spans
  bool verbatim = false;                // the original entry's bytes as they are
  std::unique_ptr<SplicedText> text;    // unless verbatim

  // Without an index the entry is laid out as a new one, even if its bytes come from the text, as
  // with an entry that moves to the end of its object.
  OutEntry(std::optional<std::size_t> at, std::string_view input)
      : original(at), text(std::make_unique<SplicedText>(input)) {}
  // The index must be a real one here: assemble() takes the bytes from that span and never looks
  // at `text`, which stays null.
  explicit OutEntry(std::size_t at) : original(at), verbatim(true) {}
};

// The bytes around the entries, cut at the line ends. For `[`, `  1, // a`, `  2`, `]` on four
// lines, pre is a line break and two spaces for both items, tail is ` // a` and nothing, and
// closing is the last line break. A comment thus goes with the entry it follows on the line, while
// comments on lines above an entry go with that entry.
struct Gaps {
  std::vector<std::string_view> pre;
  std::vector<std::string_view> tail;
  std::string_view closing;
  bool trailingComma = false;
  bool block = false;
};

// Walks the spans and the two values side by side: node() picks object(), array() or render(), and
// the first two recurse through node() and hand their entries to assemble(). Structure is mostly
// looked up in plain_ and bytes are taken from text_ at the same offsets, so the two must match
// position for position. A false from any step gives up the whole splice.
class Splicer {
 public:
  Splicer(PatchSkeleton& skeleton, std::string_view text, std::string_view plain,
          SkeletonSplice how)
      : skeleton_(skeleton), text_(text), plain_(plain), how_(how) {}

  // On false, `out` holds a part of the result and must be dropped. The bytes before and after the
  // root value are copied through unchanged.
  bool run(SplicedText& out) {
    const SpanNode& root = skeleton_.rootSpan();
    const Value& before = skeleton_.before();
    const Value& after = skeleton_.after();
    if (same(before, after)) {
      out.append(text_);
      return true;
    }
    // Has to come before node(), because all new text is written with the line end, unit and
    // separator found here.
    detectStyle(root);
    out.append(text_.substr(0, root.begin));
    // A root that is a scalar or an empty container has no layout to follow, so a line end
    // anywhere in the text is enough for its new value to be written over lines.
    if (!node(root, before, after, blockText(root) || hasLineEnd(text_), out)) return false;
    out.append(text_.substr(root.end));
    return true;
  }

 private:
  std::string_view bytes(std::size_t from, std::size_t to) const {
    return text_.substr(from, to - from);
  }
  std::string_view bytes(const SpanNode& n) const { return bytes(n.begin, n.end); }
  bool hasLineEnd(std::string_view s) const { return s.find('\n') != std::string_view::npos; }
  // Whether the container `n` spans lines (looked up once per container).
  bool blockText(const SpanNode& n) const {
    if (n.shape == SpanNode::Shape::Scalar) return false;
    // Two containers cannot start at the same byte, so the start offset serves as the key. The
    // scan is worth caching because node(), childBlock() and entryIndent() ask about the same
    // containers again.
    const auto [at, fresh] = blocks_.try_emplace(n.begin, false);
    if (fresh)
      at->second = plain_.substr(n.begin, n.end - n.begin).find('\n') != std::string_view::npos;
    return at->second;
  }
  // The white space that opens the line holding `pos`, not the column of `pos`: for the `{` in a
  // line `  "a": {` it is two spaces. It is copied from the text, so tabs stay tabs.
  std::string indentOf(std::size_t pos) const {
    std::size_t start = plain_.rfind('\n', pos == 0 ? 0 : pos - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    std::size_t end = start;
    while (end < pos && (plain_[end] == ' ' || plain_[end] == '\t')) ++end;
    return std::string(text_.substr(start, end - start));
  }

  // Whether `after` is what `before` (a value of the skeleton as read) was.
  bool same(const Value& beforeValue, const Value& after) {
    const Value& before = skeleton_.resolve(beforeValue);
    const bool beforeHole = PatchSkeleton::isPlaceholder(before);
    const bool afterHole = PatchSkeleton::isPlaceholder(after);
    if (beforeHole || afterHole) {
      // Placeholders are compared by their own strings, so two that stand for equal bytes still
      // count as different.
      if (beforeHole && afterHole) return before.asString() == after.asString();
      // A short value is read to be compared: a value set to what it held keeps its text.
      const Value& hole = beforeHole ? before : after;
      const Value& other = beforeHole ? after : before;
      const SpanNode& span = skeleton_.spanOf(hole);
      // A long span is not read just to be compared. The answer is then "different", which costs a
      // rewrite of the value but does not change what it says.
      if (span.end - span.begin > kSkeletonSmallTarget || holds(other)) return false;
      const std::optional<Value> read = skeleton_.valueOf(span);
      return read && SameValueInOrder(*read, other);
    }
    if (before.kind() != after.kind()) return false;
    if (const List* b = before.tryList()) {
      const List& a = after.asList();
      // One and the same list on both sides needs no walk, which keeps a patch cheap where a
      // subtree is shared.
      if (b == &a) return true;
      if (b->size() != a.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!same((*b)[i], a[i])) return false;
      return true;
    }
    if (const Map* b = before.tryMap()) {
      const Map& a = after.asMap();
      if (b == &a) return true;
      if (b->size() != a.size()) return false;
      // The entries are compared in step, so order counts: a, b against b, a is a difference. The
      // equal sizes checked above keep `ai` from running past the end.
      auto ai = a.entries().begin();
      for (const auto& [key, value] : b->entries()) {
        if (ai->first != key || !same(value, ai->second)) return false;
        ++ai;
      }
      return true;
    }
    return SameValueInOrder(before, after);
  }

  // Whether a placeholder lies in `v`.
  static bool holds(const Value& v) {
    if (PatchSkeleton::isPlaceholder(v)) return true;
    if (const List* list = v.tryList()) {
      for (const Value& item : *list)
        if (holds(item)) return true;
    } else if (const Map* map = v.tryMap()) {
      for (const auto& [key, item] : map->entries())
        if (holds(item)) return true;
    }
    return false;
  }

  // Whether `v`, written as JSON, reads back as `v` (see SkeletonSplice::faithful).
  bool faithful(const Value& v) const {
    switch (v.kind()) {
      case Kind::Null:
      case Kind::Bool:
      case Kind::Int:
      case Kind::Uint:
        return true;
      case Kind::Float: {
        const double f = v.asFloat();
        if (!std::isfinite(f)) return false;
        if (how_.jsonOutput) return true;
        const auto json = ToJSON(v, JSONLayout::Compact);
        // A float whose JSON has no point or exponent, such as `3`, would read back as an integer,
        // so it counts as unfaithful unless the output is meant as JSON only.
        return json && json->find_first_of(".eE") != std::string::npos;
      }
      case Kind::String:
        return IsValidUTF8(v.asString());
      case Kind::List:
        for (const Value& item : v.asList())
          if (!faithful(item)) return false;
        return true;
      case Kind::Map:
        for (const auto& [key, item] : v.asMap().entries())
          if (!IsValidUTF8(key) || !faithful(item)) return false;
        return true;
      default:
        // The remaining kinds have no JSON form that reads back as the same kind.
        return false;
    }
  }

  // Learns the style from the text; whatever it does not find keeps the default set at the fields.
  void detectStyle(const SpanNode& root) {
    const std::size_t lf = text_.find('\n');
    if (lf != std::string_view::npos && lf > 0 && text_[lf - 1] == '\r') lineEnd_ = "\r\n";
    for (std::size_t at = plain_.find('\n', root.begin);
         at != std::string_view::npos && at < root.end; at = plain_.find('\n', at + 1)) {
      std::size_t end = at + 1;
      while (end < root.end && (plain_[end] == ' ' || plain_[end] == '\t')) ++end;
      // The first indented line with something on it gives the unit, so blank lines are passed
      // over. With a tab before the first key, unit_ becomes one tab.
      if (end > at + 1 && end < root.end && plain_[end] != '\n' && plain_[end] != '\r') {
        unit_ = std::string(text_.substr(at + 1, end - at - 1));
        break;
      }
    }
    // The key separator is taken from the first entry of the root object, or of the first item
    // when the root is an array of objects.
    SpanNode object = root;
    const std::vector<SpanEntry>* entries = skeleton_.entries(root);
    if (root.shape == SpanNode::Shape::Array && entries && !entries->empty() &&
        entries->front().value.shape == SpanNode::Shape::Object) {
      object = entries->front().value;
      entries = skeleton_.entries(object);
    }
    if (object.shape != SpanNode::Shape::Object || !entries || entries->empty()) return;
    const SpanEntry& first = entries->front();
    const std::string_view sep = bytes(first.keyEnd, first.value.begin);
    if (sep.find_first_of("\r\n") == std::string_view::npos) {
      keySeparator_ = std::string(sep);
      // `{"a":1}` gives the separator `:` of size 1, so one-line output gets `,` without a space;
      // `{"a": 1}` gives size 2 and `, `. A separator with a line break in it is not copied.
      spaced_ = sep.size() > 1;
    }
  }

  // `v` written where a value starts at indentation `indent`, on lines of its own (`block`)
  // or on one line; a placeholder in it is written as the text's bytes.
  bool render(const Value& v, const std::string& indent, bool block, SplicedText& out) {
    if (PatchSkeleton::isPlaceholder(v)) {
      // The bytes go in as they are, so the further lines of a value that moves to another depth
      // keep their old indentation.
      out.append(bytes(skeleton_.spanOf(v)));
      return true;
    }
    if (holds(v)) return renderAround(v, indent, block, out);
    if (how_.faithful && !faithful(v)) return false;
    // The JSON is written in the writer's own layout and then translated below, character by
    // character, to the style of the text.
    auto json = ToJSON(v, block ? JSONLayout::Indented : JSONLayout::Compact);
    if (!json) return false;
    const std::string& t = *json;
    std::string written;
    bool inString = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
      const char c = t[i];
      // Inside a string nothing is translated, or a colon or comma in the data would be changed.
      if (inString) {
        written.push_back(c);
        if (c == '\\') {
          // The character after a backslash is copied along with it, so that an escaped quote does
          // not end the string.
          written.push_back(t[++i]);
        } else if (c == '"') {
          inString = false;
        }
        continue;
      }
      if (c == '"') {
        inString = true;
        written.push_back(c);
      } else if (c == '\n') {
        std::size_t spaces = 0;
        while (i + 1 < t.size() && t[i + 1] == ' ') {
          ++spaces;
          ++i;
        }
        written += lineEnd_;
        written += indent;
        // The writer indents by two spaces a level. Four spaces with a tab as unit_ become
        // `indent` followed by two tabs.
        for (std::size_t k = 0; k < spaces / 2; ++k) written += unit_;
      } else if (c == ':') {
        written += keySeparator_;
        // keySeparator_ brings its own spacing, so the writer's space after the colon is dropped.
        if (i + 1 < t.size() && t[i + 1] == ' ') ++i;
      } else if (c == ',' && !block && spaced_) {
        written += ", ";
      } else {
        written.push_back(c);
      }
    }
    out.append(written);
    return true;
  }

  // A container that holds placeholders, written a level at a time as render() writes it.
  bool renderAround(const Value& v, const std::string& indent, bool block, SplicedText& out) {
    const bool isList = v.isList();
    const std::size_t count = isList ? v.asList().size() : v.asMap().size();
    out.push_back(isList ? '[' : '{');
    const std::string inner = indent + unit_;
    std::size_t k = 0;
    // Written before each entry: the comma that ends the previous one, then in block layout a new
    // line at the inner indentation.
    const auto lead = [&] {
      if (k++ > 0) out.append(!block && spaced_ ? ", " : ",");
      if (block) {
        out.append(lineEnd_);
        out.append(inner);
      }
    };
    if (isList) {
      for (const Value& item : v.asList()) {
        lead();
        // Going back through render() lets a placeholder-free child be written in one go, while
        // one that holds placeholders comes back here a level deeper.
        if (!render(item, inner, block, out)) return false;
      }
    } else {
      for (const auto& [key, item] : v.asMap().entries()) {
        lead();
        auto name = ToJSON(Value(std::string_view(key)), JSONLayout::Compact);
        if (!name || (how_.faithful && !IsValidUTF8(key))) return false;
        out.append(*name);
        out.append(keySeparator_);
        if (!render(item, inner, block, out)) return false;
      }
    }
    if (block && count > 0) {
      out.append(lineEnd_);
      out.append(indent);
    }
    out.push_back(isList ? ']' : '}');
    return true;
  }

  bool node(const SpanNode& n, const Value& beforeValue, const Value& after, bool inBlock,
            SplicedText& out) {
    if (same(beforeValue, after)) {
      out.append(bytes(n));
      return true;
    }
    // The value as read may itself be a placeholder, so it is resolved before its kind is compared
    // with the span's shape.
    const Value& before = skeleton_.resolve(beforeValue);
    const bool objects = n.shape == SpanNode::Shape::Object && before.isMap() && after.isMap();
    const bool arrays = n.shape == SpanNode::Shape::Array && before.isList() && after.isList();
    if (objects || arrays) {
      const std::vector<SpanEntry>* entries = skeleton_.entries(n);
      if (entries == nullptr) return false;
      // Spans and values are paired by index. When the counts differ the pairing cannot hold, and
      // the container is written anew as a whole below.
      if (objects && entries->size() == before.asMap().size())
        return object(n, *entries, before, after, inBlock, out);
      if (arrays && entries->size() == before.asList().size())
        return array(n, *entries, before.asList(), after.asList(), inBlock, out);
    }
    // A container keeps its own form, so a one-line `[1, 2]` is replaced on one line; a scalar has
    // no form and takes that of its surroundings.
    const bool block = n.shape == SpanNode::Shape::Scalar ? inBlock : blockText(n);
    return render(after, indentOf(n.begin), block, out);
  }

  bool object(const SpanNode& n, const std::vector<SpanEntry>& spans, const Value& beforeValue,
              const Value& afterValue, bool inBlock, SplicedText& out) {
    const Map& before = beforeValue.asMap();
    const Map& after = afterValue.asMap();
    // Maps each key to its index, which is also the index of its span. The views point into the
    // keys of `before`.
    std::unordered_map<std::string_view, std::size_t> places;
    places.reserve(before.size());
    for (const auto& [key, value] : before.entries()) places.emplace(key, places.size());
    std::vector<bool> inPlace(before.size(), false);
    std::size_t staying = 0;
    {
      // Only a leading run of `after` whose entries rise in text order can stay put. From a, b, c
      // to a, c, b, the entries a and c stay (indexes 0 and 2) and b, at 1, stops the run, so
      // `staying` is 2 and b is written again after c.
      std::optional<std::size_t> lastKept;
      for (const auto& [key, value] : after.entries()) {
        const auto at = places.find(key);
        if (at == places.end() || (lastKept && at->second < *lastKept)) break;
        inPlace[at->second] = true;
        lastKept = at->second;
        ++staying;
      }
    }
    const bool block = blockText(n) || (spans.empty() && inBlock);
    const bool inner = childBlock(spans, block);

    std::vector<OutEntry> entries;
    std::size_t i = 0;
    // The kept entries rise in text order, so walking `before` yields them in the order of `after`
    // as well. Entries not in place are skipped here: they were removed or come in the next loop.
    for (const auto& [key, value] : before.entries()) {
      if (inPlace[i]) {
        const SpanEntry& e = spans[i];
        const Value& now = *after.find(key);
        if (same(value, now)) {
          entries.emplace_back(i);
        } else {
          // The reference holds while node() runs, since nested containers fill vectors of their
          // own and nothing is added to this one.
          OutEntry& o = entries.emplace_back(i, text_);
          o.text->append(bytes(e.begin, e.value.begin));
          if (!node(e.value, value, now, inner, *o.text)) return false;
        }
      }
      ++i;
    }
    const std::string indent = entryIndent(n, spans);
    std::size_t k = 0;
    for (const auto& [key, value] : after.entries()) {
      if (k++ < staying) continue;
      OutEntry& o = entries.emplace_back(std::nullopt, text_);
      // A key that was in the text keeps its spelling and separator, and its value is still
      // spliced rather than rendered, so the layout inside it survives the move.
      if (const auto at = places.find(key); at != places.end()) {
        const SpanEntry& e = spans[at->second];
        o.text->append(bytes(e.begin, e.value.begin));
        if (!node(e.value, *before.find(key), value, inner, *o.text)) return false;
        continue;
      }
      if (how_.faithful && !IsValidUTF8(key)) return false;
      auto name = ToJSON(Value(std::string_view(key)), JSONLayout::Compact);
      if (!name) return false;
      o.text->append(*name);
      o.text->append(keySeparator_);
      if (!render(value, indent, inner, *o.text)) return false;
    }
    assemble(n, spans, entries, block, out);
    return true;
  }

  bool array(const SpanNode& n, const std::vector<SpanEntry>& spans, const List& before,
             const List& after, bool inBlock, SplicedText& out) {
    const bool block = blockText(n) || (spans.empty() && inBlock);
    const bool inner = childBlock(spans, block);
    const std::size_t nb = before.size(), na = after.size();
    std::size_t prefix = 0, suffix = 0;
    // Equal lengths are compared index by index. Otherwise the equal ends are set aside: from 1,
    // 2, 3, 4 to 1, 9, 4, prefix and suffix are 1, the middles hold 2 and 1 items, one pair turns
    // 2 into 9, and 3 is dropped.
    if (nb != na) {
      while (prefix < nb && prefix < na && same(before[prefix], after[prefix])) ++prefix;
      // The bounds leave out the prefix so that no item is counted twice: from 1, 1 to 1 the
      // prefix takes the only item left and the suffix stays 0.
      while (suffix < nb - prefix && suffix < na - prefix &&
             same(before[nb - 1 - suffix], after[na - 1 - suffix]))
        ++suffix;
    }
    const std::size_t middleBefore = nb - prefix - suffix, middleAfter = na - prefix - suffix;
    const std::size_t paired = std::min(middleBefore, middleAfter);
    const std::string indent = entryIndent(n, spans);
    std::vector<OutEntry> entries;
    entries.reserve(na);
    const auto keep = [&](std::size_t from, std::size_t to) -> bool {
      if (same(before[from], after[to])) {
        entries.emplace_back(from);
        return true;
      }
      OutEntry& o = entries.emplace_back(from, text_);
      return node(spans[from].value, before[from], after[to], inner, *o.text);
    };
    for (std::size_t k = 0; k < prefix + paired; ++k)
      if (!keep(k, k)) return false;
    for (std::size_t k = prefix + paired; k < prefix + middleAfter; ++k) {
      OutEntry& o = entries.emplace_back(std::nullopt, text_);
      if (!render(after[k], indent, inner, *o.text)) return false;
    }
    // The suffix is counted from each list's own end, as the indexes no longer agree once the
    // middles differ in length.
    for (std::size_t k = 0; k < suffix; ++k)
      if (!keep(nb - suffix + k, na - suffix + k)) return false;
    assemble(n, spans, entries, block, out);
    return true;
  }

  bool childBlock(const std::vector<SpanEntry>& spans, bool block) const {
    // The last container among the siblings decides, so a new object in an array of one-line
    // objects is written on one line even when the array spans lines.
    for (auto it = spans.rbegin(); it != spans.rend(); ++it)
      if (it->value.shape != SpanNode::Shape::Scalar) return blockText(it->value);
    return block;
  }

  std::string entryIndent(const SpanNode& n, const std::vector<SpanEntry>& spans) const {
    // The last entry's line is the model in a container over lines; an empty or one-line container
    // has none, so one unit is added to its own line's indentation.
    if (!spans.empty() && blockText(n)) return indentOf(spans.back().begin);
    return indentOf(n.begin) + unit_;
  }

  Gaps gaps(const SpanNode& n, const std::vector<SpanEntry>& spans) const {
    Gaps g;
    const std::size_t close = n.end - 1;
    if (spans.empty()) return g;
    g.pre.push_back(bytes(n.begin + 1, spans.front().begin));
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const std::size_t from = spans[i].end();
      const bool last = i + 1 == spans.size();
      const std::size_t to = last ? close : spans[i + 1].begin;
      std::size_t comma = from;
      while (comma < to && isSpace(plain_[comma])) ++comma;
      const bool hasComma = comma < to && plain_[comma] == ',';
      // Without a comma, as after the last entry, the gap starts right behind the entry, so a
      // comment there still lands in its tail.
      const std::size_t after = hasComma ? comma + 1 : from;
      // Only up to the next entry: a text on one line has no line end to find.
      const std::size_t found = plain_.substr(after, to - after).find('\n');
      const bool lineEnds = found != std::string_view::npos;
      std::size_t lineEnd = lineEnds ? after + found : to;
      // The `\r` belongs to the line break and so goes with the next gap, not with the comment
      // before it.
      if (lineEnds && lineEnd > after && plain_[lineEnd - 1] == '\r') --lineEnd;
      std::string_view tail, rest;
      if (lineEnds) {
        tail = bytes(after, lineEnd);
        rest = bytes(lineEnd, to);
      } else {
        rest = bytes(after, to);
      }
      g.tail.push_back(tail);
      if (last) {
        g.closing = rest;
        g.trailingComma = hasComma;
      } else {
        g.pre.push_back(rest);
      }
    }
    g.block = hasLineEnd(g.pre.front());
    return g;
  }

  void assemble(const SpanNode& n, const std::vector<SpanEntry>& spans,
                std::vector<OutEntry>& entries, bool block, SplicedText& out) const {
    out.push_back(text_[n.begin]);
    const char close = text_[n.end - 1];
    // With no entries left the gaps go too, and the container closes up to `[]` or `{}`.
    if (entries.empty()) {
      out.push_back(close);
      return;
    }
    const Gaps g = gaps(n, spans);
    const std::string outer = indentOf(n.begin);
    // A new entry on one line copies the gap before the second original, so odd spacing is carried
    // on; with fewer than two originals the detected spacing is used.
    const std::string newPre =
        block ? lineEnd_ + entryIndent(n, spans)
              : (g.pre.size() > 1 ? std::string(g.pre[1]) : std::string(spaced_ ? " " : ""));
    for (std::size_t k = 0; k < entries.size(); ++k) {
      OutEntry& e = entries[k];
      if (k == 0) {
        if (spans.empty())
          out.append(block ? newPre : std::string());
        else
          out.append(g.pre.front());
      } else {
        const OutEntry& prev = entries[k - 1];
        if (e.verbatim && prev.verbatim && *e.original == *prev.original + 1) {
          // Two entries that stay side by side: the bytes from the one to the other.
          out.append(bytes(spans[*prev.original].end(), spans[*e.original].end()));
          continue;
        }
        // The comma goes before the tail of the previous entry: adding 3 after `2 // b` gives `2,
        // // b` and then 3 on a new line. After the tail it would be part of the comment.
        out.push_back(',');
        if (prev.original) out.append(g.tail[*prev.original]);
        if (e.original && *e.original != 0)
          out.append(g.pre[*e.original]);
        else
          out.append(newPre);
      }
      if (e.verbatim)
        out.append(bytes(spans[*e.original].begin, spans[*e.original].end()));
      else
        out.append(std::move(*e.text));
    }
    const OutEntry& last = entries.back();
    // A comma after the last entry is kept as the text's habit, whichever entry is last now.
    if (g.trailingComma) out.push_back(',');
    if (last.original) out.append(g.tail[*last.original]);
    if (spans.empty())
      out.append(block ? lineEnd_ + outer : std::string());
    else
      out.append(g.closing);
    out.push_back(close);
  }

  PatchSkeleton& skeleton_;
  std::string_view text_;
  std::string_view plain_;
  SkeletonSplice how_;
  std::string lineEnd_ = "\n";
  std::string unit_ = "  ";
  std::string keySeparator_ = ": ";
  bool spaced_ = true;
  // Filled from const methods, hence mutable; it only remembers answers of blockText().
  mutable std::unordered_map<std::size_t, bool> blocks_;
};

}  // namespace

// The result refers to spans of `text`, which must outlive it. Nothing is returned when a value
// cannot be written, or not faithfully when that is asked for.
std::optional<SplicedText> SpliceSkeleton(PatchSkeleton& skeleton, std::string_view text,
                                          std::string_view plain, SkeletonSplice how) {
  SplicedText out(text);
  if (!Splicer(skeleton, text, plain, how).run(out)) return std::nullopt;
  return out;
}

}  // namespace tavlo::detail
