// The skeleton of a patched JSON text: placeholders for what no operation walks through,
// built containers for what they do. The walk of reach() follows the applier's reading of a
// path step by step (keys up to `.` or `[`, indexes in brackets); a step it does not read
// exactly as the applier does (escapes, quotes, keys that coerce to other kinds, white
// space in an index) builds the container it stands on in full instead, so that the applier
// never meets a placeholder where it would look inside one.
#include "tavlo/edits/internal/patch_skeleton.hpp"

#include <algorithm>
#include <cstring>

#include "tavlo/edits/internal/container_entries.hpp"
#include "tavlo/json/internal/json_lexer.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/nesting.hpp"
#include "tavlo/notation/internal/coerce.hpp"
#include "tavlo/notation/internal/path_syntax.hpp"
#include "value/containers.hpp"
#include "value/limits.hpp"
#include "value/utf8.hpp"

namespace tavlo::detail {

namespace {

// What every placeholder's bytes start with; the span's index follows.
constexpr std::string_view kMark = "\xFFspan";

bool holdsBytes(const Value& v) {
  if (v.isBytes()) return true;
  if (const List* list = v.tryList()) {
    for (const Value& item : *list)
      if (holdsBytes(item)) return true;
  } else if (const Map* map = v.tryMap()) {
    for (const auto& [key, item] : map->entries())
      if (holdsBytes(item)) return true;
  } else if (const AnyMap* any = v.tryAnyMap()) {
    for (const auto& [key, item] : any->entries())
      if (holdsBytes(key) || holdsBytes(item)) return true;
  }
  return false;
}

// A skeleton's entries (placeholders, scalars and empty containers) in a container of their
// own; the empty containers are new ones, as the patch may change the skeleton's in place.
Value apart(const Value& v) { return v.isScalar() ? v : DeepCopy(v); }
Value shallowCopy(const Value& v) {
  if (const List* list = v.tryList()) {
    Value out = Value::NewList();
    out.asList().reserve(list->size());
    for (const Value& item : *list) out.asList().push_back(apart(item));
    return out;
  }
  if (const Map* map = v.tryMap()) {
    Value out = Value::NewMap();
    out.asMap().reserve(map->size());
    for (const auto& [key, item] : map->entries()) out.asMap().set(key, apart(item));
    return out;
  }
  return v;
}

bool isPathSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

PatchSkeleton::PatchSkeleton(const PaddedText& strict, SkeletonReading reading)
    : text_(strict), reading_(std::move(reading)), spans_(strict) {}

bool PatchSkeleton::start(std::optional<std::vector<SpanEntry>> rootEntries) {
  // The check has taken the text: one value, with white space around it.
  root_ = RootSpan(text_.view());
  if (root_.shape == SpanNode::Shape::Scalar) return false;
  if (rootEntries) entries_.emplace(root_.begin, std::move(*rootEntries));
  std::optional<Value> skeleton = skeletonOf(root_);
  if (!skeleton) return false;
  after_ = std::move(*skeleton);
  before_ = shallowCopy(after_);
  return true;
}

const std::vector<SpanEntry>* PatchSkeleton::entries(const SpanNode& node) {
  if (const auto at = entries_.find(node.begin); at != entries_.end()) return &at->second;
  std::optional<std::vector<SpanEntry>> read = spans_.entries(node);
  if (!read) return nullptr;
  return &entries_.emplace(node.begin, std::move(*read)).first->second;
}

Value PatchSkeleton::placeholder(const SpanNode& span) {
  const std::size_t index = placed_.size();
  placed_.push_back(span);
  char bytes[kMark.size() + sizeof index];
  std::memcpy(bytes, kMark.data(), kMark.size());
  std::memcpy(bytes + kMark.size(), &index, sizeof index);
  return Value::FromBytes(std::string_view(bytes, sizeof bytes));
}

std::size_t PatchSkeleton::indexOf(const Value& placeholder) const {
  std::size_t index = 0;
  const std::string_view bytes = placeholder.asString();
  std::memcpy(&index, bytes.data() + kMark.size(), sizeof index);
  return index;
}

const SpanNode& PatchSkeleton::spanOf(const Value& placeholder) const {
  return placed_[indexOf(placeholder)];
}

const Value& PatchSkeleton::resolve(const Value& v) const {
  if (!isPlaceholder(v)) return v;
  const auto at = was_.find(indexOf(v));
  return at == was_.end() ? v : at->second;
}

std::optional<Value> PatchSkeleton::valueOf(const SpanNode& span) const {
  // In brackets, a scalar is read as the text's reader reads it inside a container.
  std::string wrapped;
  wrapped.reserve(span.end - span.begin + 2);
  wrapped.push_back('[');
  wrapped.append(text_.view().substr(span.begin, span.end - span.begin));
  wrapped.push_back(']');
  Value list;
  if (reading_.strict) {
    JSONReadResult read = JSONReader({reading_.options.ForceFloat64Numbers}).Read(wrapped);
    if (read.error) return std::nullopt;
    list = std::move(read.value);
  } else {
    UnmarshalResult read = Unmarshal(wrapped, reading_.options);
    if (read.error) return std::nullopt;
    list = std::move(read.value);
  }
  if (!list.isList() || list.asList().size() != 1) return std::nullopt;
  return list.asList()[0];
}

std::optional<Value> PatchSkeleton::skeletonOf(const SpanNode& span) {
  if (span.shape == SpanNode::Shape::Scalar) return valueOf(span);
  const std::vector<SpanEntry>* read = entries(span);
  if (read == nullptr) return std::nullopt;
  const std::string_view text = text_.view();
  const auto child = [&](const SpanNode& node) {
    // An empty container is its own value.
    const bool empty = node.shape != SpanNode::Shape::Scalar && node.end - node.begin == 2 + 0 &&
                       (text[node.begin + 1] == '}' || text[node.begin + 1] == ']');
    if (empty) return node.shape == SpanNode::Shape::Object ? Value::NewMap() : Value::NewList();
    return placeholder(node);
  };
  if (span.shape == SpanNode::Shape::Array) {
    Value list = Value::NewList();
    list.asList().reserve(read->size());
    for (const SpanEntry& e : *read) list.asList().push_back(child(e.value));
    return list;
  }
  Value map = Value::NewMap();
  map.asMap().reserve(read->size());
  for (const SpanEntry& e : *read) {
    // The key with its quotes: [begin, keyEnd).
    scratch_.clear();
    if (e.keyEnd < e.begin + 2 ||
        !decodeJSONString(text.substr(e.begin + 1, e.keyEnd - e.begin - 2), scratch_))
      return std::nullopt;
    // The stream's first pass has refused repeated names; a skeleton never merges them.
    if (!map.asMap().insertNew(scratch_, child(e.value))) return std::nullopt;
  }
  return map;
}

bool PatchSkeleton::expand(Value& slot, bool target) {
  if (!isPlaceholder(slot)) return true;
  const std::size_t index = indexOf(slot);
  const SpanNode span = placed_[index];
  if (target && span.end - span.begin <= kSkeletonSmallTarget) return expandFully(slot);
  std::optional<Value> built = skeletonOf(span);
  if (!built) return false;
  was_.emplace(index, shallowCopy(*built));
  slot = std::move(*built);
  return true;
}

bool PatchSkeleton::expandFully(Value& slot) {
  if (isPlaceholder(slot)) {
    const std::size_t index = indexOf(slot);
    const SpanNode span = placed_[index];
    builtBytes_ += span.end - span.begin;
    if (builtBytes_ > text_.size() / kSkeletonBuildShare + kSkeletonBuildAllowance) return false;
    std::optional<Value> built = valueOf(span);
    if (!built) return false;
    was_.emplace(index, DeepCopy(*built));
    slot = std::move(*built);
    return true;
  }
  if (List* list = slot.tryList()) {
    for (Value& item : *list)
      if (!expandFully(item)) return false;
  } else if (Map* map = slot.tryMap()) {
    for (auto& [key, item] : map->entries())
      if (!expandFully(item)) return false;
  }
  return true;
}

bool PatchSkeleton::reach(std::string_view path, const ParseOptions& applyOptions, bool watching) {
  Value* slot = &after_;
  const std::size_t n = path.size();
  std::size_t i = 0;
  bool key = true;
  // A target is built one level deep when kind changes are watched (a container replaced
  // by a scalar is one); otherwise only when it is small (see kSkeletonSmallTarget).
  const auto target = [&](Value& v) {
    if (!isPlaceholder(v)) return true;
    if (watching || spanOf(v).shape == SpanNode::Shape::Scalar ||
        spanOf(v).end - spanOf(v).begin <= kSkeletonSmallTarget)
      return expand(v, true);
    return true;
  };
  for (;;) {
    if (key) {
      std::size_t j = i;
      std::string_view name;
      bool quoted = false;
      if (i < n && path[i] == '"') {
        // A key quoted whole, without escapes: its text is the key.
        const std::size_t close = path.find('"', i + 1);
        if (close == std::string_view::npos) return expandFully(*slot);
        name = path.substr(i + 1, close - i - 1);
        j = close + 1;
        if (name.find('\\') != std::string_view::npos || !IsValidUTF8(name) ||
            (j < n && path[j] != '.' && path[j] != '['))
          return expandFully(*slot);
        quoted = true;
      } else {
        while (j < n && path[j] != '.' && path[j] != '[') {
          const auto c = static_cast<unsigned char>(path[j]);
          if (c == '\\' || c == '"' || c >= 0x80) return expandFully(*slot);
          ++j;
        }
        name = path.substr(i, j - i);
      }
      const bool last = j == n;
      if (name.empty() && !quoted) {
        if (!last && path[j] == '[') {
          i = j + 1;
          key = false;
          continue;
        }
        // The value the path has reached is replaced: never the whole document here.
        return slot != &after_;
      }
      if (!quoted && !applyOptions.ForceStringKeys && canCoerce(name) &&
          coerceKey(name, applyOptions.ForceFloat64Numbers).ok)
        return expandFully(*slot);
      // A list or scalar walked by a key becomes a new map: nothing of it is read.
      if (!slot->isMap()) return true;
      Value* child = slot->asMap().find(name);
      if (child == nullptr) return true;
      if (last) return target(*child);
      if (!expand(*child, false)) return false;
      slot = child;
      key = path[j] == '.';
      i = j + 1;
      continue;
    }
    if (i < n && isPathSpace(path[i])) return expandFully(*slot);
    const std::size_t close = path.find(']', i);
    if (close == std::string_view::npos) return true;  // the applier reports it
    std::string_view index = path.substr(i, close - i);
    if (!slot->isList() || index.empty()) return true;  // replaced, or appended to
    const bool insert = index.front() == '^';
    if (insert) index.remove_prefix(1);
    const std::optional<std::int64_t> number = ParseIndexNumber(index);
    if (!number) return true;
    List& list = slot->asList();
    const auto size = static_cast<std::int64_t>(list.size());
    const std::int64_t at = *number < 0 ? *number + size : *number;
    if (at < 0 || at >= size) return true;  // out of range, or grown with nulls
    const bool last = close + 1 == n;
    if (last) return insert || target(list[std::size_t(at)]);
    if (insert) return true;  // a new item
    const char after = path[close + 1];
    if (after != '.' && after != '[') return true;
    Value& child = list[std::size_t(at)];
    if (!expand(child, false)) return false;
    slot = &child;
    key = after == '.';
    i = close + 2;
  }
}

bool PatchSkeleton::apply(const std::vector<Operation>& ops, const ParseOptions& applyOptions,
                          std::vector<tavlo::KindChange>* changes) {
  for (const Operation& op : ops) {
    if (op.Kind == OpSwap || op.Path.empty() || holdsBytes(op.Value)) return false;
    // A value set deep inside the text may nest past what the writers write: the tree
    // refuses that after applying, so such patches go there.
    const auto steps = std::size_t(
        std::count_if(op.Path.begin(), op.Path.end(), [](char c) { return c == '.' || c == '['; }));
    if (steps + 2 >= kMaxNestingDepth || !NestsWithin(op.Value, kMaxNestingDepth - steps - 2))
      return false;
  }
  Applier applier(applyOptions, true);
  if (changes) applier.watchKindChanges(changes);
  for (const Operation& op : ops) {
    if (!reach(op.Path, applyOptions, changes != nullptr)) return false;
    UnmarshalResult r = applier.apply(after_, op);
    if (r.error) return false;
    after_ = std::move(r.value);
    if (changes && !changes->empty()) return false;
  }
  return true;
}

}  // namespace tavlo::detail
