// The YAML splice: the positioned nodes of a document are its span tree. The value as read
// and the edited value are compared node by node; where they differ, a small edit of the
// text is noted (a scalar replaced, an entry or item added or removed, a node written anew),
// and the edits are applied to the document's bytes at the end. The edited document is read
// again and must give the edited value.
#include "tavlo/edits/internal/yaml_splice.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "tavlo/edits/internal/yaml_lines.hpp"
#include "tavlo/edits/internal/yaml_render.hpp"
#include "tavlo/formats/internal/yaml_resolve.hpp"
#include "tavlo/yaml_reader.hpp"
#include "value/containers.hpp"

namespace tavlo::detail {

namespace {

constexpr std::string_view kMergeKey = "<<";

struct Edit {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string text;
};

// Where a node stands in its parent: what is written before it there.
struct Place {
  enum class Where : std::uint8_t { Root, MapValue, Item, Flow };
  Where where = Where::Root;
  std::size_t after = 0;   // MapValue: just past the `:`; Item: just past the `-`
  std::size_t column = 0;  // MapValue: the key's column; Item: the `-`'s column
};

// One entry of a mapping as the text holds it.
// Where an entry or an item lies: from its key, its `-` (block) or its first byte (flow) to
// its end.
struct Extent {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct Member {
  std::string key;
  std::uint32_t keyNode = 0;
  std::uint32_t valueNode = 0;
  bool merge = false;  // `<<: ...`
};

class DocumentSplicer : private YAMLLines {
 public:
  DocumentSplicer(std::string_view text, const YAMLDocument& doc, const YAMLLayout& layout)
      : YAMLLines(text, doc.span.end),
        text_(text),
        doc_(doc),
        layout_(layout),
        shared_(doc.nodes.size(), false) {
    for (const YAMLNode& n : doc.nodes)
      if (n.kind == YAMLNodeKind::Alias && n.target < shared_.size()) shared_[n.target] = true;
  }

  // Notes the edits that turn the document's `before` into `after`; false with `problem`.
  bool run(const Value& before, const Value& after) {
    if (doc_.root == kNoYAMLNode || (emptyScalar(node(doc_.root)) && before.isNull()))
      return fill(after);
    return diff(doc_.root, before, after, Place{});
  }

  // The document's bytes with the edits applied.
  std::optional<std::string> apply() {
    std::stable_sort(edits_.begin(), edits_.end(), [](const Edit& a, const Edit& b) {
      return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
    });
    std::string out;
    std::size_t at = doc_.span.begin;
    for (const Edit& e : edits_) {
      if (e.begin < at || e.end > doc_.span.end) return std::nullopt;
      out += text_.substr(at, e.begin - at);
      out += e.text;
      at = e.end;
    }
    out += text_.substr(at, doc_.span.end - at);
    // A deletion that reached the end of a text without a final line break keeps it so.
    const std::string_view piece = text_.substr(doc_.span.begin, doc_.span.size());
    if (!piece.empty() && piece.back() != '\n' && !out.empty() && out.back() == '\n') {
      out.pop_back();
      if (!out.empty() && out.back() == '\r') out.pop_back();
    }
    return out;
  }

  std::string problem;
  bool shared = false;

 private:
  // A document that holds nothing (comments at most, or `---` alone) gets its value after
  // the `---` line, or after what it holds.
  bool fill(const Value& after) {
    if (after.isNull()) return true;
    std::size_t at = doc_.explicitStart ? lineStop(doc_.startMarker.end) : doc_.span.end;
    if (doc_.explicitEnd && !doc_.explicitStart) {
      // Before the `...` line.
      const std::size_t dots = text_.rfind("...", doc_.span.end);
      if (dots == std::string_view::npos || dots < doc_.span.begin)
        return fail("no place for the value");
      at = lineStart(dots);
    }
    std::string out;
    if (at > doc_.span.begin && text_[at - 1] != '\n') out += layout_.lineEnd;
    if (IsYAMLBlock(after))
      RenderYAMLBlock(after, 0, layout_, YAMLQuoting{keys_, YAMLStyle::Plain}, out);
    else
      RenderYAMLInline(after, layout_, YAMLQuoting{keys_, YAMLStyle::Plain}, false, out);
    // (apply() takes it off again at the end of a text that has no final line break.)
    out += layout_.lineEnd;
    edit(at, at, std::move(out));
    return true;
  }

  const YAMLNode& node(std::uint32_t i) const { return doc_.nodes[i]; }
  std::uint32_t child(const YAMLNode& n, std::uint32_t k) const {
    return doc_.children[n.first + k];
  }

  bool fail(std::string why) {
    if (problem.empty()) problem = std::move(why);
    return false;
  }

  std::string where() const { return path_.empty() ? "the document" : "`" + path_ + "`"; }

  // Every edit at or inside node `i` passes here: a node that an alias refers to, or one
  // inside it, cannot change without changing what the alias stands for.
  bool guard(std::uint32_t i) {
    for (std::uint32_t at = i; at != kNoYAMLNode; at = node(at).parent) {
      if (shared_[at]) {
        shared = true;
        return fail("cannot change " + where() + ": it is inside the node anchored &" +
                    node(at).anchor + ", which the alias *" + node(at).anchor +
                    " also stands for; edit the alias's own path instead");
      }
    }
    return true;
  }

  void edit(std::size_t begin, std::size_t end, std::string text) {
    edits_.push_back(Edit{begin, end, std::move(text)});
  }

  // Where an entry ends: past its value, or past the `:` of a key whose value is nothing.
  std::size_t endOf(std::uint32_t keyNode, std::uint32_t valueNode) const {
    const YAMLNode& key = node(keyNode);
    if (emptyScalar(node(valueNode))) return colonAfter(key).value_or(key.span.end - 1) + 1;
    return std::max(key.span.end, nodeEnd(valueNode));
  }
  std::size_t endOf(const Member& m) const { return endOf(m.keyNode, m.valueNode); }
  // Where node `i` ends in the text: a block collection ends with its last entry or item.
  std::size_t nodeEnd(std::uint32_t i) const {
    const YAMLNode& n = node(i);
    if (n.style != YAMLStyle::Block || n.size == 0) return n.span.end;
    if (n.kind == YAMLNodeKind::Mapping)
      return std::max(n.span.end, endOf(child(n, 2 * n.size - 2), child(n, 2 * n.size - 1)));
    if (n.kind == YAMLNodeKind::Sequence)
      return std::max(n.span.end, nodeEnd(child(n, n.size - 1)));
    return n.span.end;
  }
  std::size_t nodeEnd(const YAMLNode& n) const { return nodeEnd(indexOf(n)); }

  // How new strings and keys of a container are quoted: as its first string value and its
  // first key are.
  YAMLQuoting quotingOf(const YAMLNode& n, const Map* map, const List* list) const {
    YAMLQuoting q;
    bool key = false, string = false;
    const auto string_ = [&](const YAMLNode& v, const Value* value) {
      if (string || v.kind != YAMLNodeKind::Scalar || !value || !value->isString()) return;
      if (v.style == YAMLStyle::Plain || v.style == YAMLStyle::SingleQuoted ||
          v.style == YAMLStyle::DoubleQuoted) {
        q.strings = v.style;
        string = true;
      }
    };
    if (n.kind == YAMLNodeKind::Mapping) {
      for (std::uint32_t k = 0; k < n.size; ++k) {
        const YAMLNode& kn = node(child(n, 2 * k));
        if (!key && kn.kind == YAMLNodeKind::Scalar && kn.style != YAMLStyle::Literal &&
            kn.style != YAMLStyle::Folded) {
          q.keys = kn.style;
          key = true;
        }
        const Value* value = map ? map->find(kn.text) : nullptr;
        string_(node(child(n, 2 * k + 1)), value);
      }
    } else if (n.kind == YAMLNodeKind::Sequence && list) {
      for (std::uint32_t k = 0; k < n.size && k < list->size(); ++k)
        string_(node(child(n, k)), &(*list)[k]);
    }
    if (!key) q.keys = keys_;
    return q;
  }

  bool diff(std::uint32_t i, const Value& before, const Value& after, const Place& place) {
    if (SameValueInOrder(before, after)) return true;
    const YAMLNode& n = node(i);
    if (n.kind == YAMLNodeKind::Mapping && before.isMap() && after.isMap() &&
        !after.asMap().empty())
      return mapping(i, before, after);
    if (n.kind == YAMLNodeKind::Sequence && before.isList() && after.isList() &&
        !after.asList().empty())
      return sequence(i, before.asList(), after.asList());
    // An alias that changes becomes the value of its own: the anchored node stays as it is.
    return replace(i, after, place, quotingFor(i, before));
  }

  YAMLQuoting quotingFor(std::uint32_t i, const Value& before) const {
    const YAMLNode& n = node(i);
    YAMLQuoting q;
    q.keys = keys_;
    if (n.kind == YAMLNodeKind::Scalar && before.isString() &&
        (n.style == YAMLStyle::SingleQuoted || n.style == YAMLStyle::DoubleQuoted))
      q.strings = n.style;
    return q;
  }

  // The lines of a literal block scalar start at this column.
  std::optional<std::size_t> literalColumn(const YAMLNode& n) const {
    if (n.kind != YAMLNodeKind::Scalar || n.style != YAMLStyle::Literal) return std::nullopt;
    std::size_t at = lineStop(n.span.begin);
    while (at < n.span.end) {
      std::size_t c = at;
      while (c < n.span.end && text_[c] == ' ') ++c;
      if (c < n.span.end && text_[c] != '\n' && text_[c] != '\r') return c - at;
      at = lineStop(at);
    }
    return std::nullopt;
  }

  // `v` written where a node starting at `column` stood (its first line continuing the text
  // before it).
  std::string render(const Value& v, std::size_t column, const YAMLNode& old,
                     const YAMLQuoting& quoting, bool flow) const {
    std::string out;
    if (flow) {
      RenderYAMLInline(v, layout_, quoting, true, out);
    } else if (IsYAMLBlock(v)) {
      // A literal block scalar on the last line would take in what follows the old node there.
      const std::size_t end = nodeEnd(old);
      YAMLLayout layout = layout_;
      layout.literals = layout.literals && onlyWhiteSpace(end, lineStop(end));
      RenderYAMLBlock(v, column, layout, quoting, out);
    } else if (const auto lines = literalColumn(old);
               !(v.isString() && lines && RenderYAMLLiteral(v.asString(), *lines, layout_, out))) {
      RenderYAMLInline(v, layout_, quoting, false, out);
    }
    return out;
  }

  // Node `i` written anew as `after`.
  bool replace(std::uint32_t i, const Value& after, const Place& place, const YAMLQuoting& q) {
    if (!guard(i)) return false;
    const YAMLNode& n = node(i);
    const std::size_t from = n.propertiesBegin;
    std::size_t to = nodeEnd(i);
    if (place.where == Place::Where::Flow) {
      edit(from, to, render(after, 0, n, q, true));
      return true;
    }
    if (place.where == Place::Where::Root) {
      if (n.span.size() == 0) return fail("the document is empty");
      if (IsYAMLBlock(after) && !startsLine(from))
        return fail("the document's value does not start a line");
      edit(from, to, render(after, column(from), n, q, false));
      return true;
    }
    const bool empty = emptyScalar(n);
    // A value written as nothing has its empty span where the reader saw it end, which need
    // not be past the `:`.
    if (empty) to = place.after;
    const bool blockNode = n.style == YAMLStyle::Block && n.kind != YAMLNodeKind::Scalar;
    // A flow collection (or an alias of one) is written anew in flow style.
    const YAMLNode& shown = doc_.resolved(n);
    if (shown.kind != YAMLNodeKind::Scalar && shown.style == YAMLStyle::Flow) {
      std::string flowText;
      RenderYAMLInline(after, layout_, q, false, flowText);
      edit(from, to, std::move(flowText));
      return true;
    }
    const bool block = IsYAMLBlock(after);
    const bool below = !empty && hasBreak(place.after, from);  // the node starts a line of its own
    const bool commentBefore =
        below && text_.substr(place.after, from - place.after).find('#') != std::string_view::npos;
    const std::size_t inner = place.where == Place::Where::Item ? place.column + 2
                              : after.isList() && layout_.indentlessLists
                                  ? place.column
                                  : place.column + layout_.unit;
    if (below && (block || commentBefore) &&
        (column(from) > place.column ||
         (block && after.isList() && place.where == Place::Where::MapValue))) {
      // The value keeps the line it starts on (and a comment on the line before it).
      edit(from, to, render(after, column(from), n, q, false));
      return true;
    }
    if (block) {
      if (place.where == Place::Where::Item) {
        edit(place.after, to, " " + render(after, inner, n, q, false));
      } else {
        edit(place.after, to,
             layout_.lineEnd + std::string(inner, ' ') + render(after, inner, n, q, false));
      }
      return true;
    }
    const std::size_t column = literalColumn(n) ? 0 : inner;
    if (empty) {
      edit(place.after, place.after, " " + render(after, column, n, q, false));
    } else if (blockNode || below) {
      // The comment on the last line of a block collection was its last entry's.
      std::size_t end = to;
      if (blockNode) {
        end = lineStop(to);
        while (end > to && (text_[end - 1] == '\n' || text_[end - 1] == '\r')) --end;
      }
      // A comment after the key stays after the value that now stands there.
      std::string_view comment;
      if (commentBefore) {
        std::size_t eol = lineStop(place.after);
        while (eol > place.after && (text_[eol - 1] == '\n' || text_[eol - 1] == '\r')) --eol;
        comment = text_.substr(place.after, eol - place.after);
      }
      edit(place.after, end, " " + render(after, column, n, q, false) + std::string(comment));
    } else {
      edit(from, to, render(after, column, n, q, false));
    }
    return true;
  }

  // --- Mappings -------------------------------------------------------------------------

  bool members(const YAMLNode& n, std::vector<Member>& out) {
    for (std::uint32_t k = 0; k < n.size; ++k) {
      const std::uint32_t keyNode = child(n, 2 * k);
      const YAMLNode& key = node(keyNode);
      if (key.kind != YAMLNodeKind::Scalar) return fail(where() + " has a key that is no scalar");
      Member& m = out.emplace_back();
      m.keyNode = keyNode;
      m.valueNode = child(n, 2 * k + 1);
      m.merge = key.style == YAMLStyle::Plain && key.tag.empty() && key.text == kMergeKey;
      m.key = YAMLKeyFromScalar(key.text, key.style, key.tag);
    }
    return true;
  }

  Place placeOf(const YAMLNode& n, const Member& m) const {
    Place p;
    if (n.style == YAMLStyle::Flow) {
      p.where = Place::Where::Flow;
      return p;
    }
    p.where = Place::Where::MapValue;
    const YAMLNode& key = node(m.keyNode);
    p.after = colonAfter(key).value_or(key.span.end - 1) + 1;
    p.column = column(key.propertiesBegin);
    return p;
  }

  bool mapping(std::uint32_t i, const Value& beforeValue, const Value& afterValue) {
    const YAMLNode& n = node(i);
    const Map& before = beforeValue.asMap();
    const Map& after = afterValue.asMap();
    std::vector<Member> all;
    if (!members(n, all)) return false;
    std::vector<const Member*> own;
    std::unordered_map<std::string_view, std::size_t> places;
    for (const Member& m : all) {
      if (m.merge) continue;
      places.emplace(m.key, own.size());
      own.push_back(&m);
    }
    const bool merges = own.size() != all.size();
    if (!merges && own.size() != before.size())
      return fail(where() + " does not hold the entries its text holds");
    const auto fromMerge = [&](std::string_view key) {
      return !places.contains(key) && before.find(key) != nullptr;
    };
    // The entries that come first in `after`, in their order in the text, stay where they
    // are; the rest (new keys, and keys removed and set again) follow at the end.
    std::vector<bool> staying(own.size(), false);
    std::size_t kept = 0;
    {
      std::optional<std::size_t> last;
      for (const auto& [key, value] : after.entries()) {
        const auto at = places.find(key);
        if (at == places.end()) {
          if (fromMerge(key) && SameValueInOrder(*before.find(key), value)) {
            ++kept;
            continue;
          }
          break;
        }
        if (last && at->second < *last) break;
        staying[at->second] = true;
        last = at->second;
        ++kept;
      }
    }
    for (const auto& [key, value] : before.entries())
      if (fromMerge(key) && !after.contains(key))
        return fail("cannot remove `" + key.str() + "` from " + where() +
                    ": it comes from a merge key (<<)");

    const std::size_t depth = path_.size();
    const auto enter = [&](std::string_view key) {
      if (!path_.empty()) path_ += '.';
      path_ += key;
    };
    const YAMLQuoting quoting = quotingOf(n, &before, nullptr);
    std::vector<bool> removed(all.size(), false);
    for (std::size_t k = 0; k < own.size(); ++k) {
      const Member& m = *own[k];
      if (!staying[k]) {
        removed[std::size_t(&m - all.data())] = true;
        continue;
      }
      enter(m.key);
      const Value& was = *before.find(m.key);
      const Value& now = *after.find(m.key);
      bool ok = true;
      if (!SameValueInOrder(was, now)) {
        const std::optional<std::size_t> twin = moved(own, before, now, k);
        ok = twin ? copyValue(m.valueNode, own[*twin]->valueNode, placeOf(n, m))
                  : diff(m.valueNode, was, now, placeOf(n, m));
      }
      path_.resize(depth);
      if (!ok) return false;
    }
    if (std::find(removed.begin(), removed.end(), true) != removed.end()) {
      if (!guard(i)) return false;
      std::vector<Extent> extents;
      for (const Member& m : all) extents.push_back({node(m.keyNode).propertiesBegin, endOf(m)});
      if (!removeRuns(n, extents, removed)) return false;
    }
    const bool anyLeft = std::find(removed.begin(), removed.end(), false) != removed.end();
    std::size_t k = 0;
    std::vector<std::string> added;
    for (const auto& [key, value] : after.entries()) {
      if (k++ < kept) continue;
      const auto at = places.find(key);
      if (at == places.end() && fromMerge(key) && SameValueInOrder(*before.find(key), value))
        continue;
      enter(key);
      std::string entry;
      if (at != places.end() && SameValueInOrder(*before.find(key), value)) {
        // Moved to the end with its value as it was: its own text moves.
        const Member& m = *own[at->second];
        const YAMLNode& keyNode = node(m.keyNode);
        entry =
            std::string(text_.substr(keyNode.propertiesBegin, endOf(m) - keyNode.propertiesBegin));
      } else {
        entry = newMember(n, key, value, quoting);
      }
      path_.resize(depth);
      if (!guard(i)) return false;
      added.push_back(std::move(entry));
    }
    if (!added.empty()) return appendEntries(n, all, added, true, anyLeft);
    return true;
  }

  // An entry `key: value` for the mapping `n`, at its keys' column.
  std::string newMember(const YAMLNode& n, std::string_view key, const Value& value,
                        const YAMLQuoting& q) const {
    const bool flow = n.style == YAMLStyle::Flow;
    std::string out;
    RenderYAMLKey(key, q, flow, out);
    out.push_back(':');
    const std::size_t keys = column(n.span.begin);
    if (flow || !IsYAMLBlock(value)) {
      out.push_back(' ');
      if (flow)
        RenderYAMLInline(value, layout_, q, true, out);
      else
        RenderYAMLScalar(value, keys + layout_.unit, layout_, q, out);
      return out;
    }
    const std::size_t inner =
        value.isList() && layout_.indentlessLists ? keys : keys + layout_.unit;
    out += layout_.lineEnd;
    out.append(inner, ' ');
    RenderYAMLBlock(value, inner, layout_, q, out);
    return out;
  }

  // A sibling whose value as read is the new value of entry `k` (a swap): its text moves.
  std::optional<std::size_t> moved(const std::vector<const Member*>& own, const Map& before,
                                   const Value& now, std::size_t k) const {
    const YAMLNode& here = node(own[k]->valueNode);
    for (std::size_t j = 0; j < own.size(); ++j) {
      if (j == k || !SameValueInOrder(*before.find(own[j]->key), now)) continue;
      if (sameShape(here, node(own[j]->valueNode), false)) return j;
    }
    return std::nullopt;
  }

  // Whether the text of `from`, a sibling of `to`, can stand where `to` stands: a block
  // collection only where one can start at its column (after `- `, or on a line of its own),
  // anything else anywhere (its further lines are indented past the siblings' column).
  bool sameShape(const YAMLNode& to, const YAMLNode& from, bool item) const {
    if (shared_[indexOf(from)] || to.span.size() == 0 || from.span.size() == 0) return false;
    const bool fromBlock = from.kind != YAMLNodeKind::Scalar && from.style == YAMLStyle::Block;
    if (endsWithBlockScalar(from)) {
      // A block scalar's last line would take in what follows `to` on its line.
      const std::size_t end = nodeEnd(to), stop = lineStop(end);
      return onlyWhiteSpace(end, stop);
    }
    if (!fromBlock) return true;
    if (column(to.propertiesBegin) != column(from.propertiesBegin)) return false;
    return item || startsLine(to.propertiesBegin);
  }
  // Whether the text of `n` ends with the last line of a block scalar (`|`, `>`).
  bool endsWithBlockScalar(const YAMLNode& n) const {
    const YAMLNode* at = &n;
    while (at->kind != YAMLNodeKind::Scalar && at->style == YAMLStyle::Block && at->size > 0)
      at = &node(at->kind == YAMLNodeKind::Mapping ? child(*at, 2 * at->size - 1)
                                                   : child(*at, at->size - 1));
    return at->style == YAMLStyle::Literal || at->style == YAMLStyle::Folded;
  }
  std::uint32_t indexOf(const YAMLNode& n) const {
    return static_cast<std::uint32_t>(&n - doc_.nodes.data());
  }

  bool copyValue(std::uint32_t to, std::uint32_t from, const Place& place) {
    if (!guard(to)) return false;
    const YAMLNode& t = node(to);
    const YAMLNode& f = node(from);
    std::string moved(text_.substr(f.propertiesBegin, nodeEnd(from) - f.propertiesBegin));
    const bool toBlock = t.kind != YAMLNodeKind::Scalar && t.style == YAMLStyle::Block;
    const bool fromBlock = f.kind != YAMLNodeKind::Scalar && f.style == YAMLStyle::Block;
    if (toBlock && !fromBlock && place.where != Place::Where::Flow &&
        hasBreak(place.after, t.propertiesBegin)) {
      // A value on the line of its key, where a block collection stood below it.
      edit(place.after, nodeEnd(to), " " + moved);
      return true;
    }
    edit(t.propertiesBegin, nodeEnd(to), std::move(moved));
    return true;
  }

  // Removes the entries or items of `n` marked in `removed` (`extents` says where each one
  // lies), a run of them at a time: in flow style each run with the separator after it (before
  // it at the end); in block style with their lines. A run that starts on the line of what
  // comes before it (`- key: value`) gives way to the entry after it.
  bool removeRuns(const YAMLNode& n, const std::vector<Extent>& extents,
                  const std::vector<bool>& removed) {
    const std::size_t count = extents.size();
    for (std::size_t i = 0; i < count;) {
      if (!removed[i]) {
        ++i;
        continue;
      }
      std::size_t k = i;
      while (k + 1 < count && removed[k + 1]) ++k;
      const std::size_t begin = extents[i].begin, end = extents[k].end;
      if (n.style == YAMLStyle::Flow) {
        if (k + 1 < count) {
          edit(begin, extents[k + 1].begin, {});
        } else if (i > 0) {
          // One entry a line: the comma before the run goes, and the run's own lines (the
          // comment on the line before stays with its entry).
          const std::size_t before = extents[i - 1].end;
          const std::size_t comma = text_.find(',', before);
          const std::size_t stop = lineStop(end);
          std::size_t eol = stop;
          while (eol > end && (text_[eol - 1] == '\n' || text_[eol - 1] == '\r')) --eol;
          const std::string_view rest = text_.substr(end, eol - end);
          const std::size_t restAt = rest.find_first_not_of(" \t");
          const bool restFree = restAt == std::string_view::npos || rest[restAt] == '#';
          if (hasBreak(before, begin) && startsLine(begin) && comma < lineStart(begin) &&
              restFree) {
            edit(comma, comma + 1, {});
            edit(lineStart(begin), stop, {});
          } else {
            edit(before, end, {});
          }
        } else {
          edit(begin, end, {});
        }
      } else if (startsLine(begin)) {
        edit(lineStart(begin), lineStop(end), {});
      } else if (k + 1 < count && lineStop(end) <= extents[k + 1].begin &&
                 onlyWhiteSpace(lineStop(end), extents[k + 1].begin)) {
        edit(begin, extents[k + 1].begin, {});
      } else {
        // What follows starts on a line of its own (after `-` alone, which YAML allows).
        std::size_t stop = lineStop(end);
        while (stop > end && (text_[stop - 1] == '\n' || text_[stop - 1] == '\r')) --stop;
        edit(begin, stop, {});
      }
      i = k + 1;
    }
    return true;
  }

  // What separates the entries of a flow collection, taken from between the first two (which
  // end at `end` and start at `begin`): without the comment that may stand there.
  std::string flowSeparator(std::size_t end, std::size_t begin) const {
    const std::string_view between = text_.substr(end, begin - end);
    if (between.find('#') == std::string_view::npos) return std::string(between);
    if (!hasBreak(end, begin) || !startsLine(begin)) return ", ";
    return "," + layout_.lineEnd + std::string(column(begin), ' ');
  }

  // New entries (`entries`, their texts) after the last one of the container `n`.
  bool appendEntries(const YAMLNode& n, const std::vector<Member>& all,
                     const std::vector<std::string>& entries, bool mappingEntries, bool anyLeft) {
    std::size_t end = n.span.begin;
    std::size_t lastBegin = n.span.begin;
    std::size_t count = 0;
    if (mappingEntries) {
      count = all.size();
      if (count > 0) {
        end = endOf(all.back());
        lastBegin = node(all.back().keyNode).propertiesBegin;
      }
    } else {
      count = n.size;
      if (count > 0) {
        const YAMLNode& lastItem = node(child(n, n.size - 1));
        end = nodeEnd(lastItem);
        lastBegin = lastItem.propertiesBegin;
      }
    }
    if (n.style == YAMLStyle::Flow) {
      std::string sep = ", ";
      if (count >= 2) {
        const std::size_t e0 = mappingEntries ? endOf(all[0]) : nodeEnd(child(n, 0));
        const std::size_t b1 = mappingEntries ? node(all[1].keyNode).propertiesBegin
                                              : node(child(n, 1)).propertiesBegin;
        sep = flowSeparator(e0, b1);
      }
      std::string out;
      for (std::size_t k = 0; k < entries.size(); ++k) {
        if (k > 0 || (count > 0 && anyLeft)) out += sep;
        out += entries[k];
      }
      const std::size_t pos = count > 0 ? end : n.span.begin + 1;
      edit(pos, pos, out);
      return true;
    }
    const std::size_t stop = lineStop(end);
    std::size_t indent = column(lastBegin);
    if (!mappingEntries) {
      const std::optional<std::size_t> dash = dashBefore(node(child(n, n.size - 1)));
      if (!dash) return fail("cannot find the `-` of the last item of " + where());
      indent = column(*dash);
    }
    std::string out;
    const bool broken = endsWithBreak(stop);
    for (const std::string& e : entries) {
      if (!broken) out += layout_.lineEnd;
      out.append(indent, ' ');
      out += mappingEntries ? e : "- " + e;
      if (broken) out += layout_.lineEnd;
    }
    // Without a final line break, each new line starts with one and the text still ends
    // without.
    edit(stop, stop, out);
    return true;
  }

  // --- Sequences ------------------------------------------------------------------------

  bool sequence(std::uint32_t i, const List& before, const List& after) {
    const YAMLNode& n = node(i);
    if (n.size != before.size()) return fail(where() + " does not hold the items its text holds");
    const bool flow = n.style == YAMLStyle::Flow;
    const std::size_t nb = before.size(), na = after.size();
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
    const YAMLQuoting quoting = quotingOf(n, nullptr, &before);
    const std::size_t depth = path_.size();
    const auto enter = [&](std::size_t k) { path_ += "[" + std::to_string(k) + "]"; };
    for (std::size_t k = prefix; k < prefix + paired; ++k) {
      if (SameValueInOrder(before[k], after[k])) continue;
      enter(k);
      const std::uint32_t item = child(n, std::uint32_t(k));
      std::optional<std::size_t> twin;
      for (std::size_t j = prefix; j < prefix + middleBefore && !twin; ++j)
        if (j != k && SameValueInOrder(before[j], after[k]) &&
            sameShape(node(item), node(child(n, std::uint32_t(j))), true))
          twin = j;
      const bool ok =
          twin ? copyValue(item, child(n, std::uint32_t(*twin)), itemPlace(n, node(item)))
               : diff(item, before[k], after[k], itemPlace(n, node(item)));
      path_.resize(depth);
      if (!ok) return false;
    }
    // Items removed from the middle.
    if (middleBefore > paired) {
      if (!guard(i)) return false;
      std::vector<Extent> extents;
      std::vector<bool> removed(nb, false);
      for (std::size_t k = 0; k < nb; ++k) {
        const YAMLNode& item = node(child(n, std::uint32_t(k)));
        std::size_t begin = item.propertiesBegin;
        if (!flow) {
          const std::optional<std::size_t> dash = dashBefore(item);
          if (!dash) return fail("cannot find the `-` of an item of " + where());
          begin = *dash;
        }
        extents.push_back({begin, std::max(nodeEnd(item), begin + 1)});
        removed[k] = k >= prefix + paired && k < prefix + middleBefore;
      }
      if (!removeRuns(n, extents, removed)) return false;
    }
    const bool anyLeft = nb > middleBefore - paired;
    // Items added in the middle: after the item before them, or before the first one.
    if (middleAfter > paired) {
      if (!guard(i)) return false;
      std::vector<std::string> texts;
      for (std::size_t k = prefix + paired; k < prefix + middleAfter; ++k) {
        std::string t;
        if (flow) {
          RenderYAMLInline(after[k], layout_, quoting, true, t);
        } else {
          const std::size_t dashColumn =
              n.size > 0 ? column(dashBefore(node(child(n, 0))).value_or(n.span.begin))
                         : column(n.span.begin);
          if (IsYAMLBlock(after[k]))
            RenderYAMLBlock(after[k], dashColumn + 2, layout_, quoting, t);
          else
            RenderYAMLScalar(after[k], dashColumn + 2, layout_, quoting, t);
        }
        texts.push_back(std::move(t));
      }
      const std::size_t at = prefix + paired;  // the index in `before` they go before
      if (at >= nb) return appendEntries(n, {}, texts, false, anyLeft);
      return insertItems(n, at, texts);
    }
    return true;
  }

  Place itemPlace(const YAMLNode& seq, const YAMLNode& item) const {
    Place p;
    if (seq.style == YAMLStyle::Flow) {
      p.where = Place::Where::Flow;
      return p;
    }
    p.where = Place::Where::Item;
    const std::size_t dash = dashBefore(item).value_or(item.propertiesBegin);
    p.after = dash + 1;
    p.column = column(dash);
    return p;
  }

  // New items before item `at` of `n` (at < n.size): after the item before it, so that
  // comments above item `at` stay with it.
  bool insertItems(const YAMLNode& n, std::size_t at, const std::vector<std::string>& texts) {
    const YAMLNode& item = node(child(n, std::uint32_t(at)));
    if (n.style == YAMLStyle::Flow) {
      std::string sep = ", ";
      if (n.size >= 2) {
        const std::size_t e0 = nodeEnd(child(n, 0));
        const std::size_t b1 = node(child(n, 1)).propertiesBegin;
        sep = flowSeparator(e0, b1);
      }
      std::string out;
      for (const std::string& t : texts) out += t + sep;
      edit(item.propertiesBegin, item.propertiesBegin, out);
      return true;
    }
    const std::optional<std::size_t> dash = dashBefore(item);
    if (!dash) return fail("cannot find the `-` of " + where());
    if (at == 0 && !startsLine(*dash)) {
      // The first item shares the line of what comes before it (`- - a`): the new ones take
      // its place there, and it moves to a line of its own.
      std::string out;
      for (const std::string& t : texts)
        out += "- " + t + layout_.lineEnd + std::string(column(*dash), ' ');
      edit(*dash, *dash, out);
      return true;
    }
    std::size_t pos = lineStart(*dash);
    if (at > 0) pos = lineStop(nodeEnd(child(n, std::uint32_t(at - 1))));
    std::string out;
    for (const std::string& t : texts)
      out += std::string(column(*dash), ' ') + "- " + t + layout_.lineEnd;
    edit(pos, pos, out);
    return true;
  }

  std::string_view text_;
  const YAMLDocument& doc_;
  const YAMLLayout& layout_;
  std::vector<bool> shared_;
  std::vector<Edit> edits_;
  std::string path_;

 public:
  YAMLStyle keys_ = YAMLStyle::Plain;
};

}  // namespace

YAMLSpliceResult SpliceYAMLText(std::string_view text, const YAMLNodesResult& nodes,
                                std::span<const Value> before, std::span<const Value> after,
                                bool forceFloat) {
  YAMLSpliceResult result;
  // A text of comments and blank lines at most holds one document, null.
  if (nodes.documents.empty() && before.size() == 1 && after.size() == 1 && before[0].isNull()) {
    YAMLNodesResult one;
    YAMLDocument& d = one.documents.emplace_back();
    d.span = {0, text.size()};
    d.startMarker = {0, 0};
    return SpliceYAMLText(text, one, before, after, forceFloat);
  }
  if (before.size() != nodes.documents.size() || after.size() != before.size()) {
    result.problem = "the documents of the text do not match its values";
    return result;
  }
  const YAMLLayout layout = YAMLLayoutOf(text, nodes);
  YAMLStyle keys = YAMLStyle::Plain;
  for (const YAMLDocument& d : nodes.documents) {
    if (d.root != kNoYAMLNode && d.nodes[d.root].kind == YAMLNodeKind::Mapping &&
        d.nodes[d.root].size > 0) {
      keys = d.key(d.nodes[d.root], 0).style;
      break;
    }
  }
  std::size_t at = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const YAMLDocument& doc = nodes.documents[i];
    result.text += text.substr(at, doc.span.begin - at);
    at = doc.span.end;
    const std::string_view piece = text.substr(doc.span.begin, doc.span.size());
    if (SameValueInOrder(before[i], after[i])) {
      result.text += piece;
      continue;
    }
    DocumentSplicer splicer(text, doc, layout);
    splicer.keys_ = keys == YAMLStyle::SingleQuoted || keys == YAMLStyle::DoubleQuoted
                        ? keys
                        : YAMLStyle::Plain;
    std::optional<std::string> edited;
    if (splicer.run(before[i], after[i])) edited = splicer.apply();
    if (!edited) {
      result.problem = splicer.problem.empty() ? "the edits overlap" : splicer.problem;
      result.shared = splicer.shared;
      result.text.clear();
      return result;
    }
    const YAMLReadResult check = ReadYAML(*edited, YAMLReadOptions{forceFloat});
    if (check.error || !SameValueInOrder(check.value, after[i])) {
      result.problem = "the text would not read back as the edited value";
      result.text.clear();
      return result;
    }
    result.text += *edited;
  }
  result.text += text.substr(at);
  return result;
}

}  // namespace tavlo::detail
