// Applying parsed notation onto nothing and onto existing data.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "tavlo/document.hpp"
#include "tavlo/testing/describe_for_test.hpp"

namespace tavlo {
namespace {

using namespace tavlo::testing;

// Builds an existing value from notation text (or none for nullptr).
Value existingFrom(const char* text) {
  // A null Value stands for "nothing there yet". The text "{}" would be a different start: an
  // empty map that already exists.
  if (!text) return Value();
  auto [value, err] = Unmarshal(text, ParseOptions{});
  // A fatal ASSERT needs a function that returns void, so a fixture that does not parse is
  // recorded as a non-fatal failure and the test runs on with whatever came back.
  EXPECT_FALSE(err) << text;
  return value;
}

struct ApplyCase {
  const char* text;
  unsigned flags;
  const char* existing;  // notation, or nullptr for nothing
  // Expected text has to follow Describe's conventions. Keys are listed sorted, whatever order the
  // input had. `any{` marks a map whose keys may be of other kinds than text; text keys are quoted
  // in it but printed raw in a plain map, so an empty key shows as `{: 0}`. A float with a whole
  // value ends in `f`, as in `1f`.
  const char* want;      // Describe() of the result
};

// A failed ASSERT leaves this helper and not the calling test, so the loop still runs the
// remaining cases. The flags reach the parse of `text` alone; the existing data is always read
// with default options.
void expectApplied(const ApplyCase& c) {
  auto [value, err] = Unmarshal(c.text, optionsFor(c.flags), existingFrom(c.existing));
  ASSERT_FALSE(err) << c.text << ": " << err.Pretty();
  EXPECT_EQ(Describe(value), c.want) << c.text;
}

TEST(Apply, OntoNothing) {
  // Missing containers are created on the way, with their kind taken from the next path step, and
  // skipped indexes become nulls. `foo[][1][]: 1` appends a list to foo, needs index 1 in it and
  // so puts a null at 0, then appends 1 to a new list there: `[[null, [1]]]`. A later write
  // through a scalar replaces it: after `foo[][]: 1`, foo is `[[1]]`, and `foo[0][0][]: [2, 3]`
  // turns that 1 into a list holding `[2, 3]`.
  const ApplyCase cases[] = {
      {"true", kNone, nullptr, "true"},
      {"-1", kNone, nullptr, "-1"},
      {R"([1, 2, "hello"])", kNone, nullptr, R"([1, 2, "hello"])"},
      {R"({"": 0})", kNone, nullptr, "{: 0}"},
      {"{n: null, b: true, i: 1, f: 1.0, dt: 2020-01-01T12:00:00Z, s: hello, q: \"null\", "
       "r: \"1.0\"}",
       kNone, nullptr,
       R"({b: true, dt: t"2020-01-01T12:00:00Z", f: 1f, i: 1, n: null, q: "null", r: "1.0", s: "hello"})"},
      {"{foo.bar.baz: hello}", kNone, nullptr, R"({foo: {bar: {baz: "hello"}}})"},
      {"{foo: [1, 2], foo: true}", kNone, nullptr, "{foo: true}"},
      {R"({foo\.bar: baz, "a.b": c})", kNone, nullptr, R"({a.b: "c", foo.bar: "baz"})"},
      {R"({"foo\"bar": baz})", kNone, nullptr, R"({foo"bar: "baz"})"},
      {"{foo[3]: three, foo[5]: five, foo[0]: true}", kNone, nullptr,
       R"({foo: [true, null, null, "three", null, "five"]})"},
      {"{foo[]: 1, foo[]: 2, foo[]: 3}", kNone, nullptr, "{foo: [1, 2, 3]}"},
      {"{foo[][1][]: 1}", kNone, nullptr, "{foo: [[null, [1]]]}"},
      {"{foo[][]: 1, foo[0][0][]: [2, 3], bar[]: true, bar[0]: false}", kNone, nullptr,
       "{bar: [false], foo: [[[[2, 3]]]]}"},
      {"{foo[]{id: 1, count: 1}, foo[]{id: 2, count: 2}}", kNone, nullptr,
       "{foo: [{count: 1, id: 1}, {count: 2, id: 2}]}"},
      {"{a: [[{b: [[1], [{c: [2]}]]}]]}", kNone, nullptr, "{a: [[{b: [[1], [{c: [2]}]]}]]}"},
      {"{a: {}, b: [], c: {}, c.d: 1}", kNone, nullptr, "{a: {}, b: [], c: {d: 1}}"},
      {R"({"2020-01-01T12:00:00Z": 3, "1.5": x, "null": 1, "": 2})", kNone, nullptr,
       R"({: 2, 1.5: "x", 2020-01-01T12:00:00Z: 3, null: 1})"},
      {"{a.: 1}", kNone, nullptr, "{a: 1}"},
  };
  for (const auto& c : cases) expectApplied(c);
}

TEST(Apply, KeysOfOtherKinds) {
  // One key that is not text makes the map holding it an any map, while the maps around it stay
  // plain, as in `{foo: any{...}}`. An unquoted 2.3 is a path, key 2 and then key 3 inside it.
  // Quoting keeps a key text, so `"1"` and `1` live side by side as two entries. kStrKeys leaves
  // 1, true and null as text keys, and kFloats turns the key 1 into a float.
  const ApplyCase cases[] = {
      {"{1: a, 2.3: b, bar.baz.4: c}", kNone, nullptr,
       R"(any{1: "a", 2: any{3: "b"}, "bar": {baz: any{4: "c"}}})"},
      {"{foo: true, 2: false}", kNone, nullptr, R"(any{2: false, "foo": true})"},
      {"{foo.bar: true, foo.2: false, foo.2.baz: hello, foo.2.3: false}", kNone, nullptr,
       R"({foo: any{2: any{3: false, "baz": "hello"}, "bar": true}})"},
      {"{items.1: value}", kFloats, nullptr, R"({items: any{1f: "value"}})"},
      {"{items.1: value, true: x, null: y}", kStrKeys, nullptr,
       R"({items: {1: "value"}, null: "y", true: "x"})"},
      {"{2020-01-01T12\\:00\\:00Z: x, null: y, true: z}", kNone, nullptr,
       R"(any{null: "y", true: "z", t"2020-01-01T12:00:00Z": "x"})"},
      {R"({"1": a, 1: b})", kNone, nullptr, R"(any{1: "b", "1": "a"})"},
      {"{a.1[0]: x}", kNone, nullptr, R"({a: any{1: ["x"]}})"},
  };
  for (const auto& c : cases) expectApplied(c);
}

TEST(Apply, PatchesExistingData) {
  // List literals are written item by item over what is there: `[9]` onto `[1, 2, 3]` gives `[9,
  // 2, 3]`, whereas an empty `[]` or `{}` replaces the old container. `[^n]` inserts before index
  // n: `[^3]` on two items first fills index 2 with a null, then puts the 0 at 3. `[-1]` counts
  // from the end. Where the path needs another kind of container than the data has, the old value
  // is dropped, but a plain map that gets a number as key is converted and keeps its entries.
  const ApplyCase cases[] = {
      {"{foo[]: 3, foo[]: 4, bar[0][]: 2, baz.another: test}", kNone,
       "{foo: [1, 2], bar: [[1]], baz: {one: 1}, other: x}",
       R"({bar: [[1, 2]], baz: {another: "test", one: 1}, foo: [1, 2, 3, 4], other: "x"})"},
      {"{foo[^0]: 0}", kNone, "{foo: [1, 2]}", "{foo: [0, 1, 2]}"},
      {"{foo[^1]: 0}", kNone, "{foo: [1, 2]}", "{foo: [1, 0, 2]}"},
      {"{foo[^3]: 0}", kNone, "{foo: [1, 2]}", "{foo: [1, 2, null, 0]}"},
      {"{foo[-1]: 9}", kNone, "{foo: [1, 2]}", "{foo: [1, 9]}"},
      {"{foo[^0].a: 2}", kNone, "{foo: [{x: 1}]}", "{foo: [{a: 2}, {x: 1}]}"},
      {"{foo[0].y: 2}", kNone, "{foo: [{x: 1}]}", "{foo: [{x: 1, y: 2}]}"},
      {"{foo: [9]}", kNone, "{foo: [1, 2, 3]}", "{foo: [9, 2, 3]}"},
      {"{foo: []}", kNone, "{foo: [1, 2, 3]}", "{foo: []}"},
      {"{foo: {}}", kNone, "{foo: {a: 1}}", "{foo: {}}"},
      {"{foo.a: 1}", kNone, "{foo: [1]}", "{foo: {a: 1}}"},
      {"{foo[0]: 1}", kNone, "{foo: bar}", "{foo: [1]}"},
      {"{x: 1}", kNone, "[1, 2]", "{x: 1}"},
      {"{1: x}", kNone, "{a: {b: 1}}", R"(any{1: "x", "a": {b: 1}})"},
      {"{a.b: 2}", kNone, "{a.1: x}", R"({a: any{1: "x", "b": 2}})"},
      {"5", kNone, "{a: 1}", "5"},
  };
  for (const auto& c : cases) expectApplied(c);
}

TEST(Apply, Deletes) {
  // Deleting an index that does not exist changes nothing, even `[-10]`, although setting an index
  // that far before the start is an error. The steps leading to the target are still carried out:
  // `a.b: undefined` on `{}` leaves an empty map at `a`, and `1: undefined` turns the map into an
  // any map although no such key was there. Deleting the root leaves null.
  const ApplyCase cases[] = {
      {"{bar: undefined}", kNone, "{foo: 1, bar: 2}", "{foo: 1}"},
      {"{baz: undefined}", kNone, "{foo: 1}", "{foo: 1}"},
      {"{foo[1]: undefined}", kNone, "{foo: [1, 2, 3, 4]}", "{foo: [1, 3, 4]}"},
      {"{foo[-1]: undefined}", kNone, "{foo: [1, 2, 3]}", "{foo: [1, 2]}"},
      {"{foo[10]: undefined, foo[-10]: undefined, foo[]: undefined}", kNone, "{foo: [1, 2]}",
       "{foo: [1, 2]}"},
      {"{a.b: undefined}", kNone, "{a: {b: 1, c: 2}}", "{a: {c: 2}}"},
      {"{a.b: undefined}", kNone, "{}", "{a: {}}"},
      {"{a[0]: undefined}", kNone, "{}", "{a: []}"},
      {"{1: undefined}", kNone, "{foo: 1}", R"(any{"foo": 1})"},
      // An insert makes room with a null, which the delete then removes again.
      {"{foo[^0]: undefined, foo[^1]: undefined}", kNone, "{foo: [1, 2]}", "{foo: [1, 2]}"},
      {"undefined", kNone, "{a: 1}", "null"},
  };
  for (const auto& c : cases) expectApplied(c);
}

// Keys whose text holds quotes, backslashes and reserved characters read back literally.
TEST(Apply, EscapedKeysRoundTrip) {
  const ApplyCase cases[] = {
      {R"({"a\\b": 1})", kNone, nullptr, R"({a\b: 1})"},
      {R"({"foo\"bar": baz})", kNone, nullptr, R"({foo"bar: "baz"})"},
      {R"({foo\"bar: baz})", kNone, nullptr, R"({foo"bar: "baz"})"},
      {R"({a\\b: 1})", kNone, nullptr, R"({a\b: 1})"},
      {R"({a\\n: 1})", kNone, nullptr, R"({a\n: 1})"},
      {R"({"a\\.b": 1})", kNone, nullptr, R"({a\.b: 1})"},
      {R"({"a\\": {"\\": 1}})", kNone, nullptr, R"({a\: {\: 1}})"},
      {R"({"x\u002ey[0]": 1})", kNone, nullptr, R"({x.y[0]: 1})"},
      {R"({"\"1\"": 1})", kNone, nullptr, R"({"1": 1})"},
      {R"({"a:b{c}^d": 1})", kNone, nullptr, R"({a:b{c}^d: 1})"},
      {R"({a\x: 1})", kNone, nullptr, R"({a\x: 1})"},
  };
  for (const auto& c : cases) expectApplied(c);
}

TEST(Apply, Swaps) {
  // With one side missing a swap becomes a move: the value goes to the missing side and its old
  // place is removed, so `bar ^ foo[0]` shortens foo to `[2, 3]`. With both sides missing nothing
  // is created. Inside braces the left path is relative to them while the right one starts at the
  // root: `{a{b ^ c}}` exchanges `a.b` with the top-level `c`.
  const ApplyCase cases[] = {
      {"{bar ^ foo}", kNone, "{foo: hello, bar: world}", R"({bar: "hello", foo: "world"})"},
      {"{bar ^ foo}", kNone, "{foo: hello}", R"({bar: "hello"})"},
      {"{bar ^ foo}", kNone, "{bar: hello}", R"({foo: "hello"})"},
      {"{bar ^ foo}", kNone, "{baz: 1}", "{baz: 1}"},
      {"{bar ^ foo[0]}", kNone, "{foo: [1, 2, 3]}", "{bar: 1, foo: [2, 3]}"},
      {"{a{b ^ c}}", kNone, "{a: {b: 1}, c: 2}", "{a: {b: 2}, c: 1}"},
      {"{x ^ y.z}", kNone, "{x: [1], y: {z: {k: v}}}", R"({x: {k: "v"}, y: {z: [1]}})"},
      // Quoted keys holding characters that a query reads as syntax.
      {R"({"a,b" ^ c})", kNone, R"({"a,b": 1, c: 2})", R"({a,b: 2, c: 1})"},
      {R"({c ^ x."a|b"})", kNone, R"({x: {"a|b": 1}, c: 2})", R"({c: 1, x: {a|b: 2}})"},
      {R"({"a}b" ^ c})", kNone, R"({"a}b": 1, c: 2})", R"({a}b: 2, c: 1})"},
      {R"({"*" ^ c})", kNone, R"({"*": 1, c: 2})", "{*: 2, c: 1}"},
      {R"({" sp " ^ c})", kNone, R"({" sp ": 1, c: 2})", "{ sp : 2, c: 1}"},
      {R"({".5" ^ c})", kNone, R"({".5": 1, c: 2})", "{.5: 2, c: 1}"},
  };
  for (const auto& c : cases) expectApplied(c);
}

// Whether some container of `v` is reachable twice (shared between two places, or inside
// itself), up to `limit` containers.
bool sharesContainers(const Value& v, std::vector<Value>& seen) {
  // Equal scalars may turn up in many places, and functions are left out too; identity matters
  // just for containers, because a write through one place would then show in the other.
  if (v.isScalar() || v.isFunction()) return false;
  // The comparison is by identity, not by content, so two separate empty lists do not count as
  // shared.
  for (const Value& s : seen)
    if (s.sameObject(v)) return true;
  // The container is recorded before its children are visited. A value that contains itself is
  // therefore met again on the way down and ends the recursion, which would otherwise not stop.
  seen.push_back(v);
  if (v.isList()) {
    for (const Value& item : v.asList())
      if (sharesContainers(item, seen)) return true;
  } else if (v.isMap()) {
    for (const auto& [key, item] : v.asMap().entries())
      if (sharesContainers(item, seen)) return true;
  } else {
    for (const auto& [key, item] : v.asAnyMap().entries())
      if (sharesContainers(item, seen)) return true;
  }
  return false;
}

// A swap reads both sides before writing either; a side inside the other is copied, never
// stored in two places or inside itself.
// `text` as the inside of a double-quoted name, in JSON and in notation alike.
std::string quotedName(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Quote and backslash are the two printable characters that would end the name or start an
    // escape, so both get a backslash in front.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char u[8];
      std::snprintf(u, sizeof u, "\\u%04x", static_cast<unsigned>(c));
      out += u;
    } else {
      out += c;
    }
  }
  return out + '"';
}

// Every name a quoted property can hold stays a text key, and can be swapped either way,
// at the top and one level down.
TEST(Apply, QuotedNamesStayTextKeysAndSwap) {
  // These are C++ literals, so `"a\\b"` is the three characters a\b, and the last one is a
  // backslash followed by u0061, which must not turn into the letter a. Besides path and query
  // syntax the list holds names that would read as a number, a boolean, null or a time if they
  // stood unquoted.
  const char* names[] = {" sp ",
                         "sp ",
                         " sp",
                         "\t",
                         " ",
                         "*",
                         "a,b",
                         "a|b",
                         "a}b",
                         "a]b",
                         "a[b",
                         "a{b",
                         "a.b",
                         ".5",
                         "0.5",
                         "..a",
                         "a:b",
                         "a^b",
                         "a\"b",
                         "a\\b",
                         "\\",
                         "1",
                         "-1",
                         "+1",
                         "1e3",
                         "true",
                         "null",
                         "false",
                         "2020-01-01T00:00:00Z",
                         "",
                         "@x",
                         "%wg==",
                         "a//b",
                         "a b",
                         "#",
                         "?",
                         "[0]",
                         "[]",
                         "\xC3\xA9",
                         "a\nb",
                         "a\\.b",
                         "\\u0061"};
  for (const char* name : names) {
    const std::string q = quotedName(name);
    SCOPED_TRACE(q);
    // Read as JSON through the general path: the key stays text, distinct from a number.
    Document doc;
    // The quoted "0.5" next to the name has to stay text as well. If either key were read as a
    // number, the result would be an any map and the isMap check below would fail.
    UnmarshalResult read = doc.Unmarshal("{" + q + ": 1, \"0.5\": 2}");
    ASSERT_FALSE(read.error) << read.error.Pretty();
    ASSERT_TRUE(read.value.isMap()) << Describe(read.value);
    const Value* got = read.value.asMap().find(name);
    ASSERT_TRUE(got) << Describe(read.value);
    // For the name "0.5" the object has the same key twice and the second value, 2, replaces the
    // 1, so the value check applies to the other names only.
    if (std::string_view(name) != "0.5") {
      EXPECT_TRUE(SameValue(*got, Value(1)));
    }

    auto swapped = [&](const std::string& text, const Value& input) {
      UnmarshalResult r = Unmarshal(text, ParseOptions{}, input);
      EXPECT_FALSE(r.error) << text << ": " << r.error.Pretty();
      return Describe(r.value);
    };
    // The input is built through the map interface, not parsed, so the name under test reaches the
    // swap exactly as it is, without relying on the quoting being checked.
    Value input = Value::NewMap();
    input.asMap().set(name, Value(1));
    // `b` is missing, so the swap moves the value. The name has to be gone afterwards, which also
    // shows that the path matched that exact key.
    EXPECT_EQ(swapped("{" + q + " ^ b}", input), "{b: 1}");
    input = Value::NewMap();
    input.asMap().set("b", Value(1));
    // The expected map is built in the same way, because Describe prints the name raw and the text
    // would have to be spelled out for every name.
    Value want = Value::NewMap();
    want.asMap().set(name, Value(1));
    EXPECT_EQ(swapped("{b ^ " + q + "}", input), Describe(want));
    input = Value::NewMap();
    input.asMap().set("x", Value::NewMap());
    input.asMap().find("x")->asMap().set(name, Value(1));
    // Moving the last entry out of `x` leaves `x` behind as an empty map.
    EXPECT_EQ(swapped("{x." + q + " ^ b}", input), "{b: 1, x: {}}");
  }
}

TEST(Apply, SwapsOfNestedSidesBuildNoSharedOrCyclicValue) {
  // Tracing `a ^ a.c` on `{a: {c: {d: 1}}}`: the old sides are `{c: {d: 1}}` and `{d: 1}`. The
  // left one is written first, so `a` becomes `{d: 1}`; then `a.c` receives the old `a`, giving
  // `{c: {c: {d: 1}}, d: 1}`. The cases that write once more after the swap would show a shared
  // container by changing two places at once.
  const ApplyCase cases[] = {
      {"{a ^ a.c}", kNone, "{a: {c: {d: 1}}}", "{a: {c: {c: {d: 1}}, d: 1}}"},
      // Left is written first: `a.c` gets the old `a`, then `a` gets the old `a.c`.
      {"{a.c ^ a}", kNone, "{a: {c: {d: 1}}}", "{a: {d: 1}}"},
      {"{a ^ a}", kNone, "{a: {c: 1}}", "{a: {c: 1}}"},
      {"{a[0] ^ a}", kNone, "{a: [[1], 2]}", "{a: [1]}"},
      {"{a ^ a[0]}", kNone, "{a: [[1], 2]}", "{a: [[[1], 2]]}"},
      {"{a ^ b, b.x: 1}", kNone, "{a: {k: 1}, b: {k: 2}}", "{a: {k: 2}, b: {k: 1, x: 1}}"},
      {"{a ^ a.b.c, a.b.c.x: 1}", kNone, "{a: {b: {c: {d: 1}}}}",
       "{a: {b: {c: {b: {c: {d: 1}}, x: 1}}, d: 1}}"},
      {"{a ^ a.1}", kNone, "{a: {1: {z: 0}}}", R"({a: any{1: any{1: any{"z": 0}}, "z": 0}})"},
  };
  for (const auto& c : cases) {
    auto [value, err] = Unmarshal(c.text, optionsFor(c.flags), existingFrom(c.existing));
    ASSERT_FALSE(err) << c.text << ": " << err.Pretty();
    EXPECT_EQ(Describe(value), c.want) << c.text;
    // The list has to start empty for each value, since a container left over from an earlier walk
    // would count as a second visit.
    std::vector<Value> seen;
    EXPECT_FALSE(sharesContainers(value, seen)) << c.text;
  }
}

// A value the data shares with the caller, or an operation's own container, is not changed
// by a later operation through the data.
TEST(Apply, StoredContainersAreNotSharedWithTheOperations) {
  Document doc;
  ASSERT_FALSE(doc.Parse("{a: [1], a[]: 2, m: {}, m.k: 1}"));
  const Value ops = doc.marshalOps();
  const std::string before = Describe(ops);
  // If the first round had appended to a container owned by the operations, the second round would
  // start with that item already in place and give `[1, 2, 2]`.
  for (int round = 0; round < 2; ++round) {
    auto [value, err] = doc.Apply(Value());
    ASSERT_FALSE(err);
    EXPECT_EQ(Describe(value), "{a: [1, 2], m: {k: 1}}") << "round " << round;
  }
  EXPECT_EQ(Describe(doc.marshalOps()), before);

  Document swap;
  swap.addOperation(OpSet, "x", existingFrom("{k: 1}"));
  // `y` does not exist, so the container from the first operation moves from `x` to `y`. The next
  // operation writes into it there, and the stored operation must still read `{k: 1}`.
  swap.addOperation(OpSwap, "y", Value("x"));
  swap.addOperation(OpSet, "y.k", Value(2));
  auto [value, err] = swap.Apply(Value());
  ASSERT_FALSE(err);
  EXPECT_EQ(Describe(value), "{y: {k: 2}}");
  EXPECT_EQ(Describe(swap.Operations[0].Value), "{k: 1}");
}

// Unmarshal applies its document once and stores the operations' own containers without
// copies: the results are the reused document's, and no container ends up in two places.
TEST(Apply, OneShotDocumentsStoreTheirContainersAsTheyAre) {
  const char* texts[] = {
      "{a: [], a[]: 1, a[]: [], a[1][]: 2}",      "{m: {}, m.k: {}, m.k.j: 1, n: [{}], n[0].x: 2}",
      "{a: {}, b: [], a ^ b, a[]: 1, b.k: 2}",    "{a: {}, a ^ a.c, a.c.d: 1}",
      "{a: [], b: a, a[]: {}, a[0] ^ b, a[]: 3}", "{x: {}, x: [], x[]: 1, -x, x: {}, x.y: 2}",
  };
  for (const char* text : texts) {
    // The same text goes both ways: this document can be applied again, so it has to keep its own
    // containers intact, while the free function below parses, applies once and is done.
    Document reused;
    const UnmarshalResult copied = reused.Unmarshal(text);
    const UnmarshalResult once = Unmarshal(text, ParseOptions{});
    ASSERT_EQ(bool(copied.error), bool(once.error)) << text;
    // When both ways fail they agree, and there is no value to compare.
    if (copied.error) continue;
    // Describe sorts the keys, so comparing its text would not notice entries stored in a
    // different order.
    EXPECT_TRUE(SameValueInOrder(copied.value, once.value))
        << text << "\n reused: " << Describe(copied.value) << "\n once:   " << Describe(once.value);
    std::vector<Value> seen;
    EXPECT_FALSE(sharesContainers(once.value, seen)) << text;
  }
}

TEST(Apply, OperationsStayForReuse) {
  Document doc;
  ASSERT_FALSE(doc.Parse("{foo[]: 3}"));
  auto first = doc.Apply(Value());
  ASSERT_FALSE(first.error);
  // Applying the same operation to its own result appends a second 3. The last check starts from
  // nothing again and gets a single 3, so neither run changed the operation.
  auto second = doc.Apply(first.value);
  ASSERT_FALSE(second.error);
  EXPECT_EQ(Describe(second.value), "{foo: [3, 3]}");
  EXPECT_EQ(Describe(doc.Apply(Value()).value), "{foo: [3]}");
}

TEST(Apply, NoOperationsReturnsTheInput) {
  Document doc;
  Value input = existingFrom("{a: 1}");
  auto [value, err] = doc.Apply(input);
  ASSERT_FALSE(err);
  // The very same container has to come back, not an equal copy.
  EXPECT_TRUE(value.sameObject(input));
}

struct OpErrorCase {
  OpKind kind;
  const char* path;
  Value value;
  const char* existing;
  std::string message;
  std::size_t offset;
  std::size_t length;
};

void expectOpError(const OpErrorCase& c) {
  Document doc;
  // Adding the operation directly goes around the parser, so unknown kinds and malformed paths
  // reach the code that applies them.
  doc.addOperation(c.kind, c.path, c.value);
  auto [value, err] = doc.Apply(existingFrom(c.existing));
  ASSERT_TRUE(err) << c.path;
  // A failed Apply hands back null and no half-changed data.
  EXPECT_TRUE(value.isNull());
  EXPECT_EQ(err.Message(), c.message) << c.path;
  EXPECT_EQ(err.Offset(), c.offset) << c.path << ": " << err.Message();
  EXPECT_EQ(err.Length(), c.length) << c.path << ": " << err.Message();
  // Offsets count within the operation's path, which is therefore what the error must carry as its
  // source.
  EXPECT_EQ(err.Source(), c.path);
}

TEST(ApplyErrors, MessagesAndPositions) {
  // An error about an index points just past the closing bracket, and its length covers the index
  // without a leading `-` or `^`, but is at least 1. For `foo[1-2]` the bracket closes at 7, so
  // the offset is 8 and the length 3; `foo[-3]` gives 7 and 1. A stray character is pointed at
  // directly, x at 6 in `foo[0]x`. An open quote is reported from the character after it to the
  // end of the path.
  const OpErrorCase cases[] = {
      {OpKind(99), "a", Value(1), nullptr, "unknown operation kind 99", 0, 1},
      {OpSwap, "a", Value(42), nullptr, "swap operation value must be a path string, got int", 0,
       1},
      {OpSet, "foo[-3]", Value(1), "{foo: [1, 2]}", "Index -3 out of range", 7, 1},
      {OpSet, "foo[1-2]", Value(1), nullptr, "Cannot convert index to number", 8, 3},
      {OpSet, "foo[^x]", Value(1), nullptr, "Cannot convert index to number", 7, 1},
      {OpSet, "foo[^]", Value(1), nullptr, "Cannot convert index to number", 6, 1},
      {OpSet, "foo[99999999999999999999]", Value(1), nullptr, "Cannot convert index to number", 25,
       20},
      {OpSet, "foo[0]x", Value(1), nullptr, "unexpected character x in path", 6, 1},
      {OpSet, "\"abc", Value(1), nullptr, "Expected quote but found EOF", 1, 3},
      {OpSet, "a.\"b", Value(1), nullptr, "Expected quote but found EOF", 3, 1},
  };
  for (const auto& c : cases) expectOpError(c);
}

TEST(ApplyErrors, SwapLookupErrorsAreReturned) {
  Document doc;
  // The broken path is the operation's value, so the error has to name that text and not the path
  // `a`.
  doc.addOperation(OpSwap, "a", Value("b[x"));
  auto [value, err] = doc.Apply(existingFrom("{a: 1, b: [2]}"));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Source(), "b[x");
}

TEST(ApplyErrors, FailedNestedStepLeavesDataAlone) {
  Value input = existingFrom("{foo: [1], bar: {x: 1}}");
  Document doc;
  // The bad index `x` comes after a step that would have to grow foo to six items. The caller's
  // list must still be `[1]`.
  doc.addOperation(OpSet, "foo[5][x]", Value(1));
  doc.addOperation(OpSet, "bar.y[-9]", Value(1));
  auto [value, err] = doc.Apply(input);
  ASSERT_TRUE(err);
  EXPECT_EQ(Describe(input), "{bar: {x: 1}, foo: [1]}");
  // The first document already fails on its first operation, so the second case gets a document of
  // its own: `y` would have to be created before -9 turns out to be out of range.
  Document second;
  second.addOperation(OpSet, "bar.y[-9]", Value(1));
  ASSERT_TRUE(second.Apply(input).error);
  EXPECT_EQ(Describe(input), "{bar: {x: 1}, foo: [1]}");
}

// A swap that copies a side into itself can double the data each time; all swaps of one
// document together copy a bounded number of values, and ordinary swaps of large sides work.
TEST(ApplyErrors, SwapCopiesAreBounded) {
  std::string doubling = "{a: [1, 2]";
  // If each swap doubles the data, 25 of them already need 2^25 = 33554432 copies, past the limit
  // of 20000000, so 60 cannot finish without being stopped.
  for (int i = 0; i < 60; ++i) doubling += ", * ^ a[0]";
  auto [value, err] = Unmarshal(doubling + "}", ParseOptions{});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "Swaps would copy more than 20000000 values in one document");

  Value big = Value::FromList(List::WithCapacity(200000));
  for (int i = 0; i < 200000; ++i) big.asList().push_back(Value(std::int64_t{i}));
  Document doc;
  // The big list is stored at `x`, moves to the missing `y` and then back to `x`, where all 200000
  // items must arrive.
  doc.addOperation(OpSet, "x", big);
  doc.addOperation(OpSwap, "x", Value("y"));
  doc.addOperation(OpSwap, "y", Value("x"));
  auto swapped = doc.Apply(Value());
  ASSERT_FALSE(swapped.error) << swapped.error.Message();
  EXPECT_EQ(swapped.value.asMap().find("x")->asList().size(), 200000u);
}

TEST(ApplyErrors, ListGrowthIsBounded) {
  auto [value, err] = Unmarshal("{a[9999999999]: 1}", ParseOptions{});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(),
            "Index 9999999999 would fill lists with more than 1000000 nulls in one document");
  EXPECT_EQ(err.Offset(), 13u);
  EXPECT_EQ(err.Length(), 10u);
  EXPECT_EQ(err.Source(), "a[9999999999]");

  // The bound holds for the whole operation, not for each index.
  std::string path = "a";
  // Each step asks for 400000 nulls, so the third brings the sum to 1200000 and fails. Every
  // `[400000]` is 8 characters long after the one-letter key, so the error points past the third
  // bracket, at 1 + 3 * 8 = 25.
  for (int i = 0; i < 4; ++i) path += "[400000]";
  Document doc;
  doc.addOperation(OpSet, path, Value(1));
  auto grown = doc.Apply(Value());
  ASSERT_TRUE(grown.error);
  EXPECT_EQ(grown.error.Offset(), 1 + 3 * 8u);

  // Index 999999 needs 999999 nulls before it, which is still within the bound, and the item
  // itself makes the list 1000000 long.
  auto ok = Unmarshal("{a[999999]: 1}", ParseOptions{});
  ASSERT_FALSE(ok.error);
  EXPECT_EQ(ok.value.asMap().find("a")->asList().size(), 1000000u);

  // The bound holds for the whole document: many short operations cannot add up past it,
  // while items that extend a list without gaps never count.
  struct Case {
    std::string text;
    bool fails;
  };
  std::string manyKeys = "{";
  for (int i = 0; i < 20; ++i) manyKeys += "k" + std::to_string(i) + "[999999]: 1, ";
  std::string appends = "{";
  for (int i = 0; i < 2000; ++i) appends += "a[]: 1, b[" + std::to_string(i) + "]: 2, ";
  // The sums sit right at the edge. 600000 + 400000 nulls are exactly 1000000 and pass; one more
  // fails. After `a[600000]` the list has 600001 items, so `a[1000001]` adds 400000 nulls and
  // passes while `a[1000002]` adds 400001. The 2000 appends and the consecutive `b` indexes leave
  // no gaps, so `c[999999]` still fits.
  const Case cases[] = {
      {manyKeys + "}", true},
      {"{a[600000]: 1, b[400001]: 1}", true},
      {"{a[600000]: 1, b[400000]: 1}", false},
      {"{a[600000]: 1, a[1000001]: 1}", false},
      {"{a[600000]: 1, a[1000002]: 1}", true},
      {appends + "c[999999]: 1}", false},
  };
  for (const Case& c : cases) {
    auto [value, err] = Unmarshal(c.text, ParseOptions{});
    EXPECT_EQ(bool(err), c.fails) << c.text.substr(0, 60) << ": " << err.Message();
    if (err) {
      EXPECT_NE(err.Message().find("1000000 nulls in one document"), std::string::npos);
    }
  }
}

TEST(ApplyErrors, PathDepthIsBounded) {
  std::string keys = "a";
  for (int i = 1; i < 100000; ++i) keys += ".a";
  std::string indexes = "a";
  for (int i = 1; i < 100000; ++i) indexes += "[0]";
  // Keys and indexes count towards the same depth, so both forms have to stop with the same
  // message.
  for (const std::string& path : {keys, indexes}) {
    Document doc;
    doc.addOperation(OpSet, path, Value(1));
    auto [value, err] = doc.Apply(Value());
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), "path nests deeper than 1000 levels");
  }
  // Parsed text reaches the applier too.
  auto [value, err] = Unmarshal("{" + keys + ": 1}", ParseOptions{});
  ASSERT_TRUE(err);
  // Each level takes two characters, `a` and a dot, so the 1001st key starts at 2000. The offset
  // counts within the path; in the parsed text the brace would shift it by one.
  EXPECT_EQ(err.Offset(), 2000u);

  // Exactly 1000 levels is the deepest path that still works.
  std::string deep = "a";
  for (int i = 1; i < 1000; ++i) deep += ".a";
  Document doc;
  doc.addOperation(OpSet, deep, Value(1));
  EXPECT_FALSE(doc.Apply(Value()).error);
}

TEST(Apply, Traces) {
  std::vector<std::string> lines;
  ParseOptions o;
  o.DebugLogger = [&](std::string_view format, std::span<const Value> args) {
    lines.push_back(FormatMessage(format, args));
  };
  Document doc(o);
  doc.addOperation(OpSet, "a[]", Value(1));
  ASSERT_FALSE(doc.Apply(Value()).error);
  // One line is logged per path step, outermost first. The empty brackets of an append carry no
  // number and are logged as index -1 with append:true.
  const std::vector<std::string> want = {"Setting key a",
                                         "Setting index -1 insert:false append:true"};
  EXPECT_EQ(lines, want);
}

// ApplyKeepingKinds stops at the first operation that turns a container into another kind,
// and names it; without one it gives what Apply gives.
TEST(Apply, KeepingKindsStopsAtTheFirstKindChange) {
  struct Case {
    const char* text;
    const char* existing;
    const char* changedPath;  // nullptr: no change, the result is Apply's
    const char* before;       // Describe() of the replaced value
  };
  // Replacing a scalar by a scalar and appending to a list keep the kinds. `b.x: 3` needs a map
  // where a list stands, so `b` itself is reported with its old value. In `a: 1, m[0]: 3` the
  // first operation is harmless and the second one is named. An empty path stands for the root.
  const Case cases[] = {
      {"a: 1", "{a: 2, b: [1]}", nullptr, nullptr},
      {"b[]: 2", "{a: 2, b: [1]}", nullptr, nullptr},
      {"b: 3", "{a: 2, b: [1]}", "b", "[1]"},
      {"b.x: 3", "{a: 2, b: [1]}", "b", "[1]"},
      {"a: 1, m[0]: 3", "{a: 2, m: {k: v}}", "m", R"({k: "v"})"},
      {"7", "{a: 2}", "", "{a: 2}"},
  };
  for (const Case& c : cases) {
    ParseOptions options;
    // The texts have no braces around them; with this option `a: 1` is read as an object.
    options.EnableObjectDetection = true;
    Document doc = NewDocument(options);
    ASSERT_FALSE(doc.Parse(c.text)) << c.text;
    std::optional<KindChange> change;
    auto [value, err] = doc.ApplyKeepingKinds(existingFrom(c.existing), change);
    ASSERT_FALSE(err) << c.text;
    if (!c.changedPath) {
      EXPECT_FALSE(change) << c.text;
      // The existing data is parsed afresh, so the comparison does not depend on what the call
      // above did to its own input.
      auto [want, wantErr] = Unmarshal(c.text, options, existingFrom(c.existing));
      EXPECT_EQ(Describe(value), Describe(want)) << c.text;
      continue;
    }
    ASSERT_TRUE(change) << c.text;
    EXPECT_EQ(change->path, c.changedPath) << c.text;
    EXPECT_EQ(Describe(change->before), c.before) << c.text;
    EXPECT_TRUE(value.isNull()) << c.text;
  }
}

}  // namespace
}  // namespace tavlo
