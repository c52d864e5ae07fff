// The dynamically typed Value shared by the notation, the queries, the renderer and the
// expression language.
//
// A Value is 16 bytes. Scalars are held inline (short strings and byte strings of up to 14
// bytes too); longer texts, times, containers and functions live on the heap behind an
// intrusive, atomically counted reference. Scalars behave as plain values: a heap-held text
// is immutable, so sharing it is indistinguishable from copying it. Containers (List, Map,
// AnyMap) are shared: copying a Value copies a reference, and a change made through one
// reference is seen through every other.
//
// Public headers of the value library (everything under value/internal/ is not):
//   value/value.hpp       Value, Kind: the 16-byte dynamic value
//   value/containers.hpp  List, Map, AnyMap      value/map_key.hpp  MapKey: a Map's text key
//   value/time.hpp        Time: instants with offset and zone name
//   value/function.hpp    Function, FuncType: host callables inside data
//   value/print.hpp       ToString: the default printed form
//   value/format.hpp      Format: printf-style messages over Values
//   value/limits.hpp      the named limits every library enforces
//   value/hash.hpp        TextHash: the per-process seeded hash of keys from input
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "value/time.hpp"

namespace tavlo {

enum class Kind : std::uint8_t {
  Null,
  Bool,
  Int,
  Uint,
  Float,
  String,
  Bytes,
  Time,
  List,
  Map,
  AnyMap,
  Function,
};

// The kind name that messages print for %T.
std::string_view KindName(Kind kind) noexcept;

class List;
class Map;
class AnyMap;
class Function;

namespace detail {
// Base of every heap-held part of a Value. The count is atomic so that values may be read
// from several threads at once (for example a syntax tree's literals shared by interpreters).
class Arena;
struct Shared {
  // Set in `refs` of an object carved from an arena (value/internal/arena.hpp), which gives
  // its room back to the arena instead of the heap.
  static constexpr std::uint32_t kInArena = std::uint32_t{1} << 31;
  // The number of Values referring to this object, plus kInArena for an arena's object.
  mutable std::atomic<std::uint32_t> refs{1};
  std::uint32_t useCount() const noexcept {
    return refs.load(std::memory_order_relaxed) & ~kInArena;
  }
  bool inArena() const noexcept { return refs.load(std::memory_order_relaxed) & kInArena; }
};
// The heap form of a text: the count, then the bytes. The size is kept in the Values that
// refer to it (beside the pointer), which saves the room of one in every long text.
struct TextRep : Shared {
  char* data() noexcept { return reinterpret_cast<char*>(this + 1); }
  const char* data() const noexcept { return reinterpret_cast<const char*>(this + 1); }
  static TextRep* make(std::string_view s, Arena* arena = nullptr);
  static void free(TextRep* rep) noexcept;
};

struct TimeRep;
struct VacantSlot;
// Reports an accessor called on a value of another kind, then aborts.
[[noreturn]] void WrongKind(const char* accessor, Kind found) noexcept;
}  // namespace detail

class Value {
 public:
  static constexpr std::size_t kInlineCapacity = 14;

  Value() noexcept { setKind(Kind::Null); }
  Value(std::nullptr_t) noexcept : Value() {}
  template <class T>
  requires std::same_as<T, bool> Value(T b)
  noexcept {
    setKind(Kind::Bool);
    raw_[0] = b ? 1 : 0;
  }
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Value(T n)
  noexcept {
    if constexpr (std::is_signed_v<T>) {
      setKind(Kind::Int);
      store(static_cast<std::int64_t>(n));
    } else {
      setKind(Kind::Uint);
      store(static_cast<std::uint64_t>(n));
    }
  }
  Value(double f) noexcept {
    setKind(Kind::Float);
    store(f);
  }
  Value(float f) noexcept : Value(static_cast<double>(f)) {}
  Value(std::string_view s) { setText(Kind::String, s); }
  Value(const char* s) : Value(std::string_view(s)) {}
  Value(const std::string& s) : Value(std::string_view(s)) {}
  // A String whose text, when it is not held inline, is carved from `arena`.
  Value(std::string_view s, detail::Arena* arena) { setText(Kind::String, s, arena); }

  static Value FromBytes(std::string_view bytes) {
    Value v;
    v.setText(Kind::Bytes, bytes);
    return v;
  }
  static Value FromTime(const tavlo::Time& t);
  // The String of `a` followed by `b`, written once into its own storage.
  static Value Joined(std::string_view a, std::string_view b);
  static Value NewList();
  static Value NewMap();
  static Value NewAnyMap();
  // Takes over a container the caller built (refcount 1, as created by make*).
  static Value FromList(List* list) noexcept;
  static Value FromMap(Map* map) noexcept;
  static Value FromAnyMap(AnyMap* map) noexcept;
  static Value FromFunction(Function* fn) noexcept;

  Value(const Value& other) noexcept { copyFrom(other); }
  Value(Value&& other) noexcept {
    std::memcpy(this, &other, sizeof(Value));
    other.setKindRaw(Kind::Null);
  }
  Value& operator=(const Value& other) noexcept {
    if (this != &other) {
      Value copy(other);
      swap(copy);
    }
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(this, &other, sizeof(Value));
      other.setKindRaw(Kind::Null);
    }
    return *this;
  }
  ~Value() { release(); }

  void swap(Value& other) noexcept {
    unsigned char tmp[sizeof(Value)];
    std::memcpy(tmp, this, sizeof(Value));
    std::memcpy(static_cast<void*>(this), &other, sizeof(Value));
    std::memcpy(static_cast<void*>(&other), tmp, sizeof(Value));
  }

  Kind kind() const noexcept { return kind_; }
  bool isNull() const noexcept { return kind_ == Kind::Null; }
  bool isBool() const noexcept { return kind_ == Kind::Bool; }
  bool isInt() const noexcept { return kind_ == Kind::Int; }
  bool isUint() const noexcept { return kind_ == Kind::Uint; }
  bool isFloat() const noexcept { return kind_ == Kind::Float; }
  bool isString() const noexcept { return kind_ == Kind::String; }
  bool isBytes() const noexcept { return kind_ == Kind::Bytes; }
  bool isTime() const noexcept { return kind_ == Kind::Time; }
  bool isList() const noexcept { return kind_ == Kind::List; }
  bool isMap() const noexcept { return kind_ == Kind::Map; }
  bool isAnyMap() const noexcept { return kind_ == Kind::AnyMap; }
  bool isFunction() const noexcept { return kind_ == Kind::Function; }
  // Scalars: everything but containers and functions.
  bool isScalar() const noexcept { return kind_ <= Kind::Time; }

  // Content accessors. Each has a precondition: the value is of the accessor's kind
  // (asString(): a String or a Bytes value). It is checked in every build: a call on another
  // kind stops the program with a message naming the accessor and the kind it met. Code that
  // does not know the kind tests it first (is*(), kind()) or uses the try* forms below.
  bool asBool() const noexcept {
    require(Kind::Bool, "asBool");
    return raw_[0] != 0;
  }
  std::int64_t asInt() const noexcept {
    require(Kind::Int, "asInt");
    return load<std::int64_t>();
  }
  std::uint64_t asUint() const noexcept {
    require(Kind::Uint, "asUint");
    return load<std::uint64_t>();
  }
  double asFloat() const noexcept {
    require(Kind::Float, "asFloat");
    return load<double>();
  }
  // The text of a String or the bytes of a Bytes value.
  std::string_view asString() const noexcept;
  const tavlo::Time& asTime() const noexcept;
  // Containers are shared and mutable through any handle, like a shared pointer.
  List& asList() const noexcept;
  Map& asMap() const noexcept;
  AnyMap& asAnyMap() const noexcept;
  Function& asFunction() const noexcept;

  // Checked accessors: the content, or nothing (nullptr) when the value is of another kind.
  std::optional<bool> tryBool() const noexcept {
    return isBool() ? std::optional<bool>(raw_[0] != 0) : std::nullopt;
  }
  std::optional<std::int64_t> tryInt() const noexcept {
    return isInt() ? std::optional(load<std::int64_t>()) : std::nullopt;
  }
  std::optional<std::uint64_t> tryUint() const noexcept {
    return isUint() ? std::optional(load<std::uint64_t>()) : std::nullopt;
  }
  std::optional<double> tryFloat() const noexcept {
    return isFloat() ? std::optional(load<double>()) : std::nullopt;
  }
  // The text of a String or the bytes of a Bytes value.
  std::optional<std::string_view> tryString() const noexcept {
    return isString() || isBytes() ? std::optional(asString()) : std::nullopt;
  }
  const tavlo::Time* tryTime() const noexcept { return isTime() ? &asTime() : nullptr; }
  List* tryList() const noexcept { return isList() ? &asList() : nullptr; }
  Map* tryMap() const noexcept { return isMap() ? &asMap() : nullptr; }
  AnyMap* tryAnyMap() const noexcept { return isAnyMap() ? &asAnyMap() : nullptr; }
  Function* tryFunction() const noexcept { return isFunction() ? &asFunction() : nullptr; }

  // True when both values refer to the same heap object (containers, functions).
  bool sameObject(const Value& other) const noexcept {
    return kind_ == other.kind_ && kind_ >= Kind::List && ptr() == other.ptr();
  }

 private:
  friend struct detail::TextRep;
  friend struct detail::VacantSlot;

  // Stops the program unless the value is of kind `k`: the precondition of `accessor`.
  void require(Kind k, const char* accessor) const noexcept {
    if (kind_ != k) [[unlikely]]
      detail::WrongKind(accessor, kind_);
  }
  void setKind(Kind k) noexcept {
    std::memset(raw_, 0, sizeof(raw_));
    small_ = 0;
    kind_ = k;
  }
  void setKindRaw(Kind k) noexcept {
    kind_ = k;
    small_ = 0;
  }
  template <class T>
  void store(T v) noexcept {
    std::memcpy(raw_, &v, sizeof(T));
  }
  template <class T>
  T load() const noexcept {
    T v;
    std::memcpy(&v, raw_, sizeof(T));
    return v;
  }
  detail::Shared* ptr() const noexcept { return load<detail::Shared*>(); }
  // The size of a text on the heap, in the bytes after the pointer.
  static constexpr std::size_t kHeapSizeBytes = 6;
  static_assert(sizeof(void*) + kHeapSizeBytes <= kInlineCapacity);
  void storeHeapSize(std::uint64_t n) noexcept {
    for (std::size_t i = 0; i < kHeapSizeBytes; ++i)
      raw_[sizeof(void*) + i] = static_cast<unsigned char>(n >> (8 * i));
  }
  std::size_t heapSize() const noexcept {
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < kHeapSizeBytes; ++i)
      n |= std::uint64_t{raw_[sizeof(void*) + i]} << (8 * i);
    return static_cast<std::size_t>(n);
  }
  // small_ is 1 + the length of an inline text; 0 means the text is on the heap.
  bool isHeap() const noexcept {
    switch (kind_) {
      case Kind::String:
      case Kind::Bytes:
        return small_ == 0;
      case Kind::Time:
      case Kind::List:
      case Kind::Map:
      case Kind::AnyMap:
      case Kind::Function:
        return true;
      default:
        return false;
    }
  }
  static Value fromShared(Kind k, detail::Shared* p) noexcept {
    Value v;
    v.setKind(k);
    v.store(p);
    return v;
  }
  void setText(Kind k, std::string_view s, detail::Arena* arena = nullptr);
  void copyFrom(const Value& other) noexcept {
    std::memcpy(static_cast<void*>(this), &other, sizeof(Value));
    if (isHeap()) ptr()->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept {
    if (isHeap() &&
        (ptr()->refs.fetch_sub(1, std::memory_order_acq_rel) & ~detail::Shared::kInArena) == 1)
      destroy();
  }
  void destroy() noexcept;

  alignas(8) unsigned char raw_[kInlineCapacity];
  std::uint8_t small_;
  Kind kind_;
};

static_assert(sizeof(Value) == 16, "Value must stay 16 bytes");

inline void swap(Value& a, Value& b) noexcept { a.swap(b); }

namespace detail {
// The value of a map entry whose key was erased: a Null with a mark no other Value carries.
// Maps skip such entries and never hand them out.
struct VacantSlot {
  static constexpr std::uint8_t kMark = 0xFF;
  static Value Make() noexcept {
    Value v;
    v.small_ = kMark;
    return v;
  }
  static bool Is(const Value& v) noexcept { return v.kind_ == Kind::Null && v.small_ == kMark; }
};
}  // namespace detail

// Deep structural identity, for tests and for telling values apart: same kinds, same
// contents, containers compared item by item (maps regardless of entry order). Floats
// compare by value with the sign of zero: -0 and 0 differ, and NaN is the same as NaN. A
// container is the same as itself at any depth; two distinct containers nested deeper than
// kMaxNestingDepth compare as different.
bool SameValue(const Value& a, const Value& b);
// SameValue that also wants the entries of every map in the same order.
bool SameValueInOrder(const Value& a, const Value& b);

// A copy of `v` that shares no container with it: lists and maps are copied at every level,
// so changing one never changes the other. Containers nested deeper than kMaxNestingDepth
// (or reached again through a cycle that deep) are shared, not copied.
Value DeepCopy(const Value& v);

// gtest and debugging: the kind and the printed form.
void PrintTo(const Value& v, std::ostream* os);

}  // namespace tavlo

#include "value/containers.hpp"
#include "value/function.hpp"

namespace tavlo {
inline Value Value::FromList(List* list) noexcept { return fromShared(Kind::List, list); }
inline Value Value::FromMap(Map* map) noexcept { return fromShared(Kind::Map, map); }
inline Value Value::FromAnyMap(AnyMap* map) noexcept { return fromShared(Kind::AnyMap, map); }
inline std::string_view Value::asString() const noexcept {
  if (kind_ != Kind::String && kind_ != Kind::Bytes) [[unlikely]]
    detail::WrongKind("asString", kind_);
  if (small_ != 0) return {reinterpret_cast<const char*>(raw_), std::size_t(small_ - 1)};
  const auto* rep = static_cast<const detail::TextRep*>(ptr());
  return {rep->data(), heapSize()};
}
inline List& Value::asList() const noexcept {
  require(Kind::List, "asList");
  return *static_cast<List*>(ptr());
}
inline Map& Value::asMap() const noexcept {
  require(Kind::Map, "asMap");
  return *static_cast<Map*>(ptr());
}
inline AnyMap& Value::asAnyMap() const noexcept {
  require(Kind::AnyMap, "asAnyMap");
  return *static_cast<AnyMap*>(ptr());
}
}  // namespace tavlo
