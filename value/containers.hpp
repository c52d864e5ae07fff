// The shared containers of a Value: List, Map (text keys) and AnyMap (scalar keys).
//
// Maps keep their entries in a flat vector, which is the fastest layout for the small maps
// that dominate real data; once a map grows past a handful of entries it also keeps an
// open-addressing index of positions so lookups stay O(1). Entries stay in the order their
// keys first entered the map: a new key goes last, setting a present key keeps its place, and
// an erased key that comes back goes last. A small map closes the gap of an erased entry at
// once; an indexed map leaves a vacant slot that iteration skips and compacts once vacant
// slots outnumber live ones, so erasing stays amortised O(1) at any size.
//
// Public header of the value library, reached through value/value.hpp: it needs Value
// complete, so include value/value.hpp rather than this file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "value/map_key.hpp"

namespace tavlo {

namespace detail {

// Positions of entries by key hash: linear probing with backward-shift deletion. Each slot
// keeps the entry's position + 1 (0 = empty) and 32 bits of its hash, so the index can
// reorganise itself without looking at keys. Keys are compared through the owner's entry
// vector. The home slot comes from the top bits of the stored hash times a large odd
// constant, which depend on all of its bits: keys whose hashes share their low bits do not
// share a slot. (The hashes are seeded per process: see value/hash.hpp.)
class PositionIndex {
 public:
  template <class Eq>
  std::int64_t find(std::size_t hash, Eq&& matches) const noexcept {
    if (slots_.empty()) return -1;
    const auto h = static_cast<std::uint32_t>(hash);
    for (std::size_t i = home(h);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.pos == 0) return -1;
      if (s.hash == h && matches(s.pos - 1)) return s.pos - 1;
    }
  }
  // Rebuilds for `count` entries (none vacant) whose hashes `hashOf(position)` gives.
  template <class HashOf>
  void rebuild(std::size_t count, HashOf&& hashOf) {
    std::size_t cap = 32;
    unsigned bits = 5;
    while (cap < count * 2) {
      cap <<= 1;
      ++bits;
    }
    slots_.assign(cap, Slot{});
    mask_ = static_cast<std::uint32_t>(cap - 1);
    shift_ = 64 - bits;
    for (std::size_t p = 0; p < count; ++p) place(hashOf(p), p);
  }
  // Whether adding one more entry to `count` live ones needs a larger table.
  bool full(std::size_t count) const noexcept { return (count + 1) * 2 > slots_.size(); }
  // Places the entry at `position`; the table has room (see full()).
  void add(std::size_t hash, std::size_t position) noexcept { place(hash, position); }
  // Forgets the entry at `position`.
  void remove(std::size_t hash, std::size_t position) noexcept;
  bool active() const noexcept { return !slots_.empty(); }
  void clear() noexcept {
    slots_.clear();
    mask_ = 0;
  }
  // The most slots one lookup of a present key visits: a measure of clustering.
  std::size_t longestProbe() const noexcept;

 private:
  struct Slot {
    std::uint32_t pos = 0;
    std::uint32_t hash = 0;
  };
  std::size_t home(std::uint32_t h) const noexcept {
    return static_cast<std::size_t>((std::uint64_t{h} * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void place(std::size_t hash, std::size_t position) noexcept {
    const auto h = static_cast<std::uint32_t>(hash);
    std::size_t i = home(h);
    while (slots_[i].pos != 0) i = (i + 1) & mask_;
    slots_[i] = Slot{static_cast<std::uint32_t>(position + 1), h};
  }
  std::size_t slotOf(std::size_t hash, std::size_t position) const noexcept {
    std::size_t i = home(static_cast<std::uint32_t>(hash));
    while (slots_[i].pos != position + 1) i = (i + 1) & mask_;
    return i;
  }
  std::vector<Slot> slots_;
  // Positions are 32 bits, so a table has at most 2^32 slots.
  std::uint32_t mask_ = 0;
  std::uint32_t shift_ = 0;
};

// Below this many entries a linear scan beats hashing.
inline constexpr std::size_t kIndexThreshold = 12;

// The entries of a map in order, without its vacant slots.
template <class E>
class EntryRange {
 public:
  class iterator {
   public:
    using value_type = E;
    using difference_type = std::ptrdiff_t;
    using reference = E&;
    using pointer = E*;
    using iterator_category = std::forward_iterator_tag;
    iterator() = default;
    iterator(E* at, E* end) noexcept : at_(at), end_(end) { skip(); }
    E& operator*() const noexcept { return *at_; }
    E* operator->() const noexcept { return at_; }
    iterator& operator++() noexcept {
      ++at_;
      skip();
      return *this;
    }
    iterator operator++(int) noexcept {
      iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b) noexcept { return a.at_ == b.at_; }

   private:
    void skip() noexcept {
      while (at_ != end_ && VacantSlot::Is(at_->second)) ++at_;
    }
    E* at_ = nullptr;
    E* end_ = nullptr;
  };

  EntryRange(E* first, E* last, std::size_t live) noexcept
      : first_(first), last_(last), live_(live) {}
  iterator begin() const noexcept { return iterator(first_, last_); }
  iterator end() const noexcept { return iterator(last_, last_); }
  std::size_t size() const noexcept { return live_; }
  bool empty() const noexcept { return live_ == 0; }

 private:
  E* first_;
  E* last_;
  std::size_t live_;
};

}  // namespace detail

namespace detail {

// The items of a List or the entries of a Map: a growable array that starts either empty or
// in storage the container was allocated with (right after its header, capacity fixed at
// creation). Growing past that capacity moves the items to a separate heap buffer.
template <class T>
class ItemStore {
 public:
  ItemStore() = default;
  // Uses `area`, raw storage for `capacity` items that outlives this store.
  ItemStore(T* area, std::uint32_t capacity) noexcept : data_(area), capBits_(capacity << 1) {}
  ItemStore(const ItemStore&) = delete;
  ItemStore& operator=(const ItemStore&) = delete;
  ~ItemStore() {
    clear();
    if (ownsBuffer()) ::operator delete(data_);
  }

  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capBits_ >> 1; }
  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  T& operator[](std::size_t i) noexcept { return data_[i]; }
  const T& operator[](std::size_t i) const noexcept { return data_[i]; }
  T& back() noexcept { return data_[size_ - 1]; }

  void reserve(std::size_t n) {
    if (n > capacity()) reallocate(n);
  }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == capacity()) grow(size_ + 1);
    T* slot = ::new (static_cast<void*>(data_ + size_)) T(std::forward<Args>(args)...);
    ++size_;
    return *slot;
  }
  void pop_back() noexcept {
    --size_;
    data_[size_].~T();
  }
  // Inserts at position i; later items move one place towards the end.
  void insert(std::size_t i, T v) {
    if (i == size_) {
      emplace_back(std::move(v));
      return;
    }
    if (size_ == capacity()) grow(size_ + 1);  // before reading back(), which growing moves
    emplace_back(std::move(back()));
    for (std::size_t k = size_ - 2; k > i; --k) data_[k] = std::move(data_[k - 1]);
    data_[i] = std::move(v);
  }
  // Removes position i; later items move one place down.
  void erase(std::size_t i) noexcept {
    for (std::size_t k = i + 1; k < size_; ++k) data_[k - 1] = std::move(data_[k]);
    pop_back();
  }
  void resize(std::size_t n) {
    while (size_ > n) pop_back();
    if (n > size_) {
      if (n > capacity()) grow(n);
      while (size_ < n) emplace_back();
    }
  }
  void clear() noexcept {
    while (size_ > 0) pop_back();
  }

 private:
  static constexpr std::size_t kMaxCapacity = 0x7fffffff;
  bool ownsBuffer() const noexcept { return capBits_ & 1; }
  void grow(std::size_t needed) {
    std::size_t cap = capacity() * 2;
    reallocate(cap < needed ? needed : cap);
  }
  void reallocate(std::size_t n) {
    if (n > kMaxCapacity) {
      if (size_ >= kMaxCapacity) throw std::length_error("container too large");
      n = kMaxCapacity;
    }
    static_assert(std::is_nothrow_move_constructible_v<T>);
    T* fresh = static_cast<T*>(::operator new(n * sizeof(T)));
    for (std::size_t k = 0; k < size_; ++k) {
      ::new (static_cast<void*>(fresh + k)) T(std::move(data_[k]));
      data_[k].~T();
    }
    if (ownsBuffer()) ::operator delete(data_);
    data_ = fresh;
    capBits_ = (static_cast<std::uint32_t>(n) << 1) | 1;
  }

  T* data_ = nullptr;
  std::uint32_t size_ = 0;
  // Capacity << 1, with the low bit set when data_ is a buffer of its own.
  std::uint32_t capBits_ = 0;
};

}  // namespace detail

class List : public detail::Shared {
 public:
  List() = default;
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  // A new List (refcount 1) whose first `capacity` items need no further allocation,
  // carved from `arena` when one is given.
  static List* WithCapacity(std::size_t capacity, detail::Arena* arena = nullptr);
  // Frees what WithCapacity or new allocated.
  static void operator delete(void* p) noexcept { ::operator delete(p); }

  std::size_t size() const noexcept { return items_.size(); }
  bool empty() const noexcept { return items_.size() == 0; }
  const Value& operator[](std::size_t i) const noexcept { return items_[i]; }
  Value& operator[](std::size_t i) noexcept { return items_[i]; }
  void push_back(Value v) { items_.emplace_back(std::move(v)); }
  // Inserts at position i; later items move one place towards the end.
  void insert(std::size_t i, Value v) { items_.insert(i, std::move(v)); }
  // Removes position i; later items move one place down.
  void erase(std::size_t i) noexcept { items_.erase(i); }
  void resize(std::size_t n) { items_.resize(n); }
  void reserve(std::size_t n) { items_.reserve(n); }
  void clear() noexcept { items_.clear(); }

  Value* begin() noexcept { return items_.data(); }
  Value* end() noexcept { return items_.data() + items_.size(); }
  const Value* begin() const noexcept { return items_.data(); }
  const Value* end() const noexcept { return items_.data() + items_.size(); }
  std::span<Value> items() noexcept { return {begin(), end()}; }
  std::span<const Value> items() const noexcept { return {begin(), end()}; }

 private:
  List(Value* area, std::uint32_t capacity) noexcept : items_(area, capacity) {}
  detail::ItemStore<Value> items_;
};

// A map from text keys (compared byte-wise) to Values.
class Map : public detail::Shared {
 public:
  using Entry = std::pair<MapKey, Value>;

  Map() = default;
  Map(const Map&) = delete;
  Map& operator=(const Map&) = delete;
  // A new Map (refcount 1) whose first `capacity` entries need no further allocation,
  // carved from `arena` when one is given.
  static Map* WithCapacity(std::size_t capacity, detail::Arena* arena = nullptr);
  // Frees what WithCapacity or new allocated.
  static void operator delete(void* p) noexcept { ::operator delete(p); }

  std::size_t size() const noexcept { return entries_.size() - vacant_; }
  bool empty() const noexcept { return size() == 0; }
  // The value under `key`, or nullptr when the key is absent (a present Null is not nullptr).
  const Value* find(std::string_view key) const noexcept;
  Value* find(std::string_view key) noexcept {
    return const_cast<Value*>(std::as_const(*this).find(key));
  }
  bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }
  // Inserts or replaces.
  void set(std::string_view key, Value v);
  // The entry under `key`, created as Null when absent.
  Value& at(std::string_view key);
  // Adds `key` with `v` when it is absent; false (and no change) when it is present.
  bool insertNew(std::string_view key, Value v);
  // Removes `key`; false when it was absent (no error).
  bool erase(std::string_view key);
  void reserve(std::size_t n) { entries_.reserve(n); }
  void clear() noexcept {
    entries_.clear();
    index_.reset();
    vacant_ = 0;
  }

  // Entries in the order their keys first entered the map.
  detail::EntryRange<const Entry> entries() const noexcept {
    return {entries_.data(), entries_.data() + entries_.size(), size()};
  }
  detail::EntryRange<Entry> entries() noexcept {
    return {entries_.data(), entries_.data() + entries_.size(), size()};
  }
  // Keys in entry order.
  std::vector<std::string_view> keys() const;
  // How many slots of its index the lookup of a present key visits at most (0 for a map
  // without an index): stays small however the keys were chosen.
  std::size_t longestProbe() const noexcept { return index_ ? index_->longestProbe() : 0; }
  // Entries in ascending byte-wise order of their keys.
  std::vector<const Entry*> sorted() const;

 private:
  std::int64_t position(std::string_view key, std::size_t hash) const noexcept;
  Map(Entry* area, std::uint32_t capacity) noexcept : entries_(area, capacity) {}
  bool indexed() const noexcept { return index_ != nullptr; }
  // Closes the vacant slots (keeping the order) and rebuilds the index.
  void reindex();
  std::uint32_t vacant_ = 0;  // vacant slots among entries_ (only in indexed maps)
  detail::ItemStore<Entry> entries_;
  // Only maps past kIndexThreshold entries have one; most maps are small.
  std::unique_ptr<detail::PositionIndex> index_;
};

// A map whose keys are scalar Values. Two keys are the same only with the same kind and equal
// values; Float keys compare numerically and NaN matches nothing.
class AnyMap : public detail::Shared {
 public:
  using Entry = std::pair<Value, Value>;

  AnyMap() = default;
  AnyMap(const AnyMap&) = delete;
  AnyMap& operator=(const AnyMap&) = delete;
  // A new AnyMap holding all entries of `map` under String keys.
  static Value FromMap(const Map& map);

  std::size_t size() const noexcept { return entries_.size() - vacant_; }
  bool empty() const noexcept { return size() == 0; }
  const Value* find(const Value& key) const noexcept;
  Value* find(const Value& key) noexcept {
    return const_cast<Value*>(std::as_const(*this).find(key));
  }
  bool contains(const Value& key) const noexcept { return find(key) != nullptr; }
  void set(const Value& key, Value v);
  Value& at(const Value& key);
  bool erase(const Value& key);
  void reserve(std::size_t n) { entries_.reserve(n); }
  void clear() noexcept {
    entries_.clear();
    index_.reset();
    vacant_ = 0;
  }

  // Entries in the order their keys first entered the map.
  detail::EntryRange<const Entry> entries() const noexcept {
    return {entries_.data(), entries_.data() + entries_.size(), size()};
  }
  detail::EntryRange<Entry> entries() noexcept {
    return {entries_.data(), entries_.data() + entries_.size(), size()};
  }
  // Keys in entry order.
  std::vector<Value> keys() const;
  // As Map::longestProbe.
  std::size_t longestProbe() const noexcept { return index_ ? index_->longestProbe() : 0; }
  // Entries ordered by key: by kind first (the order of Kind), then naturally within a kind
  // (numbers by value, texts byte-wise, false before true, times by instant).
  std::vector<const Entry*> sorted() const;

  // Key identity as the map uses it.
  static bool KeyEqual(const Value& a, const Value& b) noexcept;
  static std::size_t KeyHash(const Value& key) noexcept;
  // Total order used by sorted() and the printed form.
  static bool KeyLess(const Value& a, const Value& b) noexcept;

 private:
  std::int64_t position(const Value& key, std::size_t hash) const noexcept;
  void reindex();
  std::vector<Entry> entries_;
  std::size_t vacant_ = 0;  // vacant slots among entries_ (only in indexed maps)
  // Only maps past kIndexThreshold entries have one; most maps are small.
  std::unique_ptr<detail::PositionIndex> index_;
};

}  // namespace tavlo
