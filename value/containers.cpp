/*
 * Implements the non-inline parts of the value containers, and function values built from a
 * callable. A keyed call hashes the key when an index needs it, asks position() for the entry's
 * place, by index or by linear scan, and then works on the flat entry array. Inserting and erasing
 * keep three things in step: the entries, the count of vacant slots and the index, which holds
 * positions instead of keys. reindex() brings them back together by closing gaps and rebuilding
 * the index. As that moves entries, pointers and references into a map may not survive the next
 * insertion or erasure.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>

#include "value/hash.hpp"
#include "value/internal/arena.hpp"
#include "value/value.hpp"

namespace tavlo {

namespace detail {

// The entry must be in the index under this very hash, because slotOf() probes until it meets the
// position and has no other way to stop. The loop below ends because full() keeps at least half of
// the slots empty.
void PositionIndex::remove(std::size_t hash, std::size_t position) noexcept {
  std::size_t hole = slotOf(hash, position);
  // Backward shift: pull later members of the probe cluster into the hole when their home
  // slot allows it, so lookups never meet a gap inside their sequence.
  for (std::size_t k = (hole + 1) & mask_; slots_[k].pos != 0; k = (k + 1) & mask_) {
    std::size_t home = this->home(slots_[k].hash);
    // Both distances are taken modulo the table size, so clusters that wrap round the end work
    // too. With 32 slots, hole 31 and k 0, a member whose home is 31 has distance 1 >= 1 and
    // moves; one whose home is 0 has 0 >= 1 and stays, since a lookup starting at 0 would never
    // reach slot 31.
    if (((k - home) & mask_) >= ((k - hole) & mask_)) {
      slots_[hole] = slots_[k];
      hole = k;
    }
  }
  slots_[hole] = Slot{};
}

std::size_t PositionIndex::longestProbe() const noexcept {
  std::size_t longest = 0;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].pos == 0) continue;
    // A member in its home slot counts as 1. In a 32-slot table, one with home 30 that sits in
    // slot 1 counts (1 - 30) & 31 = 3, plus 1, so 4 slots visited.
    longest = std::max(longest, ((i - home(slots_[i].hash)) & mask_) + 1);
  }
  return longest;
}

}  // namespace detail

// ---- List ----

namespace {
// One allocation for a container header followed by room for `capacity` items: the header
// is constructed at the start, the items later in the room after it.
constexpr std::size_t kMaxTrailing = 0x7fffffff;
template <class Container, class Item>
std::pair<void*, Item*> allocateWithRoom(std::size_t capacity, detail::Arena* arena) {
  // The items start directly behind the header, so the header's size must be a multiple of the
  // item alignment, or the first item would be misaligned.
  static_assert(sizeof(Container) % alignof(Item) == 0);
  static_assert(alignof(Item) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  static_assert(alignof(Container) <= 8 && alignof(Item) <= 8, "arena room is 8-byte aligned");
  const std::size_t bytes = sizeof(Container) + capacity * sizeof(Item);
  // Header and items share one block, so the container's operator delete releases both with a
  // single call on the header's address. The items' room is raw here; ItemStore constructs into
  // it.
  void* raw = arena ? arena->allocate(bytes) : ::operator new(bytes);
  return {raw, reinterpret_cast<Item*>(static_cast<std::byte*>(raw) + sizeof(Container))};
}

// Marks a container just constructed in arena room.
template <class Container>
Container* noteArena(Container* c, detail::Arena* arena) noexcept {
  // The plain store replaces the whole word with a count of one plus the arena flag. Relaxed order
  // is enough because the container has not been handed to any other thread yet.
  if (arena) c->refs.store(1 | detail::Shared::kInArena, std::memory_order_relaxed);
  return c;
}
}  // namespace

// (64-bit pointers; 32-bit ones for wasm32.)
static_assert(sizeof(List) == (sizeof(void*) == 8 ? 24 : 16), "List header: count, item store");
static_assert(sizeof(Map) == (sizeof(void*) == 8 ? 32 : 24),
              "Map header: count, entry store, index");

List* List::WithCapacity(std::size_t capacity, detail::Arena* arena) {
  // ItemStore keeps the capacity shifted left by one in 32 bits, so a larger value would lose its
  // top bit. Such a request gets an ordinary empty heap List, even when an arena is given, and
  // grows on demand.
  if (capacity > kMaxTrailing) return new List();
  if (capacity == 0)
    return arena ? noteArena(::new (arena->allocate(sizeof(List))) List(), arena) : new List();
  auto [raw, area] = allocateWithRoom<List, Value>(capacity, arena);
  return noteArena(::new (raw) List(area, static_cast<std::uint32_t>(capacity)), arena);
}

// ---- Map ----

Map* Map::WithCapacity(std::size_t capacity, detail::Arena* arena) {
  if (capacity > kMaxTrailing) return new Map();
  if (capacity == 0)
    return arena ? noteArena(::new (arena->allocate(sizeof(Map))) Map(), arena) : new Map();
  auto [raw, area] = allocateWithRoom<Map, Entry>(capacity, arena);
  return noteArena(::new (raw) Map(area, static_cast<std::uint32_t>(capacity)), arena);
}

namespace {
std::size_t hashText(std::string_view s) noexcept { return detail::HashBytes(s.data(), s.size()); }
}  // namespace

// `hash` matters only when there is an index; callers pass 0 otherwise. The index compares just 32
// bits of the hash, so the key comparison decides. The linear scan need not skip vacant slots,
// because only indexed maps have them.
std::int64_t Map::position(std::string_view key, std::size_t hash) const noexcept {
  if (indexed()) return index_->find(hash, [&](std::size_t p) { return entries_[p].first == key; });
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].first == key) return static_cast<std::int64_t>(i);
  return -1;
}

const Value* Map::find(std::string_view key) const noexcept {
  std::int64_t p = position(key, indexed() ? hashText(key) : 0);
  return p < 0 ? nullptr : &entries_[static_cast<std::size_t>(p)].second;
}

// An absent key is appended with a Null value. The returned reference points into entries_, so it
// must be used before the next insertion or erasure.
Value& Map::at(std::string_view key) {
  const bool hasIndex = indexed();
  const std::size_t h = hasIndex || entries_.size() >= detail::kIndexThreshold ? hashText(key) : 0;
  std::int64_t p = position(key, h);
  if (p >= 0) return entries_[static_cast<std::size_t>(p)].second;
  // The table is kept at most half full. With 32 slots the 16th live entry still fits (16 * 2 =
  // 32), while the 17th needs 34 and makes reindex() build 64 slots. The entry is appended first
  // so that the rebuild covers it.
  if (hasIndex && index_->full(size())) {
    entries_.emplace_back(MapKey(key), Value());
    reindex();
  } else {
    entries_.emplace_back(MapKey(key), Value());
    if (hasIndex) {
      // The position counts vacant slots as well, so it comes from entries_.size() and not from
      // size().
      index_->add(h, entries_.size() - 1);
    } else if (entries_.size() > detail::kIndexThreshold) {
      // The 13th entry is the first to exceed the threshold of 12; the new index takes in the
      // earlier entries too.
      index_ = std::make_unique<detail::PositionIndex>();
      reindex();
    }
  }
  // Read only now, because reindex() may have moved the new entry. It keeps the order, so the
  // entry is still the last one.
  return entries_.back().second;
}

void Map::set(std::string_view key, Value v) { at(key) = std::move(v); }

// at() changes the live count only when it adds an entry, so an unchanged size() means that the
// key was present. Compaction inside at() does not disturb this, as it drops vacant slots that
// size() never counted.
bool Map::insertNew(std::string_view key, Value v) {
  const std::size_t before = size();
  Value& slot = at(key);
  if (size() == before) return false;
  slot = std::move(v);
  return true;
}

// index_ must already exist here, unlike in AnyMap::reindex(), which creates it.
void Map::reindex() {
  if (vacant_ > 0) {
    std::size_t to = 0;
    for (std::size_t from = 0; from < entries_.size(); ++from) {
      if (detail::VacantSlot::Is(entries_[from].second)) continue;
      // Live entries slide down in order: a, vacant, c, vacant, e becomes a, c, e with `to` ending
      // at 3. The check avoids moving an entry onto itself.
      if (to != from) entries_[to] = std::move(entries_[from]);
      ++to;
    }
    entries_.resize(to);
    vacant_ = 0;
  }
  index_->rebuild(entries_.size(), [this](std::size_t i) { return hashText(entries_[i].first); });
}

bool Map::erase(std::string_view key) {
  if (!indexed()) {
    // Small maps close the gap at once.
    const std::int64_t found = position(key, 0);
    if (found < 0) return false;
    entries_.erase(static_cast<std::size_t>(found));
    return true;
  }
  const std::size_t h = hashText(key);
  const std::int64_t found = position(key, h);
  if (found < 0) return false;
  const auto p = static_cast<std::size_t>(found);
  // The index entry goes first, while position p still belongs to this key. The hash was taken
  // before the entry is cleared, so `key` is not read after this point.
  index_->remove(h, p);
  if (p + 1 == entries_.size()) {
    entries_.pop_back();
    // Trailing vacant slots go along with the last entry, so the last slot of a map is always
    // live. Erasing d from a, vacant, vacant, d leaves just a. These slots left the index when
    // they were vacated.
    while (entries_.size() > 0 && detail::VacantSlot::Is(entries_.back().second)) {
      entries_.pop_back();
      --vacant_;
    }
    // Live entries have dropped by one, so vacant slots further forward may now outnumber them.
    if (vacant_ > size()) reindex();
    return true;
  }
  // The slot stays in place, so the positions the index holds for later entries remain right.
  // Clearing the key and value lets go of their contents now instead of at compaction.
  entries_[p].first = MapKey();
  entries_[p].second = detail::VacantSlot::Make();
  ++vacant_;
  // With 30 entries erased from the front, the 15th erasure leaves 15 vacant and 15 live and
  // changes nothing; the 16th leaves 16 against 14 and compacts. The index stays even when few
  // entries remain; only clear() drops it.
  if (vacant_ > size()) reindex();
  return true;
}

std::vector<std::string_view> Map::keys() const {
  std::vector<std::string_view> out;
  out.reserve(size());
  for (const auto& e : entries()) out.push_back(e.first);
  return out;
}

std::vector<const Map::Entry*> Map::sorted() const {
  std::vector<const Entry*> out;
  out.reserve(size());
  for (const auto& e : entries()) out.push_back(&e);
  // Keys are unique, so no two entries tie and an unstable sort gives one definite order. The
  // pointers lead into entries_ and last only as long as the entries stay where they are.
  std::sort(out.begin(), out.end(),
            [](const Entry* a, const Entry* b) { return a->first < b->first; });
  return out;
}

// ---- AnyMap ----

bool AnyMap::KeyEqual(const Value& a, const Value& b) noexcept {
  // Kinds are never converted: Int 1, Uint 1 and Float 1.0 are three separate keys, and a String
  // differs from Bytes with the same content.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Null:
      return true;
    case Kind::Bool:
      return a.asBool() == b.asBool();
    case Kind::Int:
      return a.asInt() == b.asInt();
    case Kind::Uint:
      return a.asUint() == b.asUint();
    case Kind::Float:
      return a.asFloat() == b.asFloat();
    case Kind::String:
    case Kind::Bytes:
      return a.asString() == b.asString();
    case Kind::Time:
      return a.asTime() == b.asTime();
    default:
      return a.sameObject(b);
  }
}

// Keys that KeyEqual() calls equal must hash alike, or an indexed lookup would miss them. This is
// why -0 is turned into +0 before its bits are hashed: the two compare equal but differ in the
// sign bit.
std::size_t AnyMap::KeyHash(const Value& key) noexcept {
  const std::size_t k = static_cast<std::size_t>(key.kind()) * 0x9E3779B97F4A7C15ull;
  switch (key.kind()) {
    case Kind::Null:
      return k;
    case Kind::Bool:
      return k ^ (key.asBool() ? 1 : 2);
    case Kind::Int:
      return k ^ detail::HashWord(std::uint64_t(key.asInt()));
    case Kind::Uint:
      return k ^ detail::HashWord(key.asUint());
    case Kind::Float: {
      double f = key.asFloat();
      if (f == 0) f = 0;  // -0 and +0 are the same key
      std::uint64_t bits = 0;
      std::memcpy(&bits, &f, sizeof bits);
      return k ^ detail::HashWord(bits);
    }
    case Kind::String:
    case Kind::Bytes:
      return k ^ hashText(key.asString());
    case Kind::Time: {
      const Time& t = key.asTime();
      // Unsigned arithmetic: the product wraps instead of overflowing for distant instants.
      const std::uint64_t instant = std::uint64_t(t.seconds) * 1000000007u + std::uint64_t(t.nanos);
      // The shift by 40 leaves the low 24 bits of the offset at the top of the word, so offsets
      // from -8388608 to 8388607 stay distinct.
      return k ^ detail::HashWord(instant ^ (std::uint64_t(std::uint32_t(t.offset)) << 40)) ^
             hashText(t.zone);
    }
    default:
      return k;
  }
}

bool AnyMap::KeyLess(const Value& a, const Value& b) noexcept {
  if (a.kind() != b.kind()) return a.kind() < b.kind();
  switch (a.kind()) {
    case Kind::Bool:
      return !a.asBool() && b.asBool();
    case Kind::Int:
      return a.asInt() < b.asInt();
    case Kind::Uint:
      return a.asUint() < b.asUint();
    case Kind::Float: {
      double x = a.asFloat(), y = b.asFloat();
      // NaN sorts before every number, and two NaNs tie. With a plain x < y, NaN would tie with
      // every number, and the sort needs ties to be transitive.
      if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && !std::isnan(y);
      return x < y;
    }
    case Kind::String:
    case Kind::Bytes:
      return a.asString() < b.asString();
    case Kind::Time: {
      const Time& x = a.asTime();
      const Time& y = b.asTime();
      // The instant decides first; offset and zone only separate keys that name the same instant.
      if (x.seconds != y.seconds) return x.seconds < y.seconds;
      if (x.nanos != y.nanos) return x.nanos < y.nanos;
      if (x.offset != y.offset) return x.offset < y.offset;
      return x.zone < y.zone;
    }
    default:
      return false;
  }
}

std::int64_t AnyMap::position(const Value& key, std::size_t hash) const noexcept {
  if (index_)
    return index_->find(hash, [&](std::size_t p) { return KeyEqual(entries_[p].first, key); });
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (KeyEqual(entries_[i].first, key)) return static_cast<std::int64_t>(i);
  return -1;
}

const Value* AnyMap::find(const Value& key) const noexcept {
  std::int64_t p = position(key, index_ ? KeyHash(key) : 0);
  return p < 0 ? nullptr : &entries_[static_cast<std::size_t>(p)].second;
}

namespace {

bool isNaN(const Value& key) noexcept {
  return key.kind() == Kind::Float && std::isnan(key.asFloat());
}

// The hash an entry is indexed under. A NaN key matches nothing, so it is never looked up
// and need not sit where its hash points: each goes where its position points instead, or
// NaN keys, which all hash alike, would pile up in one cluster.
std::size_t indexedHash(const Value& key, std::size_t position) noexcept {
  // The result depends on the position, so it changes when compaction moves the entry, and
  // reindex() computes it afresh. erase() never needs it, since position() cannot find a NaN key.
  return isNaN(key) ? detail::HashWord(position) : AnyMap::KeyHash(key);
}

}  // namespace

Value& AnyMap::at(const Value& key) {
  const bool indexed = index_ != nullptr;
  const bool nan = isNaN(key);
  const std::size_t h =
      !nan && (indexed || entries_.size() >= detail::kIndexThreshold) ? KeyHash(key) : 0;
  // Skipping the search for NaN makes each such key a new entry.
  std::int64_t p = nan ? -1 : position(key, h);
  if (p >= 0) return entries_[static_cast<std::size_t>(p)].second;
  entries_.emplace_back(key, Value());
  // The entry is already appended, so size() - 1 is the live count that full() expects. When the
  // table is full, reindex() places the new entry along with the others.
  if (indexed && !index_->full(size() - 1))
    index_->add(nan ? indexedHash(key, entries_.size() - 1) : h, entries_.size() - 1);
  else if (indexed || entries_.size() > detail::kIndexThreshold)
    reindex();
  return entries_.back().second;
}

void AnyMap::set(const Value& key, Value v) {
  // A NaN key matches nothing, not even itself, so every set adds an entry.
  at(key) = std::move(v);
}

void AnyMap::reindex() {
  if (vacant_ > 0) {
    std::erase_if(entries_, [](const Entry& e) { return detail::VacantSlot::Is(e.second); });
    vacant_ = 0;
  }
  if (!index_) index_ = std::make_unique<detail::PositionIndex>();
  index_->rebuild(entries_.size(),
                  [this](std::size_t i) { return indexedHash(entries_[i].first, i); });
}

// Works as Map::erase() does. A NaN key is never found, so the call returns false and such entries
// stay until clear().
bool AnyMap::erase(const Value& key) {
  if (!index_) {
    const std::int64_t found = position(key, 0);
    if (found < 0) return false;
    entries_.erase(entries_.begin() + found);
    return true;
  }
  const std::size_t h = KeyHash(key);
  const std::int64_t found = position(key, h);
  if (found < 0) return false;
  const auto p = static_cast<std::size_t>(found);
  index_->remove(h, p);
  if (p + 1 == entries_.size()) {
    entries_.pop_back();
    while (!entries_.empty() && detail::VacantSlot::Is(entries_.back().second)) {
      entries_.pop_back();
      --vacant_;
    }
    if (vacant_ > size()) reindex();
    return true;
  }
  entries_[p] = Entry(Value(), detail::VacantSlot::Make());
  ++vacant_;
  if (vacant_ > size()) reindex();
  return true;
}

std::vector<Value> AnyMap::keys() const {
  std::vector<Value> out;
  out.reserve(size());
  for (const auto& e : entries()) out.push_back(e.first);
  return out;
}

std::vector<const AnyMap::Entry*> AnyMap::sorted() const {
  std::vector<const Entry*> out;
  out.reserve(size());
  for (const auto& e : entries()) out.push_back(&e);
  // Stable, because NaN keys tie with each other in KeyLess(); they keep the order in which they
  // were added.
  std::stable_sort(out.begin(), out.end(),
                   [](const Entry* a, const Entry* b) { return KeyLess(a->first, b->first); });
  return out;
}

Value AnyMap::FromMap(const Map& map) {
  auto* out = new AnyMap();
  out->reserve(map.size());
  // Keys of a Map are unique, so each set() appends and the order carries over. The reserve above
  // covers only the entries; the index still appears with the 13th.
  for (const auto& [k, v] : map.entries()) out->set(Value(k), v);
  return Value::FromAnyMap(out);
}

// ---- Function ----

std::string_view FuncTypeName(FuncType t) noexcept {
  switch (t) {
    case FuncType::Bool:
      return "bool";
    case FuncType::Int8:
      return "int8";
    case FuncType::Int16:
      return "int16";
    case FuncType::Int32:
      return "int32";
    case FuncType::Int64:
      return "int64";
    case FuncType::Uint8:
      return "uint8";
    case FuncType::Uint16:
      return "uint16";
    case FuncType::Uint32:
      return "uint32";
    case FuncType::Uint64:
      return "uint64";
    case FuncType::Float32:
      return "float32";
    case FuncType::Float64:
      return "float64";
    case FuncType::String:
      return "string";
    case FuncType::Other:
      return "any";
  }
  // Reached only by a value outside the listed enumerators. Leaving out a default lets compilers
  // warn about an enumerator without a case.
  return "any";
}

// These range tests rely on the order of the enumerators: the signed types from Int8 to Int64,
// then the unsigned ones up to Uint64, with nothing else between.
bool IsIntegerType(FuncType t) noexcept { return t >= FuncType::Int8 && t <= FuncType::Uint64; }
bool IsSignedType(FuncType t) noexcept { return t >= FuncType::Int8 && t <= FuncType::Int64; }
bool IsFloatType(FuncType t) noexcept { return t == FuncType::Float32 || t == FuncType::Float64; }

// True only for a function without parameters that returns exactly one bool, number or string; a
// result of type Other does not qualify.
bool Function::isLazy() const noexcept {
  const Signature& s = signature_;
  if (!s.params.empty() || s.variadic || s.results.size() != 1) return false;
  FuncType r = s.results[0];
  return r == FuncType::Bool || IsIntegerType(r) || IsFloatType(r) || r == FuncType::String;
}

namespace {
// Adapts a callable to the Function interface. The base keeps the signature, and body_ receives
// the arguments as they come. Calling it with an empty std::function throws
// std::bad_function_call.
class LambdaFunction final : public Function {
 public:
  LambdaFunction(Signature s, std::function<CallResult(std::span<const Value>)> body)
      : Function(std::move(s)), body_(std::move(body)) {}
  CallResult invoke(std::span<const Value> args) const override { return body_(args); }

 private:
  std::function<CallResult(std::span<const Value>)> body_;
};
}  // namespace

Value MakeFunction(Signature signature, std::function<CallResult(std::span<const Value>)> body) {
  return Value::FromFunction(new LambdaFunction(std::move(signature), std::move(body)));
}

}  // namespace tavlo
