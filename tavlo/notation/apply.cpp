// Applying one operation: walking its path through a Value, creating maps and lists on the
// way, and storing, deleting or swapping at the end. Containers are changed in place; each
// level returns its value so the parent stores it only when it is a new object.
#include <limits>
#include <optional>
#include <vector>

#include "tavlo/get.hpp"
#include "tavlo/notation/internal/applier.hpp"
#include "tavlo/notation/internal/coerce.hpp"
#include "tavlo/notation/internal/path_syntax.hpp"
#include "value/internal/nesting_level.hpp"
#include "value/limits.hpp"

namespace tavlo::detail {

namespace {

// The value an operation stores. A container is copied: the operation keeps its own for the
// next Apply (unless the document is applied once and dropped), and a container found
// elsewhere in the data (a swap's sides) must not end up in two places, where a later change
// through one would change the other or make the value contain itself.
Value storedValue(const Value& v) { return v.isScalar() ? v : DeepCopy(v); }

// The values copying `v` makes (the container and everything inside it; nothing for a
// scalar), counted without recursion and only until more than `budget` are seen.
// What a copy of a value costs: its values, and its size when written (roughly, as JSON).
struct CopyCost {
  std::size_t values = 0;
  std::size_t bytes = 0;
};

// The cost of copying `v`, counted until it passes `budget` in either measure.
CopyCost copyCost(const Value& v, const CopyCost& budget) {
  CopyCost cost;
  const auto written = [](const Value& scalar) -> std::size_t {
    return scalar.isString() || scalar.isBytes() ? scalar.asString().size() + 2 : 8;
  };
  if (v.isScalar()) {
    cost.bytes = written(v);
    return cost;
  }
  std::vector<const Value*> pending{&v};
  while (!pending.empty() && cost.values <= budget.values && cost.bytes <= budget.bytes) {
    const Value* at = pending.back();
    pending.pop_back();
    if (at->isScalar()) {
      cost.bytes += written(*at);
      continue;
    }
    ++cost.values;
    cost.bytes += 2;
    if (const List* list = at->tryList()) {
      for (const Value& item : *list) pending.push_back(&item);
    } else if (const Map* map = at->tryMap()) {
      for (const auto& [key, item] : map->entries()) {
        cost.bytes += key.size() + 3;
        pending.push_back(&item);
      }
    } else if (const AnyMap* any = at->tryAnyMap()) {
      for (const auto& [key, item] : any->entries()) {
        cost.bytes += written(key) + 1;
        pending.push_back(&item);
      }
    }
  }
  return cost;
}

// What a value is for a kind change: a list, a map (of either key kind) or anything else.
enum class Shape { Other, List, Map };
Shape shapeOf(const Value& v) {
  if (v.isList()) return Shape::List;
  if (v.isMap() || v.isAnyMap()) return Shape::Map;
  return Shape::Other;
}

}  // namespace

void Applier::noteReplaced(std::size_t pathEnd, const Value& before, const Value& after) {
  if (changes_ == nullptr || swapping_) return;
  const Shape was = shapeOf(before);
  const bool changed = was != Shape::Other ? shapeOf(after) != was
                                           // the whole value, given as a scalar
                                           : pathEnd == 0 && !before.isNull() && after.isScalar();
  if (changed) changes_->push_back({std::string(scan_.text().substr(0, pathEnd)), before, after});
}

Applier::Applier(const ParseOptions& options, bool takeValues)
    : options_(options), scan_(options.DebugLogger), takeValues_(takeValues) {}

Value Applier::stored(const Operation& op) const {
  return takeValues_ && !swapping_ ? op.Value : storedValue(op.Value);
}

UnmarshalResult Applier::apply(const Value& input, const Operation& op) {
  scan_.reset(op.Path);
  buf_.clear();
  switch (op.Kind) {
    case OpSet:
    case OpDelete:
      return applyPathPart(input, op);
    case OpSwap:
      return applySwap(input, op);
  }
  return {Value(), scan_.error(1, "unknown operation kind %d", std::int64_t{op.Kind})};
}

// After the opening quote of a quoted section of a key.
Error Applier::readQuotedKey() {
  scan_.trace("Parsing quoted string");
  const std::size_t start = scan_.position();
  for (;;) {
    const std::int32_t r = scan_.next();
    if (r == '\\') {
      const std::int32_t p = scan_.peek();
      if (IsPathSyntax(p)) {
        scan_.next();
        buf_.push_back(char(p));
      } else if (!scan_.parseEscape(buf_, true, false)) {
        buf_.push_back('\\');
      }
      continue;
    }
    if (r == kEOF)
      return scan_.errorAt(start, scan_.position() - start, "Expected quote but found EOF");
    if (r == '"') return {};
    AppendRune(buf_, r);
  }
}

UnmarshalResult Applier::applyPathPart(const Value& input, const Operation& op) {
  // The key runs to the next `.` or `[`. Plain ASCII is taken as a slice of the path;
  // escapes, quotes and other code points go through buf_.
  std::string_view key;
  std::string ownedKey;  // the key once it no longer lies in the path text
  bool quoted = false;
  std::int32_t end;
  const std::string_view path = scan_.text();
  const std::size_t from = scan_.position();
  std::size_t i = from;
  const std::size_t n = path.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c == '.' || c == '[' || c == '\\' || c == '"' || c >= 0x80) break;
    ++i;
  }
  if (i == n || path[i] == '.' || path[i] == '[') {
    key = path.substr(from, i - from);
    end = i == n ? kEOF : path[i];
    scan_.seek(i == n ? n : i + 1);
  } else {
    buf_.assign(path.substr(from, i - from));
    scan_.seek(i);
    for (;;) {
      const std::int32_t r = scan_.next();
      if (r == '\\') {
        if (!scan_.parseEscape(buf_, false, false)) buf_.push_back('\\');
        continue;
      }
      if (r == '"') {
        if (Error err = readQuotedKey()) return {Value(), err};
        quoted = true;
        continue;
      }
      if (r == '.' || r == '[' || r == kEOF) {
        end = r;
        break;
      }
      AppendRune(buf_, r);
    }
    // Deeper levels reuse buf_.
    ownedKey = buf_;
    key = ownedKey;
  }

  // The path up to the value this key is looked up in.
  const std::size_t parentEnd = from > 0 ? from - 1 : 0;
  if (key.empty() && !quoted) {
    if (end == '[') return applyIndex(input, op);
    noteReplaced(parentEnd, input, op.Value);
    return {stored(op), {}};
  }
  // A key is a level of maps; the empty key before an index above is none.
  const NestingLevel level(depth_);
  if (level.tooDeep()) {
    scan_.seek(from);
    return {Value(), scan_.nestingError("path")};
  }

  Value keyValue;
  bool stringKey = true;
  if (!options_.ForceStringKeys && !quoted && canCoerce(key)) {
    Coerced c = coerceKey(key, options_.ForceFloat64Numbers);
    if (c.ok) {
      keyValue = std::move(c.value);
      stringKey = false;
    }
  }
  if (options_.DebugLogger) scan_.trace("Setting key %v", stringKey ? Value(key) : keyValue);

  Value target;
  if (input.isMap() || input.isAnyMap()) {
    target = input;
  } else if (input.isList()) {
    noteReplaced(parentEnd, input, Value::NewMap());
    target = stringKey ? Value::NewMap() : Value::NewAnyMap();
  } else if (stringKey) {
    // Room for a few keys up front: most maps built from notation get several.
    target = Value::NewMap();
    target.asMap().reserve(4);
  } else {
    target = Value::NewAnyMap();
  }

  if (target.isMap() && stringKey) {
    Map& map = target.asMap();
    if (end == kEOF) {
      if (op.Kind == OpDelete) {
        map.erase(key);
      } else {
        if (const Value* old = map.find(key)) noteReplaced(path.size(), *old, op.Value);
        map.set(key, stored(op));
      }
      return {std::move(target), {}};
    }
    const Value* slot = map.find(key);
    const bool existed = slot != nullptr;
    const Value child = existed ? *slot : Value();
    UnmarshalResult r = end == '[' ? applyIndex(child, op) : applyPathPart(child, op);
    if (r.error) return {Value(), r.error};
    // A container changed in place is already stored.
    if (!existed || !r.value.sameObject(child)) map.set(key, std::move(r.value));
    return {std::move(target), {}};
  }

  if (target.isMap()) target = AnyMap::FromMap(target.asMap());
  AnyMap& map = target.asAnyMap();
  if (stringKey) keyValue = Value(key);
  if (end == kEOF) {
    if (op.Kind == OpDelete) {
      map.erase(keyValue);
    } else {
      if (const Value* old = map.find(keyValue)) noteReplaced(path.size(), *old, op.Value);
      map.set(keyValue, stored(op));
    }
    return {std::move(target), {}};
  }
  const Value* slot = map.find(keyValue);
  const bool existed = slot != nullptr;
  const Value entry = existed ? *slot : Value();
  Value container;
  if (end == '[')
    container = entry.isList() ? entry : Value::NewList();
  else if (entry.isMap() || entry.isAnyMap())
    container = entry;
  else
    container = stringKey ? Value::NewMap() : Value::NewAnyMap();
  noteReplaced(scan_.position() - 1, entry, container);
  UnmarshalResult r = end == '[' ? applyIndex(container, op) : applyPathPart(container, op);
  if (r.error) return {Value(), r.error};
  if (!existed || !r.value.sameObject(entry)) map.set(keyValue, std::move(r.value));
  return {std::move(target), {}};
}

UnmarshalResult Applier::applyIndex(const Value& input, const Operation& op) {
  const NestingLevel level(depth_);
  if (level.tooDeep()) return {Value(), scan_.nestingError("path")};

  // The path up to the `[` names the list.
  const std::size_t listEnd = scan_.position() - 1;
  scan_.skipWhitespace();
  const std::string_view path = scan_.text();
  const std::size_t from = scan_.position();
  const std::size_t close = path.find(']', from);
  std::string_view text =
      path.substr(from, close == std::string_view::npos ? std::string_view::npos : close - from);
  scan_.seek(close == std::string_view::npos ? path.size() : close + 1);

  const bool appnd = text.empty();
  bool insert = false;
  std::int64_t parsedIndex = -1;
  if (!appnd) {
    if (text[0] == '^') {
      insert = true;
      text.remove_prefix(1);
    }
    auto number = ParseIndexNumber(text);
    if (!number) return {Value(), scan_.error(text.size(), "Cannot convert index to number")};
    parsedIndex = *number;
  }
  scan_.trace("Setting index %d insert:%v append:%v", parsedIndex, insert, appnd);

  if (input.isMap() || input.isAnyMap()) noteReplaced(listEnd, input, Value::NewList());
  Value s = input.isList() ? input : Value::NewList();
  if (op.Kind == OpDelete && appnd) return {std::move(s), {}};
  List& list = s.asList();
  const auto size = static_cast<std::int64_t>(list.size());
  const std::int64_t index = appnd ? size : (parsedIndex < 0 ? parsedIndex + size : parsedIndex);
  if (!appnd && (index < 0 || (op.Kind == OpDelete && index >= size))) {
    if (op.Kind == OpDelete) return {std::move(s), {}};
    return {Value(), scan_.error(1, "Index %d out of range", parsedIndex)};
  }
  const std::int32_t after = scan_.peek();
  if (after != kEOF && after != '[' && after != '.')
    return {Value(), scan_.error(1, "unexpected character %s in path", Scanner::runeStr(after))};

  // Positions between the end and the index are filled with nulls, within one bound for all
  // operations of the document: a short text must not ask for much memory.
  const bool grow = index >= size;
  if (grow) {
    const auto filled = static_cast<std::uint64_t>(index - size);
    if (filled > kMaxListGrowth - listGrowth_)
      return {Value(), scan_.error(std::max<std::size_t>(text.size(), 1),
                                   "Index %d would fill lists with more than %d nulls in one "
                                   "document",
                                   parsedIndex, std::int64_t(kMaxListGrowth))};
    listGrowth_ += filled;
  }
  const auto at = static_cast<std::size_t>(index);
  // An insert or a delete moves the items after it, within one bound for all operations of
  // the document.
  const bool shifts = !grow && (insert ? op.Kind != OpDelete || after != kEOF
                                       : op.Kind == OpDelete && after == kEOF);
  if (shifts) {
    const std::size_t moved = list.size() - at;
    if (moved > kMaxListShifts - listShifts_)
      return {Value(), scan_.error(std::max<std::size_t>(text.size(), 1),
                                   "Inserts and deletes would move more than %d list items in "
                                   "one document",
                                   std::int64_t(kMaxListShifts))};
    listShifts_ += moved;
  }
  // The list changes only once the rest of the path has succeeded.
  auto makeRoom = [&] {
    if (at >= list.size())
      list.resize(at + 1);
    else if (insert && !grow)
      list.insert(at, Value());
  };

  if (after == kEOF) {
    if (op.Kind == OpDelete) {
      // An insert would add a null at `at` only for the delete to take it away again.
      if (!insert) list.erase(at);
    } else {
      if (!grow && !insert) noteReplaced(path.size(), list[at], op.Value);
      makeRoom();
      list[at] = stored(op);
    }
    return {std::move(s), {}};
  }
  scan_.next();
  const Value child = grow || insert ? Value() : list[at];
  UnmarshalResult r = after == '[' ? applyIndex(child, op) : applyPathPart(child, op);
  if (r.error) return {Value(), r.error};
  if (grow || insert || at >= list.size() || !r.value.sameObject(list[at])) {
    makeRoom();
    list[at] = std::move(r.value);
  }
  return {std::move(s), {}};
}

UnmarshalResult Applier::applySwap(const Value& input, const Operation& op) {
  if (!op.Value.isString())
    return {Value(),
            scan_.error(1, "swap operation value must be a path string, got %T", op.Value)};
  const std::string_view leftPath = op.Path;
  const std::string_view rightPath = op.Value.asString();
  // Both sides are read from the value as it was before the swap.
  const GetOptions get{options_.DebugLogger};
  GetResult left = GetPath(leftPath, input, get);
  if (left.error) return {Value(), left.error};
  GetResult right = GetPath(rightPath, input, get);
  if (right.error) return {Value(), right.error};
  scan_.trace("Swapping (%v, %t) & (%v, %t)", left.value, left.found, right.value, right.found);

  // Both sides are stored as copies, within one bound for all swaps of the document.
  CopyCost budget{kMaxSwapCopies - swapCopies_, kMaxSwapCopyBytes - swapCopyBytes_};
  for (const GetResult* side : {&left, &right}) {
    const CopyCost copies = side->found ? copyCost(side->value, budget) : CopyCost{};
    if (copies.values > budget.values) {
      scan_.reset(leftPath);
      return {Value(), scan_.error(1, "Swaps would copy more than %d values in one document",
                                   std::int64_t(kMaxSwapCopies))};
    }
    if (copies.bytes > budget.bytes) {
      scan_.reset(leftPath);
      return {Value(), scan_.error(1, "Swaps would copy more than %s in one document",
                                   Value(ByteCountText(kMaxSwapCopyBytes)))};
    }
    budget.values -= copies.values;
    budget.bytes -= copies.bytes;
  }
  swapCopies_ = kMaxSwapCopies - budget.values;
  swapCopyBytes_ = kMaxSwapCopyBytes - budget.bytes;

  // A side whose partner is missing is deleted. Each side stores a copy (storedValue) of
  // what the other held before the swap: `a ^ a.c` puts a copy of the old `a` under the new
  // `a`, never `a` itself.
  const Operation toLeft{right.found ? OpSet : OpDelete, leftPath,
                         right.found ? right.value : Value()};
  swapping_ = true;
  struct Restore {
    bool& flag;
    ~Restore() { flag = false; }
  } restore{swapping_};
  scan_.reset(leftPath);
  UnmarshalResult first = applyPathPart(input, toLeft);
  if (first.error) return first;

  const Operation toRight{left.found ? OpSet : OpDelete, rightPath,
                          left.found ? left.value : Value()};
  scan_.reset(rightPath);
  return applyPathPart(first.value, toRight);
}

}  // namespace tavlo::detail
