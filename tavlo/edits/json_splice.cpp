#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "tavlo/edits/internal/span_tree.hpp"
#include "tavlo/json_edit.hpp"
#include "tavlo/json_writer.hpp"
#include "value/containers.hpp"

namespace tavlo::detail {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One entry or item of a container as it is written out: an original one (with the new text
// of its value) or a new one.
struct OutEntry {
  std::optional<std::size_t> original;  // its index in the container's span tree
  std::string text;
};

// What lies around the entries of a container, taken apart at the commas and line ends.
struct Gaps {
  std::vector<std::string_view> pre;   // before each entry: the line end, lines, indentation
  std::vector<std::string_view> tail;  // after each entry, on its line, without the comma
  std::string_view closing;            // before the closing bracket
  bool trailingComma = false;          // after the last entry (a text with comments)
  bool block = false;                  // the entries stand on lines of their own
};

class Splicer {
 public:
  Splicer(std::string_view text, std::string_view plain, JSONSpans& spans)
      : text_(text), plain_(plain), spans_(spans) {}

  std::optional<std::string> run(const SpanNode& root, const Value& before, const Value& after) {
    if (SameValueInOrder(before, after)) return std::string(text_);
    detectStyle(root);
    std::string out(text_.substr(0, root.begin));
    if (!node(root, before, after, blockText(root) || hasLineEnd(text_), out)) return std::nullopt;
    out += text_.substr(root.end);
    return out;
  }

 private:
  std::string_view bytes(std::size_t from, std::size_t to) const {
    return text_.substr(from, to - from);
  }
  bool hasLineEnd(std::string_view s) const { return s.find('\n') != std::string_view::npos; }
  bool blockText(const SpanNode& n) const {
    return n.shape != SpanNode::Shape::Scalar &&
           plain_.substr(n.begin, n.end - n.begin).find('\n') != std::string_view::npos;
  }
  // The white space that starts the line `pos` is on.
  std::string indentOf(std::size_t pos) const {
    std::size_t start = plain_.rfind('\n', pos == 0 ? 0 : pos - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    std::size_t end = start;
    while (end < pos && (plain_[end] == ' ' || plain_[end] == '\t')) ++end;
    return std::string(text_.substr(start, end - start));
  }

  // The line end, the indentation unit and the spacing the text uses: the unit from the
  // first line that is indented, the spacing from the first object member of the root or of
  // the root's first item.
  void detectStyle(const SpanNode& root) {
    const std::size_t lf = text_.find('\n');
    if (lf != std::string_view::npos && lf > 0 && text_[lf - 1] == '\r') lineEnd_ = "\r\n";
    for (std::size_t at = plain_.find('\n', root.begin);
         at != std::string_view::npos && at < root.end; at = plain_.find('\n', at + 1)) {
      std::size_t end = at + 1;
      while (end < root.end && (plain_[end] == ' ' || plain_[end] == '\t')) ++end;
      if (end > at + 1 && end < root.end && plain_[end] != '\n' && plain_[end] != '\r') {
        unit_ = std::string(text_.substr(at + 1, end - at - 1));
        break;
      }
    }
    SpanNode object = root;
    std::optional<std::vector<SpanEntry>> entries = spans_.entries(root);
    if (root.shape == SpanNode::Shape::Array && entries && !entries->empty() &&
        entries->front().value.shape == SpanNode::Shape::Object) {
      object = entries->front().value;
      entries = spans_.entries(object);
    }
    if (object.shape != SpanNode::Shape::Object || !entries || entries->empty()) return;
    const SpanEntry& first = entries->front();
    const std::string_view sep = bytes(first.keyEnd, first.value.begin);
    if (sep.find_first_of("\r\n") == std::string_view::npos) {
      keySeparator_ = std::string(sep);
      spaced_ = sep.size() > 1;
    }
  }

  // `v` written where a value starts at indentation `indent`, on lines of its own (`block`)
  // or on one line.
  bool render(const Value& v, const std::string& indent, bool block, std::string& out) const {
    auto json = ToJSON(v, block ? JSONLayout::Indented : JSONLayout::Compact);
    if (!json) return false;
    const std::string& t = *json;
    bool inString = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
      const char c = t[i];
      if (inString) {
        out.push_back(c);
        if (c == '\\') {
          out.push_back(t[++i]);
        } else if (c == '"') {
          inString = false;
        }
        continue;
      }
      if (c == '"') {
        inString = true;
        out.push_back(c);
      } else if (c == '\n') {
        // The writer indents by two spaces a level.
        std::size_t spaces = 0;
        while (i + 1 < t.size() && t[i + 1] == ' ') {
          ++spaces;
          ++i;
        }
        out += lineEnd_;
        out += indent;
        for (std::size_t k = 0; k < spaces / 2; ++k) out += unit_;
      } else if (c == ':') {
        // The indented writer puts a space after it.
        out += keySeparator_;
        if (i + 1 < t.size() && t[i + 1] == ' ') ++i;
      } else if (c == ',' && !block && spaced_) {
        out += ", ";
      } else {
        out.push_back(c);
      }
    }
    return true;
  }

  // Appends the new text of the value `n`, which held `before` and is to hold `after`.
  // `inBlock`: the value stands in a container written one entry a line.
  bool node(const SpanNode& n, const Value& before, const Value& after, bool inBlock,
            std::string& out) {
    if (SameValueInOrder(before, after)) {
      out += bytes(n.begin, n.end);
      return true;
    }
    const bool objects = n.shape == SpanNode::Shape::Object && before.isMap() && after.isMap();
    const bool arrays = n.shape == SpanNode::Shape::Array && before.isList() && after.isList();
    if (objects || arrays) {
      const std::optional<std::vector<SpanEntry>> entries = spans_.entries(n);
      if (!entries) return false;
      if (objects && entries->size() == before.asMap().size())
        return object(n, *entries, before, after, inBlock, out);
      if (arrays && entries->size() == before.asList().size())
        return array(n, *entries, before.asList(), after.asList(), inBlock, out);
    }
    const bool block = n.shape == SpanNode::Shape::Scalar ? inBlock : blockText(n);
    return render(after, indentOf(n.begin), block, out);
  }

  bool object(const SpanNode& n, const std::vector<SpanEntry>& spans, const Value& beforeValue,
              const Value& afterValue, bool inBlock, std::string& out) {
    const Map& before = beforeValue.asMap();
    const Map& after = afterValue.asMap();
    // The entries that come first in `after`, in their order in the text, stay where they
    // are; the rest (new keys, and keys removed and set again) follow at the end.
    std::unordered_map<std::string_view, std::size_t> places;
    places.reserve(before.size());
    for (const auto& [key, value] : before.entries()) places.emplace(key, places.size());
    std::vector<bool> inPlace(before.size(), false);
    std::size_t staying = 0;
    {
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
    for (const auto& [key, value] : before.entries()) {
      if (inPlace[i]) {
        const SpanEntry& e = spans[i];
        OutEntry& o = entries.emplace_back(OutEntry{i, {}});
        o.text = bytes(e.begin, e.value.begin);
        if (!node(e.value, value, *after.find(key), inner, o.text)) return false;
      }
      ++i;
    }
    const std::string indent = entryIndent(n, spans);
    std::size_t k = 0;
    for (const auto& [key, value] : after.entries()) {
      if (k++ < staying) continue;
      OutEntry& o = entries.emplace_back();
      if (const auto at = places.find(key); at != places.end()) {
        // Moved to the end: its key and value keep their text as far as they are unchanged.
        const SpanEntry& e = spans[at->second];
        o.text = bytes(e.begin, e.value.begin);
        if (!node(e.value, *before.find(key), value, inner, o.text)) return false;
        continue;
      }
      auto name = ToJSON(Value(key), JSONLayout::Compact);
      if (!name) return false;
      o.text = *name + keySeparator_;
      if (!render(value, indent, inner, o.text)) return false;
    }
    assemble(n, spans, entries, block, out);
    return true;
  }

  bool array(const SpanNode& n, const std::vector<SpanEntry>& spans, const List& before,
             const List& after, bool inBlock, std::string& out) {
    const bool block = blockText(n) || (spans.empty() && inBlock);
    const bool inner = childBlock(spans, block);
    const std::size_t nb = before.size(), na = after.size();
    // Items equal at both ends stay; those between are paired from the front, and the rest
    // are removed or added there.
    std::size_t prefix = 0, suffix = 0;
    if (nb != na) {
      while (prefix < nb && prefix < na && SameValueInOrder(before[prefix], after[prefix]))
        ++prefix;
      while (suffix < nb - prefix && suffix < na - prefix &&
             SameValueInOrder(before[nb - 1 - suffix], after[na - 1 - suffix]))
        ++suffix;
    }
    const std::size_t middleBefore = nb - prefix - suffix, middleAfter = na - prefix - suffix;
    const std::size_t paired = std::min(middleBefore, middleAfter);
    const std::string indent = entryIndent(n, spans);
    std::vector<OutEntry> entries;
    const auto keep = [&](std::size_t from, std::size_t to) -> bool {
      OutEntry& o = entries.emplace_back(OutEntry{from, {}});
      return node(spans[from].value, before[from], after[to], inner, o.text);
    };
    for (std::size_t k = 0; k < prefix + paired; ++k)
      if (!keep(k, k)) return false;
    for (std::size_t k = prefix + paired; k < prefix + middleAfter; ++k) {
      OutEntry& o = entries.emplace_back();
      if (!render(after[k], indent, inner, o.text)) return false;
    }
    for (std::size_t k = 0; k < suffix; ++k)
      if (!keep(nb - suffix + k, na - suffix + k)) return false;
    assemble(n, spans, entries, block, out);
    return true;
  }

  // How a new container among the entries of `n` is written: as the last container already
  // among them is, else as `n` is.
  bool childBlock(const std::vector<SpanEntry>& spans, bool block) const {
    for (auto it = spans.rbegin(); it != spans.rend(); ++it)
      if (it->value.shape != SpanNode::Shape::Scalar) return blockText(it->value);
    return block;
  }

  // The indentation of the container's entries (for new ones).
  std::string entryIndent(const SpanNode& n, const std::vector<SpanEntry>& spans) const {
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
      const std::size_t after = hasComma ? comma + 1 : from;
      // Only up to the next entry: a text on one line has no line end to find.
      const std::size_t found = plain_.substr(after, to - after).find('\n');
      const bool lineEnds = found != std::string_view::npos;
      std::size_t lineEnd = lineEnds ? after + found : to;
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

  // The container `n` with `entries`, its gaps kept around the original entries.
  void assemble(const SpanNode& n, const std::vector<SpanEntry>& spans,
                const std::vector<OutEntry>& entries, bool block, std::string& out) const {
    out.push_back(text_[n.begin]);
    const char close = text_[n.end - 1];
    if (entries.empty()) {
      out.push_back(close);
      return;
    }
    const Gaps g = gaps(n, spans);
    const std::string outer = indentOf(n.begin);
    const std::string newPre =
        block ? lineEnd_ + entryIndent(n, spans)
              : (g.pre.size() > 1 ? std::string(g.pre[1]) : std::string(spaced_ ? " " : ""));
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const OutEntry& e = entries[k];
      if (k == 0) {
        out += spans.empty() ? (block ? newPre : std::string()) : std::string(g.pre.front());
      } else {
        out.push_back(',');
        const OutEntry& prev = entries[k - 1];
        if (prev.original) out += g.tail[*prev.original];
        if (e.original && *e.original != 0)
          out += g.pre[*e.original];
        else
          out += newPre;
      }
      out += e.text;
    }
    const OutEntry& last = entries.back();
    if (g.trailingComma) out.push_back(',');
    if (last.original) out += g.tail[*last.original];
    if (spans.empty())
      out += block ? lineEnd_ + outer : std::string();
    else
      out += g.closing;
    out.push_back(close);
  }

  std::string_view text_;   // the bytes written out
  std::string_view plain_;  // the same with comments blanked, for finding commas and lines
  JSONSpans& spans_;
  std::string lineEnd_ = "\n";
  std::string unit_ = "  ";
  std::string keySeparator_ = ": ";
  bool spaced_ = true;
};

}  // namespace

}  // namespace tavlo::detail

namespace tavlo {

std::optional<std::string> SpliceJSONText(const PaddedText& strict, std::string_view text,
                                          std::string_view plain, const Value& before,
                                          const Value& after) {
  using detail::JSONSpans, detail::SpanNode, detail::Splicer;
  JSONSpans spans(strict);
  const std::optional<SpanNode> root = spans.root();
  if (!root) return std::nullopt;
  return Splicer(text, plain, spans).run(*root, before, after);
}

}  // namespace tavlo
