/*
 * Builds the heap part of a Value, takes it down again, and compares and copies whole value trees.
 * Text comes in through setText() or Joined(), which choose between the inline bytes and a
 * TextRep, and destroy() gives an object back the way its kind was allocated. The comparison and
 * copy walks recurse through containers with one depth counter per public call, so cyclic or very
 * deep data ends the walk at a limit.
 */
#include "value/value.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <ostream>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "value/internal/arena.hpp"
#include "value/internal/nesting_level.hpp"
#include "value/print.hpp"

namespace tavlo {

namespace detail {

// A heap text: the count, the size and the bytes in one allocation.
struct TimeRep : Shared {
  // asTime() hands out a reference to this field, so the reference lasts only while some Value
  // still holds the object.
  tavlo::Time time;
};

}  // namespace detail

std::string_view KindName(Kind kind) noexcept {
  switch (kind) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return "bool";
    case Kind::Int:
      return "int";
    case Kind::Uint:
      return "uint";
    case Kind::Float:
      return "float";
    case Kind::String:
      return "string";
    case Kind::Bytes:
      return "bytes";
    case Kind::Time:
      return "time";
    case Kind::List:
      return "list";
    case Kind::Map:
      return "map";
    case Kind::AnyMap:
      return "anymap";
    case Kind::Function:
      return "function";
  }
  // Reached only when `kind` holds a number outside the enumerators; the named kinds have all
  // returned above.
  return "unknown";
}

// Header and bytes share one block, so a 40-byte text asks for sizeof(TextRep) + 40. The length is
// not recorded here: the caller keeps it beside the pointer. The count starts at 1 and belongs to
// the caller.
detail::TextRep* detail::TextRep::make(std::string_view s, Arena* arena) {
  const std::size_t bytes = sizeof(TextRep) + s.size();
  void* mem = arena ? arena->allocate(bytes) : ::operator new(bytes);
  auto* rep = new (mem) TextRep();
  // The constructor left the count at 1 without the arena mark, and free() needs the mark to pick
  // where the room goes. Relaxed order is enough because no other thread can see the object yet.
  if (arena) rep->refs.store(1 | kInArena, std::memory_order_relaxed);
  // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
  if (!s.empty()) std::memcpy(rep->data(), s.data(), s.size());
  return rep;
}

void detail::TextRep::free(TextRep* rep) noexcept {
  // Read before the destructor runs, because the mark lives inside the object being destroyed.
  const bool inArena = rep->inArena();
  rep->~TextRep();
  if (inArena)
    Arena::Release(rep);
  else
    ::operator delete(rep);
}

void Value::setText(Kind k, std::string_view s, detail::Arena* arena) {
  // Clears the bytes and small_, so it has to come before anything is stored. On the heap path
  // small_ then stays 0, which is how isHeap() recognises a heap text.
  setKind(k);
  if (s.size() <= kInlineCapacity) {
    if (!s.empty()) std::memcpy(raw_, s.data(), s.size());
    // Stored one higher so that an empty inline text (1) differs from a heap text (0). A 14-byte
    // text gives 15.
    small_ = static_cast<std::uint8_t>(s.size() + 1);
  } else {
    // The size must fit the bytes beside the pointer (256 TiB).
    if (std::uint64_t{s.size()} >> (8 * kHeapSizeBytes) != 0)
      throw std::length_error("text too large");
    // The count of 1 that make() set becomes this Value's own reference, so it is not raised
    // again.
    store<detail::Shared*>(detail::TextRep::make(s, arena));
    storeHeapSize(s.size());
  }
}

Value Value::Joined(std::string_view a, std::string_view b) {
  // Results that fit inline, and joins with an empty side, go through the ordinary constructor: 7
  // + 7 bytes stay inline, 7 + 8 take the heap path below.
  if (a.size() + b.size() <= kInlineCapacity || a.empty() || b.empty()) {
    if (b.empty()) return Value(a);
    if (a.empty()) return Value(b);
    std::string both;
    both.reserve(a.size() + b.size());
    both.append(a).append(b);
    return Value(std::string_view(both));
  }
  const std::size_t size = a.size() + b.size();
  if (std::uint64_t{size} >> (8 * kHeapSizeBytes) != 0) throw std::length_error("text too large");
  // Lays the block out as make() does, but fills it from two sources without a temporary. It must
  // come from plain operator new, since free() returns unmarked blocks with operator delete.
  void* mem = ::operator new(sizeof(detail::TextRep) + size);
  auto* rep = new (mem) detail::TextRep();
  std::memcpy(rep->data(), a.data(), a.size());
  std::memcpy(rep->data() + a.size(), b.data(), b.size());
  Value out;
  // setKind() zeroes the bytes, so it must precede storing the pointer and the size.
  out.setKind(Kind::String);
  out.store<detail::Shared*>(rep);
  out.storeHeapSize(size);
  return out;
}

void detail::WrongKind(const char* accessor, Kind found) noexcept {
  const std::string_view kind = KindName(found);
  // A string_view promises no terminator, so the name is printed with an explicit length.
  std::fprintf(stderr, "tavlo: Value::%s() called on a value of kind %.*s\n", accessor,
               static_cast<int>(kind.size()), kind.data());
  std::abort();
}

const tavlo::Time& Value::asTime() const noexcept {
  require(Kind::Time, "asTime");
  return static_cast<detail::TimeRep*>(ptr())->time;
}

Function& Value::asFunction() const noexcept {
  require(Kind::Function, "asFunction");
  return *static_cast<Function*>(ptr());
}

Value Value::FromTime(const tavlo::Time& t) {
  auto* rep = new detail::TimeRep();
  rep->time = t;
  return fromShared(Kind::Time, rep);
}

Value Value::NewList() { return fromShared(Kind::List, new List()); }
Value Value::NewMap() { return fromShared(Kind::Map, new Map()); }
Value Value::NewAnyMap() { return fromShared(Kind::AnyMap, new AnyMap()); }
// Takes over the caller's reference without raising the count; the caller must not delete `fn`
// afterwards.
Value Value::FromFunction(Function* fn) noexcept { return fromShared(Kind::Function, fn); }

namespace {
// Containers carved from an arena give their room back to it.
template <class Container>
void destroyContainer(Container* c) noexcept {
  // Tested while the object is still alive, since the mark is part of it. An arena object was not
  // obtained from new, so it must not reach delete.
  if (c->inArena()) {
    c->~Container();
    detail::Arena::Release(c);
  } else {
    delete c;
  }
}
}  // namespace

// Runs when release() drops the last reference. Shared has no virtual destructor, so the pointer
// is cast to its concrete type before it is destroyed.
void Value::destroy() noexcept {
  detail::Shared* p = ptr();
  switch (kind_) {
    case Kind::String:
    case Kind::Bytes:
      detail::TextRep::free(static_cast<detail::TextRep*>(p));
      break;
    case Kind::Time:
      // Times, like AnyMaps and functions below, are deleted without looking at the arena mark, so
      // they have to be created with plain new.
      delete static_cast<detail::TimeRep*>(p);
      break;
    case Kind::List:
      destroyContainer(static_cast<List*>(p));
      break;
    case Kind::Map:
      destroyContainer(static_cast<Map*>(p));
      break;
    case Kind::AnyMap:
      delete static_cast<AnyMap*>(p);
      break;
    case Kind::Function:
      delete static_cast<Function*>(p);
      break;
    default:
      break;
  }
}

namespace {

bool sameValue(const Value& a, const Value& b, bool inOrder, std::size_t& depth);

bool isNaNKey(const Value& key) { return key.isFloat() && std::isnan(key.asFloat()); }

// Same size and, for every key of `x`, the same value under it in `y`; in order, also the
// same key at every position.
template <class M>
bool sameEntries(const M& x, const M& y, bool inOrder, std::size_t& depth) {
  if (x.size() != y.size()) return false;
  if (inOrder) {
    // The sizes are equal, so `other` cannot run past the end while `x` is walked.
    auto other = y.entries().begin();
    for (const auto& [k, v] : x.entries()) {
      const auto& [l, w] = *other;
      ++other;
      if constexpr (std::is_same_v<M, Map>) {
        if (k != l) return false;
      } else {
        if (!sameValue(k, l, true, depth)) return false;
      }
      if (!sameValue(v, w, true, depth)) return false;
    }
    return true;
  }
  // AnyMap keys that are NaN match no key, not even themselves, so a map may hold several
  // and find() never reaches them: they pair off by value instead, each with one of its own.
  std::vector<const Value*> nanItems;
  if constexpr (std::is_same_v<M, AnyMap>) {
    for (const auto& [k, v] : y.entries())
      if (isNaNKey(k)) nanItems.push_back(&v);
  }
  for (const auto& [k, v] : x.entries()) {
    if constexpr (std::is_same_v<M, AnyMap>) {
      if (isNaNKey(k)) {
        auto match = std::find_if(nanItems.begin(), nanItems.end(),
                                  [&](const Value* w) { return sameValue(v, *w, false, depth); });
        if (match == nanItems.end()) return false;
        // A matched item is used up. With NaN items {p, q} against {q, q}, p finds no partner and
        // the maps differ.
        nanItems.erase(match);
        continue;
      }
    }
    // Checking one direction is enough: with equal sizes and distinct keys, `y` has no room for an
    // extra one.
    const Value* w = y.find(k);
    if (!w || !sameValue(v, *w, false, depth)) return false;
  }
  return true;
}

bool sameValue(const Value& a, const Value& b, bool inOrder, std::size_t& depth) {
  if (a.kind() != b.kind()) return false;
  // One container is the same as itself, however deep or even cyclic it is.
  if (!a.isScalar() && a.sameObject(b)) return true;
  const NestingLevel level(depth);
  // Scalars are still compared past the limit, so the content of the deepest allowed container
  // counts.
  if (level.tooDeep() && !a.isScalar()) return false;
  switch (a.kind()) {
    case Kind::Null:
      return true;
    case Kind::Bool:
      return a.asBool() == b.asBool();
    case Kind::Int:
      return a.asInt() == b.asInt();
    case Kind::Uint:
      return a.asUint() == b.asUint();
    case Kind::Float: {
      // -0 and +0 are told apart; every NaN is the same as every other.
      const double x = a.asFloat(), y = b.asFloat();
      if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
      // 0.0 == -0.0 holds, so the sign needs its own test.
      return x == y && std::signbit(x) == std::signbit(y);
    }
    case Kind::String:
    case Kind::Bytes:
      return a.asString() == b.asString();
    case Kind::Time:
      return a.asTime() == b.asTime();
    case Kind::List: {
      const List& x = a.asList();
      const List& y = b.asList();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (!sameValue(x[i], y[i], inOrder, depth)) return false;
      return true;
    }
    case Kind::Map:
      return sameEntries(a.asMap(), b.asMap(), inOrder, depth);
    case Kind::AnyMap:
      return sameEntries(a.asAnyMap(), b.asAnyMap(), inOrder, depth);
    case Kind::Function:
      // Functions have no content to compare, so two distinct ones differ.
      return a.sameObject(b);
  }
  return false;
}

}  // namespace

bool SameValue(const Value& a, const Value& b) {
  std::size_t depth = 0;
  return sameValue(a, b, false, depth);
}

bool SameValueInOrder(const Value& a, const Value& b) {
  std::size_t depth = 0;
  return sameValue(a, b, true, depth);
}

namespace {

// Nothing remembers what was already copied, so a container reached by two paths becomes two
// containers in the copy.
Value deepCopy(const Value& v, std::size_t& depth) {
  const NestingLevel level(depth);
  // Hands back a shared reference, which ends the walk on a cycle: a list holding itself is
  // unrolled to the limit, and the innermost copy refers to the original.
  if (level.tooDeep()) return v;
  switch (v.kind()) {
    case Kind::List: {
      const List& from = v.asList();
      Value out = Value::FromList(List::WithCapacity(from.size()));
      List& to = out.asList();
      for (const Value& item : from) to.push_back(deepCopy(item, depth));
      return out;
    }
    case Kind::Map: {
      const Map& from = v.asMap();
      Value out = Value::FromMap(Map::WithCapacity(from.size()));
      Map& to = out.asMap();
      // Keys of one map are already distinct, so the result of insertNew() needs no check.
      for (const auto& [key, item] : from.entries()) to.insertNew(key, deepCopy(item, depth));
      return out;
    }
    case Kind::AnyMap: {
      const AnyMap& from = v.asAnyMap();
      Value out = Value::NewAnyMap();
      AnyMap& to = out.asAnyMap();
      to.reserve(from.size());
      // Keys go in as they are; only the items are copied deeply. NaN keys match nothing, so
      // several of them stay separate entries.
      for (const auto& [key, item] : from.entries()) to.set(key, deepCopy(item, depth));
      return out;
    }
    default:
      return v;  // scalars are immutable; functions hold no data of ours
  }
}

}  // namespace

Value DeepCopy(const Value& v) {
  std::size_t depth = 0;
  return deepCopy(v, depth);
}

void PrintTo(const Value& v, std::ostream* os) {
  *os << KindName(v.kind()) << "(" << ToString(v) << ")";
}

}  // namespace tavlo
