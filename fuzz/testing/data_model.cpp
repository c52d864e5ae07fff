/*
 * Walks values recursively to answer two questions for round-trip checks: how their containers are
 * linked, and whether two values hold the same data once a format has narrowed it. Containers are
 * told apart by address, and the sets of visited addresses live for one public call. The JSON
 * model and the data comparison stop at kMaxNestingDepth, so they end even on a value that holds
 * itself. CountItems and WithValidText have no such stop and need an acyclic value.
 */
#include "fuzz/testing/data_model.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "tavlo/formats/internal/valid_text.hpp"
#include "value/limits.hpp"
#include "value/print.hpp"

namespace tavlo::fuzzing {

namespace {

// The address stands for the container's identity: two values sharing one container give the same
// pointer. Null means a scalar, which the walks below treat as a leaf.
const void* containerOf(const Value& v) {
  switch (v.kind()) {
    case Kind::List:
      return &v.asList();
    case Kind::Map:
      return &v.asMap();
    case Kind::AnyMap:
      return &v.asAnyMap();
    default:
      return nullptr;
  }
}

// Depth-first walk; `open` holds the containers on the current path, `done` those whose
// contents are known to be acyclic (shared parts are walked once).
bool acyclic(const Value& v, std::unordered_set<const void*>& open,
             std::unordered_set<const void*>& done) {
  const void* self = containerOf(v);
  // `done` is asked before `open`: in [B, B] the second B is finished and passes, while a
  // container still in `open` is its own ancestor and fails the insert below.
  if (self == nullptr || done.count(self)) return true;
  if (!open.insert(self).second) return false;
  bool ok = true;
  if (v.isList()) {
    for (const Value& item : v.asList())
      if (!(ok = acyclic(item, open, done))) break;
  } else if (v.isMap()) {
    for (const auto& entry : v.asMap().entries())
      if (!(ok = acyclic(entry.second, open, done))) break;
  } else {
    // Keys of an AnyMap are values themselves and can hold containers, so a cycle may run through
    // a key as well.
    for (const auto& entry : v.asAnyMap().entries())
      if (!(ok = acyclic(entry.first, open, done) && acyclic(entry.second, open, done))) break;
  }
  open.erase(self);
  // Marking `self` as done after a failure does no harm: the false result breaks every loop up to
  // the root, so the set is not consulted again.
  done.insert(self);
  return ok;
}

std::string base64(std::string_view bytes) {
  static const char* const digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts keep bytes from 0x80 up from turning negative where char is signed, which would
    // spill ones into the higher bits.
    const unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 |
                       (unsigned char)bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out.push_back(digits[(n >> s) & 63]);
  }
  // One byte left gives two digits and two pads: "M" is 77, so the digits are 77 >> 2 = 19 (T) and
  // the low two bits shifted up, 16 (Q), giving "TQ==".
  if (i + 1 == bytes.size()) {
    const unsigned n = (unsigned char)bytes[i] << 16;
    out += {digits[n >> 18], digits[(n >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += {digits[n >> 18], digits[(n >> 12) & 63], digits[(n >> 6) & 63], '='};
  }
  return out;
}

Value jsonModel(const Value& v, bool& collided, std::size_t depth) {
  // Anything below the limit becomes null, which also ends the recursion on a value that contains
  // itself.
  if (depth > kMaxNestingDepth) return Value();
  switch (v.kind()) {
    case Kind::Float:
      return std::isfinite(v.asFloat()) ? v : Value();
    case Kind::String: {
      std::string repaired;
      return Value(ValidText(v.asString(), repaired));
    }
    case Kind::Bytes:
      return Value(base64(v.asString()));
    case Kind::Time:
      return Value(FormatRFC3339(v.asTime()));
    case Kind::Function:
      return Value();
    case Kind::List: {
      Value out = Value::NewList();
      for (const Value& item : v.asList())
        out.asList().push_back(jsonModel(item, collided, depth + 1));
      return out;
    }
    case Kind::Map: {
      Value out = Value::NewMap();
      for (const auto& [key, item] : v.asMap().entries()) {
        std::string repaired;
        // Distinct keys can become one after repair: the single bytes 0xFE and 0xFF both turn into
        // U+FFFD. The flag is only ever raised here, so the caller has to start it at false.
        if (!out.asMap().insertNew(ValidText(key, repaired), jsonModel(item, collided, depth + 1)))
          collided = true;
      }
      return out;
    }
    case Kind::AnyMap: {
      Value out = Value::NewMap();
      for (const auto& [key, item] : v.asAnyMap().entries()) {
        std::string repaired;
        // A text key is repaired and every other key is printed, so the text "1" and the Int 1
        // compete for the same name.
        const std::string name =
            key.isString() ? std::string(ValidText(key.asString(), repaired)) : ToString(key);
        if (!out.asMap().insertNew(name, jsonModel(item, collided, depth + 1))) collided = true;
      }
      return out;
    }
    default:
      return v;
  }
}

bool isNumber(const Value& v) { return v.isInt() || v.isUint() || v.isFloat(); }

// The Float `f` equals the integer held by `v` (Int or Uint) exactly.
bool floatEqualsInteger(double f, const Value& v) {
  if (!std::isfinite(f) || std::trunc(f) != f) return false;
  if (v.isInt()) {
    // The bounds are -2^63, which fits, and 2^63, which does not; casting a double outside them is
    // undefined. Comparing as integers also keeps Float 2^63 apart from Int 2^63 - 1, which would
    // round to the same double.
    if (f < -9223372036854775808.0 || f >= 9223372036854775808.0) return false;
    return static_cast<std::int64_t>(f) == v.asInt();
  }
  if (f < 0 || f >= 18446744073709551616.0) return false;
  return static_cast<std::uint64_t>(f) == v.asUint();
}

bool sameData(const Value& a, const Value& b, std::size_t depth);

// Every entry of the text-keyed `map` (a Map or an AnyMap) is in `other` with equal data.
bool mapIncludedIn(const Value& map, const Value& other, std::size_t depth) {
  auto lookup = [&](std::string_view key) -> const Value* {
    if (other.isMap()) return other.asMap().find(key);
    return other.asAnyMap().find(Value(key));
  };
  if (map.isMap()) {
    for (const auto& [key, item] : map.asMap().entries()) {
      const Value* found = lookup(key);
      if (!found || !sameData(item, *found, depth + 1)) return false;
    }
    return true;
  }
  for (const auto& [key, item] : map.asAnyMap().entries()) {
    // A key that is not text has no counterpart in a Map, so the two cannot be equal.
    if (!key.isString()) return false;
    const Value* found = lookup(key.asString());
    if (!found || !sameData(item, *found, depth + 1)) return false;
  }
  return true;
}

std::size_t mapSize(const Value& v) { return v.isMap() ? v.asMap().size() : v.asAnyMap().size(); }

bool sameData(const Value& a, const Value& b, std::size_t depth) {
  // Values that agree down to the limit count as equal, which ends the walk on cyclic input.
  if (depth > kMaxNestingDepth) return true;
  // Numbers are settled before the kinds are compared, since Int 1 and Float 1 differ in kind but
  // not in data.
  if (isNumber(a) && isNumber(b)) return SameNumber(a, b);
  const bool aMap = a.isMap() || a.isAnyMap(), bMap = b.isMap() || b.isAnyMap();
  if (aMap && bMap && (a.isMap() || b.isMap())) {
    if (mapSize(a) != mapSize(b)) return false;
    // With equal sizes and unique keys, inclusion one way is equality. The side walked is the one
    // that may be an AnyMap, so its non-text keys are seen and rejected.
    return a.isMap() ? mapIncludedIn(b, a, depth) : mapIncludedIn(a, b, depth);
  }
  if (a.kind() != b.kind()) return false;
  if (a.isList()) {
    const List &x = a.asList(), &y = b.asList();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (!sameData(x[i], y[i], depth + 1)) return false;
    return true;
  }
  if (a.isAnyMap()) {
    const AnyMap &x = a.asAnyMap(), &y = b.asAnyMap();
    if (x.size() != y.size()) return false;
    // Keys match across number kinds too (Int 1, Uint 1 and Float 1 may all be keys of one
    // map), so each entry is looked for among all of y's entries with an equal key.
    for (const auto& [key, item] : x.entries()) {
      bool matched = false;
      for (const auto& [otherKey, otherItem] : y.entries())
        if (sameData(key, otherKey, depth + 1) && sameData(item, otherItem, depth + 1)) {
          matched = true;
          break;
        }
      if (!matched) return false;
    }
    return true;
  }
  return SameValue(a, b);
}

}  // namespace

bool IsAcyclic(const Value& v) {
  std::unordered_set<const void*> open, done;
  return acyclic(v, open, done);
}

namespace {

template <class Visit>
void forEachChild(const Value& v, Visit&& visit) {
  if (v.isList()) {
    for (const Value& item : v.asList()) visit(item);
  } else if (v.isMap()) {
    for (const auto& entry : v.asMap().entries()) visit(entry.second);
  } else if (v.isAnyMap()) {
    for (const auto& entry : v.asAnyMap().entries()) {
      visit(entry.first);
      visit(entry.second);
    }
  }
}

// Addresses are never taken out of `seen`, unlike `open` above, so a second arrival by any path
// fails: [B, B] is acyclic but no tree.
bool tree(const Value& v, std::unordered_set<const void*>& seen) {
  const void* self = containerOf(v);
  if (self == nullptr) return true;
  if (!seen.insert(self).second) return false;
  bool ok = true;
  // forEachChild cannot be stopped, so `ok &&` keeps the remaining children from being descended
  // into after a failure.
  forEachChild(v, [&](const Value& child) { ok = ok && tree(child, seen); });
  return ok;
}

}  // namespace

bool IsTree(const Value& v) {
  std::unordered_set<const void*> seen;
  return tree(v, seen);
}

std::size_t CountItems(const Value& v) {
  std::size_t n = 0;
  // [1, [2, 3]] gives 1 for the number and 1 + 2 for the list, 4 in all. An AnyMap entry adds two,
  // as its key is visited too.
  forEachChild(v, [&](const Value& child) { n += 1 + CountItems(child); });
  return n;
}

Value JSONModel(const Value& v, bool& collided) { return jsonModel(v, collided, 0); }

Value WithValidText(const Value& v) {
  std::string repaired;
  switch (v.kind()) {
    case Kind::String:
      return Value(ValidText(v.asString(), repaired));
    case Kind::List: {
      Value out = Value::NewList();
      for (const Value& item : v.asList()) out.asList().push_back(WithValidText(item));
      return out;
    }
    case Kind::Map: {
      Value out = Value::NewMap();
      for (const auto& [key, item] : v.asMap().entries())
        out.asMap().set(ValidText(key, repaired), WithValidText(item));
      return out;
    }
    case Kind::AnyMap: {
      Value out = Value::NewAnyMap();
      for (const auto& [key, item] : v.asAnyMap().entries())
        out.asAnyMap().set(WithValidText(key), WithValidText(item));
      return out;
    }
    default:
      return v;
  }
}

bool SameNumber(const Value& a, const Value& b) {
  if (a.isFloat() && b.isFloat()) return SameValue(a, b);
  if (a.isFloat()) return floatEqualsInteger(a.asFloat(), b);
  if (b.isFloat()) return floatEqualsInteger(b.asFloat(), a);
  if (a.kind() == b.kind()) return SameValue(a, b);
  const Value& i = a.isInt() ? a : b;
  const Value& u = a.isInt() ? b : a;
  // The sign is tested first because Int -1 cast to unsigned would equal the largest Uint.
  return i.asInt() >= 0 && static_cast<std::uint64_t>(i.asInt()) == u.asUint();
}

bool SameData(const Value& a, const Value& b) { return sameData(a, b, 0); }

}  // namespace tavlo::fuzzing
