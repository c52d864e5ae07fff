/*
 * Checks Value and the types around it through their public interface: storage and sharing,
 * comparison, the three containers, printed forms, RFC 3339 times and host functions. Many cases
 * sit on a boundary, such as the last inline text size, the nesting limit or the ends of the int64
 * range. Two helpers carry the longer tests: one builds nested lists, the other replays random
 * operations on a map beside a plain vector and compares the two. Long texts are used on purpose
 * where a reference error should show, because they live on the heap.
 */
#include "value/value.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "value/limits.hpp"
#include "value/print.hpp"

namespace tavlo {
namespace {

// Items are copied as Values, so a container passed in is shared with the new list rather than
// duplicated. Some comparisons below depend on that.
Value list(std::initializer_list<Value> items) {
  Value v = Value::NewList();
  for (const Value& i : items) v.asList().push_back(i);
  return v;
}

TEST(Value, StaysSmallAndKeepsScalarContent) {
  EXPECT_EQ(sizeof(Value), 16u);
  EXPECT_TRUE(Value().isNull());
  EXPECT_EQ(Value(true).kind(), Kind::Bool);
  EXPECT_EQ(Value(-3).asInt(), -3);
  EXPECT_EQ(Value(std::uint64_t{7}).kind(), Kind::Uint);
  EXPECT_EQ(Value(2.5).asFloat(), 2.5);
  EXPECT_EQ(Value("short").asString(), "short");
  // 100 characters exceed the 14 inline bytes, so `a` and `b` refer to one heap text.
  std::string longText(100, 'x');
  Value a(longText);
  Value b = a;  // heap text shared, content the same
  EXPECT_EQ(b.asString(), longText);
  // The length is given explicitly because, read as a C string, this literal would end at its
  // first byte.
  Value bytes = Value::FromBytes(std::string_view("\0\1", 2));
  EXPECT_TRUE(bytes.isBytes());
  EXPECT_EQ(bytes.asString().size(), 2u);
}

// Texts of every length class, inline and on the heap, whose sizes need one to four bytes:
// copies, moves, map keys and bytes keep every byte, and the size.
TEST(Value, TextsKeepTheirSizeAndBytes) {
  // 14 is the last inline size and 15 the first on the heap. 256 is the first size to need a
  // second byte, 65537 needs a third and (1 << 24) + 3 a fourth, so a size byte lost or put in the
  // wrong place changes the result.
  for (std::size_t size :
       {std::size_t{0}, std::size_t{14}, std::size_t{15}, std::size_t{255}, std::size_t{256},
        std::size_t{65535}, std::size_t{65537}, (std::size_t{1} << 24) + 3}) {
    std::string text(size, '\0');
    // i * 131 alone repeats every 256 bytes; adding i / 256 shifts each block, so bytes 0 and 256
    // hold 0 and 1. A block copied to the wrong place is therefore noticed.
    for (std::size_t i = 0; i < size; ++i) text[i] = char(i * 131 + i / 256);
    const Value v(text);
    Value copy = v;
    // Takes over the reference held by `copy`, which becomes Null, so the count must neither rise
    // nor fall.
    const Value moved = std::move(copy);
    const Value bytes = Value::FromBytes(text);
    Value m = Value::NewMap();
    m.asMap().set(text, v);
    // Points into the map, so the map must not change until the loop below is done.
    const Value* found = m.asMap().find(text);
    for (const Value* each : {&v, &moved, &bytes, found}) {
      ASSERT_NE(each, nullptr) << size;
      EXPECT_EQ(each->asString().size(), size);
      // Comparing inside EXPECT_TRUE keeps a failure from printing texts of up to 16 MiB.
      EXPECT_TRUE(each->asString() == text) << size;
    }
    EXPECT_EQ(m.asMap().keys().at(0).size(), size);
  }
}

TEST(Value, ContainersAreShared) {
  Value m = Value::NewMap();
  Value alias = m;
  // Written through one handle and looked up through the other: there is no copy on write.
  alias.asMap().set("k", 1);
  ASSERT_NE(m.asMap().find("k"), nullptr);
  EXPECT_TRUE(m.sameObject(alias));

  Value l = list({1});
  Value l2 = l;
  l2.asList().push_back(2);
  EXPECT_EQ(l.asList().size(), 2u);
}

TEST(Value, SameValueTellsValuesApart) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Negation changes the sign of the NaN, which must not matter.
  EXPECT_TRUE(SameValue(Value(nan), Value(-nan)));
  EXPECT_FALSE(SameValue(Value(0.0), Value(-0.0)));
  // Kinds are compared before contents, so equal numbers of different kinds are not the same
  // value.
  EXPECT_FALSE(SameValue(Value(1), Value(1.0)));
  EXPECT_FALSE(SameValue(Value(1), Value(std::uint64_t{1})));
  EXPECT_FALSE(SameValue(Value("a"), Value::FromBytes("a")));
  Value a = Value::NewMap(), b = Value::NewMap();
  // The two lists are built separately, so equality has to come from their contents and not from a
  // shared object.
  a.asMap().set("x", list({1, "y"}));
  b.asMap().set("x", list({1, "y"}));
  EXPECT_TRUE(SameValue(a, b));
  // A Null item is still an entry: the sizes are now 1 and 2, and the maps differ.
  b.asMap().set("z", Value());
  EXPECT_FALSE(SameValue(a, b));

  // NaN keys match no key, so a map holds each apart; they still pair off by their values.
  Value nanKeys = Value::NewAnyMap(), other = Value::NewAnyMap();
  for (Value* m : {&nanKeys, &other}) m->asAnyMap().set(Value(1), "one");
  nanKeys.asAnyMap().set(Value(nan), "p");
  nanKeys.asAnyMap().set(Value(nan), "q");
  // One object on both sides is settled by identity, before any NaN key is looked at.
  EXPECT_TRUE(SameValue(nanKeys, nanKeys));
  // Both maps now have three entries, and their NaN items are {p, q} and {q, q}. The sizes agree,
  // so only the pairing can tell them apart: p has no partner.
  other.asAnyMap().set(Value(nan), "q");
  other.asAnyMap().set(Value(nan), "q");
  EXPECT_FALSE(SameValue(nanKeys, other));

  // In order, maps must also list their entries alike, at every depth and for both kinds.
  Value za = Value::NewMap(), az = Value::NewMap();
  za.asMap().set("z", 1);
  za.asMap().set("a", 2);
  az.asMap().set("a", 2);
  az.asMap().set("z", 1);
  EXPECT_TRUE(SameValue(za, az));
  EXPECT_FALSE(SameValueInOrder(za, az));
  // The outer lists are distinct, but both hold the same `za`, so the inner pair is equal by
  // identity.
  EXPECT_TRUE(SameValueInOrder(list({za}), list({za})));
  // The order requirement has to be passed down through the list to the maps inside it.
  EXPECT_FALSE(SameValueInOrder(list({za}), list({az})));
  Value one = Value::NewAnyMap(), two = Value::NewAnyMap();
  // Int 1 and String "1" are different keys, so each map gets two entries, in opposite orders.
  one.asAnyMap().set(Value(1), "x");
  one.asAnyMap().set(Value("1"), "y");
  two.asAnyMap().set(Value("1"), "y");
  two.asAnyMap().set(Value(1), "x");
  EXPECT_TRUE(SameValue(one, two));
  EXPECT_FALSE(SameValueInOrder(one, two));
  EXPECT_TRUE(SameValueInOrder(one, one));
}

// `levels` lists, one inside the other, the innermost holding 1.
Value nestedLists(std::size_t levels) {
  // Works from the inside out: each round wraps the previous result in a new list. Two levels give
  // [[1]], and zero levels give the bare 1.
  Value inner = Value(std::int64_t{1});
  for (std::size_t i = 0; i < levels; ++i) {
    Value outer = Value::NewList();
    outer.asList().push_back(inner);
    inner = outer;
  }
  return inner;
}

// Every walk goes as deep as kMaxNestingDepth containers and cuts off below that, so what
// the limit lets through is compared and printed whole.
TEST(Value, WalksReachTheNestingLimitExactly) {
  const Value atLimit = nestedLists(kMaxNestingDepth);
  // The chains share no container, so the walk must go all the way down. The 1 lies one level
  // below the last list and is still compared, because the cut-off applies to containers and not
  // to scalars.
  EXPECT_TRUE(SameValue(atLimit, nestedLists(kMaxNestingDepth)));
  // At the deepest level one side has a list where the other already has the 1, so the kinds
  // differ.
  EXPECT_FALSE(SameValue(atLimit, nestedLists(kMaxNestingDepth - 1)));
  const std::string printed = ToString(atLimit);
  EXPECT_EQ(printed, std::string(kMaxNestingDepth, '[') + "1" + std::string(kMaxNestingDepth, ']'));

  const Value beyond = nestedLists(kMaxNestingDepth + 1);
  EXPECT_TRUE(SameValue(beyond, beyond));  // the same container, however deep
  // Equal contents, but the innermost lists lie past the limit and are distinct objects, so the
  // answer is that they differ.
  EXPECT_FALSE(SameValue(beyond, nestedLists(kMaxNestingDepth + 1)));
  // The innermost list is replaced by dots, while the brackets of the levels within the limit are
  // all printed.
  EXPECT_EQ(ToString(beyond),
            std::string(kMaxNestingDepth, '[') + "..." + std::string(kMaxNestingDepth, ']'));
}

// Each checked accessor answers for its own kind only (asString's for String and Bytes).
TEST(Value, CheckedAccessorsAnswerOnlyForTheirKind) {
  // One sample for each kind except Function, so tryFunction() is checked here only for returning
  // nullptr. The checks after the loop use fixed positions, so a new sample belongs at the end.
  const Value samples[] = {
      Value(),          Value(true),     Value(std::int64_t{-7}),  Value(std::uint64_t{7}),
      Value(0.5),       Value("text"),   Value::FromBytes("\xff"), Value::FromTime(Time{}),
      Value::NewList(), Value::NewMap(), Value::NewAnyMap()};
  for (const Value& v : samples) {
    const Kind k = v.kind();
    // Adds the kind's name to any failure below, which would otherwise not say which sample it
    // was.
    SCOPED_TRACE(KindName(k));
    EXPECT_EQ(v.tryBool().has_value(), k == Kind::Bool);
    EXPECT_EQ(v.tryInt().has_value(), k == Kind::Int);
    EXPECT_EQ(v.tryUint().has_value(), k == Kind::Uint);
    EXPECT_EQ(v.tryFloat().has_value(), k == Kind::Float);
    EXPECT_EQ(v.tryString().has_value(), k == Kind::String || k == Kind::Bytes);
    EXPECT_EQ(v.tryTime() != nullptr, k == Kind::Time);
    EXPECT_EQ(v.tryList() != nullptr, k == Kind::List);
    EXPECT_EQ(v.tryMap() != nullptr, k == Kind::Map);
    EXPECT_EQ(v.tryAnyMap() != nullptr, k == Kind::AnyMap);
    EXPECT_EQ(v.tryFunction() != nullptr, k == Kind::Function);
  }
  EXPECT_EQ(samples[1].tryBool(), true);
  EXPECT_EQ(samples[2].tryInt(), -7);
  EXPECT_EQ(samples[3].tryUint(), 7u);
  EXPECT_EQ(samples[4].tryFloat(), 0.5);
  EXPECT_EQ(samples[5].tryString(), "text");
  EXPECT_EQ(samples[6].tryString(), "\xff");
  // Equal addresses show that the accessor returns the shared list itself and not a copy.
  EXPECT_EQ(samples[8].tryList(), &samples[8].asList());
}

// The unchecked accessors' precondition holds in release builds too: misuse stops the
// program with a message instead of reading the wrong bytes.
TEST(ValueDeathTest, AccessorsOnAnotherKindStopWithAMessage) {
  const Value number(std::int64_t{7});
  // EXPECT_DEATH runs the statement in a child process and matches what it wrote to stderr against
  // a regular expression, hence the escaped parentheses.
  EXPECT_DEATH((void)number.asString(), "Value::asString\\(\\) called on a value of kind int");
  EXPECT_DEATH((void)Value("x").asInt(), "Value::asInt\\(\\) called on a value of kind string");
  // The shorter patterns rely on the message naming the accessor first and the kind after it.
  EXPECT_DEATH((void)Value(1.5).asUint(), "asUint.*float");
  EXPECT_DEATH((void)Value().asList(), "asList.*null");
  EXPECT_DEATH((void)Value::NewList().asMap(), "asMap.*list");
  EXPECT_DEATH((void)Value::NewMap().asAnyMap(), "asAnyMap.*map");
  EXPECT_DEATH((void)Value(true).asTime(), "asTime.*bool");
}

TEST(Map, TellsAbsentFromNullAndSurvivesGrowthAndErase) {
  Map m;
  // A key stored with Null must be found, while a missing key gives nullptr.
  m.set("n", Value());
  ASSERT_NE(m.find("n"), nullptr);
  EXPECT_TRUE(m.find("n")->isNull());
  EXPECT_EQ(m.find("x"), nullptr);
  EXPECT_TRUE(m.erase("n"));
  EXPECT_FALSE(m.erase("n"));

  // Past the linear-scan threshold the index takes over; erasing must keep it consistent.
  for (int i = 0; i < 500; ++i) m.set("key" + std::to_string(i), i);
  // Erases keys 0, 3, ... up to 498, which is 167 of the 500.
  for (int i = 0; i < 500; i += 3) EXPECT_TRUE(m.erase("key" + std::to_string(i)));
  for (int i = 0; i < 500; ++i) {
    const Value* v = m.find("key" + std::to_string(i));
    if (i % 3 == 0) {
      EXPECT_EQ(v, nullptr) << i;
    } else {
      ASSERT_NE(v, nullptr) << i;
      EXPECT_EQ(v->asInt(), i);
    }
  }
  // 500 - 167 = 333; the key "n" was erased before the loops.
  EXPECT_EQ(m.size(), 333u);
}

// Maps keep the order in which keys first entered: checked against a plain list of pairs
// under random sets, inserts, erases and re-entries, for key pools that stay below the
// linear-scan threshold, cross it and grow far past it (where erasing leaves vacant slots
// that compaction must close without reordering).
template <class M, class KeyOf>
void checkEntryOrderAgainstList(std::size_t pool, std::uint32_t seed, KeyOf keyOf) {
  // A fixed seed gives the same sequence on each run, so a failing step can be reproduced.
  std::mt19937 rng(seed);
  M m;
  // The model to compare with: keys in the order they first entered, each with the step that last
  // set it.
  std::vector<std::pair<Value, int>> want;
  // Uses AnyMap's own key equality, so the model and the map agree on which keys are one. It
  // serves Map too, since the model keeps text keys as Values.
  auto wanted = [&](const Value& k) {
    return std::find_if(want.begin(), want.end(),
                        [&](const auto& e) { return AnyMap::KeyEqual(e.first, k); });
  };
  for (int step = 0; step < 4000; ++step) {
    const Value key = keyOf(rng() % pool);
    // Of ten actions, 0 to 4 set a key and 5 to 8 erase one. Action 9 clears the map one time in
    // fifty, about 8 times in 4000 steps, so the map has time to grow between clears.
    const int action = static_cast<int>(rng() % 10);
    if (action < 5) {
      // Setting a key that is present changes its item but not its place; a key that was erased
      // and returns goes to the end.
      if (auto it = wanted(key); it != want.end())
        it->second = step;
      else
        want.emplace_back(key, step);
      if constexpr (std::is_same_v<M, Map>)
        m.set(key.asString(), step);
      else
        m.set(key, step);
    } else if (action < 9) {
      const bool had = wanted(key) != want.end();
      if (had) want.erase(wanted(key));
      bool erased;
      if constexpr (std::is_same_v<M, Map>)
        erased = m.erase(key.asString());
      else
        erased = m.erase(key);
      // erase() must report whether the key was there, so erasing an absent key is tested as well.
      ASSERT_EQ(erased, had) << "step " << step;
    } else if (rng() % 50 == 0) {
      m.clear();
      want.clear();
    }
    ASSERT_EQ(m.size(), want.size()) << "step " << step;
    // The full comparison runs on every seventh step and on the last one. 3999 is not a multiple
    // of 7, so the final state would be missed without the second condition.
    if (step % 7 != 0 && step + 1 != 4000) continue;
    std::size_t i = 0;
    for (const auto& [k, v] : m.entries()) {
      // Guards the indexing of `want` below if the map hands out too many entries.
      ASSERT_LT(i, want.size());
      ASSERT_TRUE(SameValue(Value(k), want[i].first)) << "step " << step << " entry " << i;
      ASSERT_EQ(v.asInt(), want[i].second);
      ++i;
    }
    // Catches a map that hands out too few entries, which the loop alone would not notice.
    ASSERT_EQ(i, want.size());
    // Probes the whole key pool, so lookups of absent keys are checked along with the present
    // ones.
    for (std::size_t k = 0; k < pool; ++k) {
      const Value probe = keyOf(k);
      const Value* found;
      if constexpr (std::is_same_v<M, Map>)
        found = m.find(probe.asString());
      else
        found = m.find(probe);
      const auto it = wanted(probe);
      ASSERT_EQ(found != nullptr, it != want.end()) << "step " << step;
      if (found) {
        ASSERT_EQ(found->asInt(), it->second);
      }
    }
  }
}

TEST(Map, KeepsTheOrderKeysFirstEntered) {
  // Long keys live on the heap, so a lost or doubled move shows under the sanitizers.
  auto text = [](std::size_t k) {
    return Value("a key long enough for the heap " + std::to_string(k));
  };
  auto mixed = [](std::size_t k) {
    // Odd numbers become Ints and even ones Strings, so 7 gives the key 7 and 8 gives "8". No two
    // numbers give the same key.
    return k % 2 ? Value(std::int64_t(k)) : Value(std::to_string(k));
  };
  for (std::size_t pool : {5u, 20u, 300u}) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE("pool " + std::to_string(pool) + " seed " + std::to_string(seed));
      // A failed ASSERT inside the helper returns from the helper only, so the remaining pools and
      // seeds still run.
      checkEntryOrderAgainstList<Map>(pool, seed, text);
      checkEntryOrderAgainstList<AnyMap>(pool, seed, mixed);
    }
  }
}

TEST(List, WithCapacityGrowsPastItsRoomAndKeepsOrder) {
  // Long texts hold heap references, so a lost or doubled move shows up under the sanitizers.
  const std::string longText(40, 'x');
  Value v = Value::FromList(List::WithCapacity(2));
  List& l = v.asList();
  l.push_back(Value(longText + "0"));
  l.push_back(Value(longText + "2"));
  // The list is full at two items, so this insertion has to grow it and open a gap in the middle
  // at the same time.
  l.insert(1, Value(longText + "1"));  // grows out of the room it was created with
  for (int i = 3; i < 10; ++i) l.push_back(Value(longText + std::to_string(i)));
  l.push_back(l[0]);  // an item of the list itself, read before the list grows
  // Three items, seven from the loop and the copy of the first make 11.
  ASSERT_EQ(l.size(), 11u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(l[i].asString(), longText + std::to_string(i));
  EXPECT_EQ(l[10].asString(), longText + "0");
  l.erase(0);
  EXPECT_EQ(l[0].asString(), longText + "1");
  l.resize(3);
  // Growing back from 3 to 5 fills the new places with Null; the items cut off before must not
  // reappear.
  l.resize(5);
  EXPECT_EQ(l.size(), 5u);
  EXPECT_TRUE(l[4].isNull());
  EXPECT_EQ(l.items().size(), 5u);

  Value inRoom = Value::FromList(List::WithCapacity(3));
  inRoom.asList().push_back(Value(longText));
  // One item in a room of three, so this shifts items in place without growing.
  inRoom.asList().insert(0, Value(1));
  EXPECT_TRUE(SameValue(inRoom, list({1, Value(longText)})));
}

TEST(Map, WithCapacityGrowsPastItsRoomAndIndex) {
  Value v = Value::FromMap(Map::WithCapacity(3));
  Map& m = v.asMap();
  for (int i = 0; i < 40; ++i)
    EXPECT_TRUE(m.insertNew("key number " + std::to_string(i), Value(i)));
  // The key is present, so insertNew() refuses it and must leave the old item alone: the loop
  // below still expects 7 under it, not 0.
  EXPECT_FALSE(m.insertNew("key number 7", Value(0)));
  EXPECT_TRUE(m.erase("key number 0"));
  ASSERT_EQ(m.size(), 39u);
  for (int i = 1; i < 40; ++i) {
    const Value* found = m.find("key number " + std::to_string(i));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->asInt(), i);
  }
  EXPECT_EQ(m.find("key number 0"), nullptr);
  // A capacity of zero is allowed and gives an empty map.
  EXPECT_EQ(Value::FromMap(Map::WithCapacity(0)).asMap().size(), 0u);
}

TEST(AnyMap, KeysDifferByKind) {
  AnyMap m;
  m.set(Value(1), "int");
  m.set(Value("1"), "string");
  m.set(Value(std::uint64_t{1}), "uint");
  EXPECT_EQ(m.size(), 3u);
  // No conversion between number kinds takes place: Float 1.0 does not find Int 1.
  EXPECT_EQ(m.find(Value(1.0)), nullptr);
  EXPECT_EQ(m.find(Value(1))->asString(), "int");
  double nan = std::numeric_limits<double>::quiet_NaN();
  m.set(Value(nan), 1);
  // The NaN entry is stored, but no lookup reaches it.
  EXPECT_EQ(m.find(Value(nan)), nullptr);
  // As keys, -0.0 and 0.0 are one, although SameValue() tells the two values apart.
  m.set(Value(-0.0), "zero");
  EXPECT_EQ(m.find(Value(0.0))->asString(), "zero");
  m.set(Value(), "null key");
  EXPECT_TRUE(m.erase(Value()));
  // Keys 10 to 109 hold 0 to 99, so key 50 holds 40.
  for (int i = 0; i < 100; ++i) m.set(Value(i + 10), i);
  EXPECT_EQ(m.find(Value(50))->asInt(), 40);
}

// Enough keys for the map to index them by hash, at instants from the far past to the far
// future: hashing must hold for the whole range of a Time.
TEST(AnyMap, IndexesTimeKeysOfAnyInstant) {
  AnyMap m;
  // The outermost entries are the int64 limits, where careless arithmetic on the seconds would
  // overflow.
  const std::int64_t seconds[] = {std::numeric_limits<std::int64_t>::min(), -62135596800, 0,
                                  253402300799, std::numeric_limits<std::int64_t>::max()};
  for (std::int64_t s : seconds) {
    for (std::int32_t nanos = 0; nanos < 5; ++nanos) {
      Time t;
      t.seconds = s;
      t.nanos = nanos;
      t.zone = "UTC";
      m.set(Value::FromTime(t), nanos);
    }
  }
  // Five instants with five nanosecond values each; a smaller count would mean that keys differing
  // only in nanoseconds were merged.
  EXPECT_EQ(m.size(), 25u);
  // Built afresh, so the lookup has to succeed by content and not by identity.
  Time last;
  last.seconds = 253402300799;
  last.nanos = 4;
  last.zone = "UTC";
  ASSERT_NE(m.find(Value::FromTime(last)), nullptr);
  EXPECT_EQ(m.find(Value::FromTime(last))->asInt(), 4);
}

TEST(Print, DefaultForms) {
  Value m = Value::NewMap();
  // Inserted as b, then a, while the expected text lists a first: printing sorts the keys.
  m.asMap().set("b", 2);
  m.asMap().set("a", list({true}));
  Value any = Value::NewAnyMap();
  // Keys of mixed kinds print as booleans, then numbers, then text. 9 comes before 10, so numbers
  // are sorted by value and not as text.
  any.asAnyMap().set(Value("x"), 1);
  any.asAnyMap().set(Value(10), 2);
  any.asAnyMap().set(Value(9), 3);
  any.asAnyMap().set(Value(true), 4);
  any.asAnyMap().set(Value(false), 5);
  Time noon;
  noon.seconds = 1577880000;
  noon.zone = "UTC";
  Time plusOne;
  // The same instant as `noon`: the offset moves the printed clock from 12 to 13 but leaves
  // `seconds` alone. With no zone name set, the offset is printed in its place.
  plusOne.seconds = 1577880000;
  plusOne.offset = 3600;
  plusOne.nanos = 500000000;

  // Bytes print as a list of decimal numbers, so empty Bytes look just like an empty list.
  const struct {
    Value v;
    const char* want;
  } cases[] = {
      {Value(), "<nil>"},
      {list({1, "a", Value()}), "[1 a <nil>]"},
      {m, "map[a:[true] b:2]"},
      {Value::NewList(), "[]"},
      {Value::NewMap(), "map[]"},
      {Value::FromBytes("hello"), "[104 101 108 108 111]"},
      {Value::FromBytes(""), "[]"},
      {any, "map[false:5 true:4 9:3 10:2 x:1]"},
      {Value::FromTime(noon), "2020-01-01 12:00:00 +0000 UTC"},
      {Value::FromTime(plusOne), "2020-01-01 13:00:00.5 +0100 +0100"},
      {Value(std::int64_t{-42}), "-42"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToString(c.v), c.want);
}

// A decoded epoch time can hold any int64 second; the calendar must not overflow on the way.
TEST(Print, TimesAtTheEndsOfTheRange) {
  // For the maximum with offset 50400, seconds + offset no longer fits in an int64. The expected
  // text is still 14 hours later: 15:30:07 becomes 05:30:07 on the next day. The minimum with a
  // negative offset tests the same at the other end.
  const struct {
    std::int64_t seconds;
    std::int32_t offset;
    const char* want;
  } cases[] = {
      {-1, 0, "1969-12-31 23:59:59 +0000 +0000"},
      {0, -3600, "1969-12-31 23:00:00 -0100 -0100"},
      {86399, 3600, "1970-01-02 00:59:59 +0100 +0100"},
      {std::numeric_limits<std::int64_t>::max(), 0, "292277026596-12-04 15:30:07 +0000 +0000"},
      {std::numeric_limits<std::int64_t>::max(), 50400, "292277026596-12-05 05:30:07 +1400 +1400"},
      {std::numeric_limits<std::int64_t>::min(), 0, "-292277022657-01-27 08:29:52 +0000 +0000"},
      {std::numeric_limits<std::int64_t>::min(), -50400,
       "-292277022657-01-26 18:29:52 -1400 -1400"},
  };
  for (const auto& c : cases) {
    Time t;
    t.seconds = c.seconds;
    t.offset = c.offset;
    EXPECT_EQ(ToString(Value::FromTime(t)), c.want) << c.seconds;
  }
}

TEST(Print, FloatsShortestWithExponentRule) {
  // The exponent form starts at 1e6 and below 0.0001: 100000 and 0.0001 print plainly, 1e6 and
  // 0.00001 do not. The exponent has at least two digits. 0.1 + 0.2 needs all 17 digits to be read
  // back as the same double.
  const struct {
    double f;
    const char* want;
  } cases[] = {
      {1.0, "1"},
      {1.5, "1.5"},
      {100000, "100000"},
      {1e6, "1e+06"},
      {1234567, "1.234567e+06"},
      {1e21, "1e+21"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-0.0, "-0"},
      {-2.5e-7, "-2.5e-07"},
      {123456.5, "123456.5"},
      {1e100, "1e+100"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.f), c.want) << c.f;
}

TEST(Time, ParsesStrictRfc3339) {
  auto t = ParseRFC3339("2020-01-01T12:00:00Z");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->seconds, 1577880000);
  EXPECT_EQ(t->zone, "UTC");
  // 2020 is a leap year, so February 29 is accepted here, while the same day in 2021 is among the
  // refused texts below.
  auto frac = ParseRFC3339("2020-02-29T23:59:59.123456789-05:30");
  ASSERT_TRUE(frac);
  EXPECT_EQ(frac->nanos, 123456789);
  // The sign covers the minutes too: -05:30 is -(18000 + 1800) = -19800 seconds.
  EXPECT_EQ(frac->offset, -(5 * 3600 + 30 * 60));
  EXPECT_EQ(FormatRFC3339(*frac), "2020-02-29T23:59:59.123456789-05:30");
  // A zero offset is written back as it was read; it is the same time either way.
  for (const char* same :
       {"2020-01-01T12:00:00Z", "2020-01-01T12:00:00+00:00", "2020-01-01T12:00:00-00:00"}) {
    // The three spellings give the same seconds, so the form of the zero offset has to be kept in
    // the Time for writing it back.
    const auto read = ParseRFC3339(same);
    ASSERT_TRUE(read) << same;
    EXPECT_EQ(FormatRFC3339(*read), same);
    EXPECT_EQ(read->seconds, 1577880000);
  }
  // Refused in turn: month 13, February 29 outside a leap year, a date alone, a lower-case t, hour
  // 24, a missing zone, a lower-case z, a point without digits, and text after the end.
  for (const char* bad : {"2020-13-01T12:00:00Z", "2021-02-29T00:00:00Z", "2020-01-01",
                          "2020-01-01t12:00:00Z", "2020-01-01T24:00:00Z", "2020-01-01T12:00:00",
                          "2020-01-01T12:00:00z", "2020-01-01T12:00:00.Z", "2020-01-01T12:00:00Zx"})
    EXPECT_FALSE(ParseRFC3339(bad)) << bad;
}

TEST(Function, SignatureAndLaziness) {
  Value add = MakeFunction({{FuncType::Int64, FuncType::Int64}, false, {FuncType::Int64}},
                           [](std::span<const Value> a) -> CallResult {
                             return std::vector<Value>{Value(a[0].asInt() + a[1].asInt())};
                           });
  Value lazy = MakeFunction(
      {{}, false, {FuncType::String}},
      [](std::span<const Value>) -> CallResult { return std::vector<Value>{Value("2024-01-01")}; });
  EXPECT_FALSE(add.asFunction().isLazy());
  // `lazy` takes no parameters and returns one String, whereas `add` takes two parameters and is
  // not lazy.
  EXPECT_TRUE(lazy.asFunction().isLazy());
  const Value args[] = {1, 2};
  auto r = add.asFunction().invoke(args);
  // The result must be tested before it is dereferenced, since it can also hold no values.
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[0].asInt(), 3);
  EXPECT_EQ(ToString(add), "func(int64, int64) int64");
}

TEST(Value, JoinedTextsAreTheirConcatenation) {
  const std::string longer(40, 'y');
  // 7 + 7 characters make 14, the largest inline text, and 7 + 8 make 15, the first that Joined()
  // writes into a heap block itself. Cases with an empty side return the other text through the
  // ordinary constructor.
  for (const auto& [a, b] :
       std::vector<std::pair<std::string, std::string>>{{"", ""},
                                                        {"ab", ""},
                                                        {"", "cd"},
                                                        {"abc", "def"},
                                                        {"1234567", "8901234"},
                                                        {"1234567", "89012345"},
                                                        {longer, "z"},
                                                        {"z", longer},
                                                        {longer, longer}}) {
    const Value joined = Value::Joined(a, b);
    // Two empty texts must still give a String and not Null.
    ASSERT_TRUE(joined.isString());
    EXPECT_EQ(joined.asString(), a + b);
    EXPECT_EQ(joined.asString().size(), a.size() + b.size());
  }
}

}  // namespace
}  // namespace tavlo
