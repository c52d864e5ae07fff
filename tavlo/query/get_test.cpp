/*
 * Checks GetPath from single names up to whole pipelines: the value it returns, its found flag,
 * and the position of its errors. Tables of JSON rows cover navigation, projections, recursive
 * search, slices, flattening and field selection, and an error table covers broken queries.
 * Separate tests build by hand what JSON cannot express, such as maps with keys of other kinds,
 * bytes and a list that holds itself. The last ones cover the input staying unchanged, the trace
 * output, and the limits on nesting, results and visited values.
 */
#include "tavlo/get.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavlo/testing/json_test_value.hpp"
#include "value/limits.hpp"
#include "value/print.hpp"

namespace tavlo {
namespace {

using testing::J;

struct QueryCase {
  std::string path;
  std::string input;     // JSON
  std::string expected;  // JSON
  // Tells a missing name from a null value: "a" on {"a": null} is null and found, while "missing"
  // is null and not found. Indexes count as found even out of range, so field[5] on three items is
  // null with true.
  bool found;
};

// Has to stay in the namespace of QueryCase, where googletest looks it up to print the row of a
// failing test.
void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.path << " on " << c.input; }

class GetPathCases : public ::testing::TestWithParam<QueryCase> {};

TEST_P(GetPathCases, YieldsValueAndFoundFlag) {
  const QueryCase& c = GetParam();
  const Value input = J(c.input);
  auto [value, found, err] = GetPath(c.path, input);
  // Ends the row on an error, as value and found say nothing about the path once the query has
  // failed.
  ASSERT_FALSE(err) << err.Pretty();
  EXPECT_TRUE(SameValue(value, J(c.expected))) << ToString(value);
  EXPECT_EQ(found, c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Navigation, GetPathCases,
    ::testing::Values(
        QueryCase{"field", R"({"field": "value"})", R"("value")", true},
        QueryCase{"\\u0061", R"({"a": "value"})", R"("value")", true},
        QueryCase{"missing", R"({"a": 1})", "null", false},
        QueryCase{"a", R"({"a": null})", "null", true},
        QueryCase{"f1.f2.f3", R"({"f1": {"f2": {"f3": true}}})", "true", true},
        QueryCase{"a.b", R"({"a": 5})", "null", false},
        QueryCase{"", R"({"a": 1})", R"({"a": 1})", false},
        // Names are coerced unless quoted: `1` is the Int 1, which a text-keyed map lacks.
        QueryCase{"1", R"({"1": true})", "null", false},
        QueryCase{"\"1\"", R"({"1": true})", "true", true},
        QueryCase{"null", R"({"null": 1})", "null", false},
        QueryCase{"\"a.b\"", R"({"a.b": 1, "a": {"b": 2}})", "1", true},
        QueryCase{"\"1\\.5\"", R"({"1.5": "x"})", R"("x")", true},
        QueryCase{"a\\.b.c\\[d\\]", R"({"a.b": {"c[d]": "ok"}})", R"("ok")", true},
        QueryCase{"a\"x.y\"b", R"({"ax.yb": 3})", "3", true},
        QueryCase{"a{b", R"({"a{b": 1})", "1", true},
        QueryCase{"*", R"({"b": 2, "a": 1, "c": 3})", "[1, 2, 3]", true},
        QueryCase{"*", "{}", "[]", true}, QueryCase{"\"*\"", R"({"*": 1, "a": 2})", "1", true},
        QueryCase{"f1.*.id", R"({"f1": {"unknown2": {"id": 2}, "unknown1": {"id": 1}}})", "[1, 2]",
                  true}));

// A name applied to a list is applied to each item. Items without the name are dropped, but a null
// stored under it is kept, so items.id gives [1, null] for three items. A bare trailing dot drops
// null items instead. In the index rows the ids are [[1, 2], [3]]: items.id[0] takes the first of
// each list, [1, 3], while items.id|[0] takes the first list, [1, 2].
INSTANTIATE_TEST_SUITE_P(
    Projections, GetPathCases,
    ::testing::Values(
        QueryCase{"f1.f2.f3", R"({"f1": [{"f2": {"f3": true}}, {"missing": true}]})", "[true]",
                  true},
        QueryCase{"f1.f2.f3", R"({"f1": []})", "[]", true},
        QueryCase{"items.id", R"({"items": [{"id": 1}, {"id": null}, {"other": 2}]})", "[1, null]",
                  true},
        QueryCase{"items.", R"({"items": [1, null, 2]})", "[1, 2]", true},
        QueryCase{"items.f1.f2",
                  R"({"items": [{"f1": {"f2": 1}}, {"f1": {"f2": 2}}, {"other": 3}]})", "[1, 2]",
                  true},
        QueryCase{"items[].f1.f2",
                  R"({"items": [{"f1": {"f2": 1}}, {"f1": {"f2": 2}}, {"other": 3}]})", "[1, 2]",
                  true},
        // Nested lists project at every level.
        QueryCase{"a.b.c", R"({"a": [{"b": [{"c": 1}, {"c": 2}]}, {"b": [{"c": 3}]}]})",
                  "[[1, 2], [3]]", true},
        // The rest of the stage applies per item; a pipe restarts on the whole result.
        QueryCase{"items.id[0]", R"({"items": [{"id": [1, 2]}, {"id": [3]}]})", "[1, 3]", true},
        QueryCase{"items.id|[0]", R"({"items": [{"id": [1, 2]}, {"id": [3]}]})", "[1, 2]", true},
        // An empty list still consumes the rest of the stage, field selections included.
        QueryCase{"items.{id}|[0]", R"({"items": []})", "null", true},
        QueryCase{"items.{id, name}", R"({"items": []})", "[]", true},
        QueryCase{"items.{a: b|[0]}", R"({"items": []})", "[]", true},
        // Quoted fields keep `,`, `|`, `.`, `:` and white space inside their names.
        QueryCase{"{\"a,b\"}", R"({"a,b": 1, "a": 2})", R"({"a,b": 1})", true},
        QueryCase{"{\"a|b\"}", R"({"a|b": 1, "a": 2})", R"({"a|b": 1})", true},
        QueryCase{"{\"a,b\", \"c|d\"}", R"({"a,b": 1, "c|d": 2})", R"({"a,b": 1, "c|d": 2})", true},
        QueryCase{"{k: \"a,b\"}", R"({"a,b": 1})", R"({"k": 1})", true},
        QueryCase{"{\"k,1\": \"a|b\"}", R"({"a|b": 1})", R"({"k,1": 1})", true},
        QueryCase{"{\"a.b\"}", R"({"a.b": 1, "a": {"b": 2}})", R"({"a.b": 1})", true},
        QueryCase{"{\" sp \"}", R"({" sp ": 1})", R"({" sp ": 1})", true},
        QueryCase{"{\"*\"}", R"({"*": 1, "a": 2})", R"({"*": 1})", true},
        QueryCase{"{\"x:y\"}", R"({"x:y": 1})", R"({"x:y": 1})", true},
        QueryCase{"{\"a\\\"b\"}", R"({"a\"b": 1})", R"({"a\"b": 1})", true},
        QueryCase{"{x.\"a,b\"}", R"({"x": {"a,b": 1}})", R"({"x.a,b": 1})", true}));

// The search always gives a list, empty when nothing matches, and leaves out matches that are
// null. What follows in the stage runs on each match, so ..tags[0] gives the first tag of both
// lists. A name before the two dots limits the search to its value: a..id does not see the id at
// the top.
INSTANTIATE_TEST_SUITE_P(
    RecursiveSearch, GetPathCases,
    ::testing::Values(QueryCase{"..id",
                                R"({"a": [{"id": 1}, {"b": {"id": 2}}], "c": {"d": {"id": 3}}})",
                                "[1, 2, 3]", true},
                      QueryCase{"..id", R"({"a": 1})", "[]", true},
                      // Pre-order: a match comes before the matches inside it.
                      QueryCase{"..a", R"({"a": {"a": 1}})", R"([{"a": 1}, 1])", true},
                      QueryCase{"..id", R"({"a": {"id": null}, "b": {"id": 2}})", "[2]", true},
                      QueryCase{"..tags[0]", R"({"x": {"tags": ["a", "b"]}, "y": {"tags": ["c"]}})",
                                R"(["a", "c"])", true},
                      QueryCase{"a..id", R"({"a": {"x": {"id": 7}}, "id": 1})", "[7]", true}));

// Both ends of a slice are included, so [0:1] gives two items. Negative numbers count from the
// end: on three items [-1] is the last and [-4] is out of range, which gives null. An end past the
// list is cut to its size, but a start after the end, as in [2:1], gives null. Empty brackets mean
// index 0. Text is indexed by code point, so [1] on "a😈b" returns the whole emoji and not one of
// its four bytes.
INSTANTIATE_TEST_SUITE_P(
    IndexesAndSlices, GetPathCases,
    ::testing::Values(QueryCase{"field[0]", R"({"field": [1, 2, 3]})", "1", true},
                      QueryCase{"field[5]", R"({"field": [1, 2, 3]})", "null", true},
                      QueryCase{"field[-1]", R"({"field": [1, 2, 3]})", "3", true},
                      QueryCase{"field[-4]", R"({"field": [1, 2, 3]})", "null", true},
                      QueryCase{"field[+1]", R"({"field": [1, 2, 3]})", "2", true},
                      QueryCase{"field[ ]", R"({"field": [1, 2, 3]})", "1", true},
                      QueryCase{"field[1][0][0]", R"({"field": [null, [[1]]]})", "1", true},
                      QueryCase{"field[0:1]", R"({"field": [0, 1, 2]})", "[0, 1]", true},
                      QueryCase{"field[:1]", R"({"field": [0, 1, 2]})", "[0, 1]", true},
                      QueryCase{"field[1:]", R"({"field": [0, 1, 2]})", "[1, 2]", true},
                      QueryCase{"field[:]", R"({"field": [0, 1, 2]})", "[0, 1, 2]", true},
                      QueryCase{"field[1:30]", R"({"field": [0, 1, 2]})", "[1, 2]", true},
                      QueryCase{"field[2:1]", R"({"field": [0, 1, 2]})", "null", true},
                      QueryCase{"field[-2:-1]", R"({"field": [0, 1, 2]})", "[1, 2]", true},
                      QueryCase{"field[0:1:junk]", R"({"field": [0, 1, 2]})", "[0, 1]", true},
                      QueryCase{"field[0]", R"({"field": []})", "null", true},
                      QueryCase{"field[0]", R"({"field": {"0": 1}})", "null", true},
                      // Beyond 64 bits is no index.
                      QueryCase{"field[-9223372036854775808]", R"({"field": [1]})", "null", true},
                      QueryCase{"[1]", R"("hello")", R"("e")", true},
                      QueryCase{"[1:]", R"("hello")", R"("ello")", true},
                      QueryCase{"[:30]", R"("hello")", R"("hello")", true},
                      QueryCase{"[1]", R"("a😈b")", R"("😈")", true},
                      QueryCase{"[1:]", R"("a😈b")", R"("😈b")", true},
                      QueryCase{"[-2:]", R"("a😈bc")", R"("bc")", true},
                      QueryCase{"[5]", R"("hello")", "null", true},
                      QueryCase{"items[1].name",
                                R"({"items": [0, {"name": "Item 1"}, {"name": "Item 2"}]})",
                                R"("Item 1")", true},
                      QueryCase{"items[-1].name",
                                R"({"items": [0, {"name": "Item 1"}, {"name": "Item 2"}]})",
                                R"("Item 2")", true}));

// Flattening opens one level only: [1, [2, [3]], 4] becomes [1, 2, [3], 4]. In the tags row the
// item 0 has no tags and is dropped by the projection, then the two lists left are joined into one
// of six. A value that is not a list flattens to null.
INSTANTIATE_TEST_SUITE_P(
    FlattenAndPipes, GetPathCases,
    ::testing::Values(
        QueryCase{"field[]", R"({"field": [1, [2, [3]], 4]})", "[1, 2, [3], 4]", true},
        QueryCase{"field|[]", R"({"field": "hello"})", "null", true},
        QueryCase{"items.tags|[]",
                  R"({"items": [0, {"name": "Item 1", "tags": ["one", "two", "three"]},
                                   {"name": "Item 2", "tags": ["four", "five", "six"]}]})",
                  R"(["one", "two", "three", "four", "five", "six"])", true},
        // `found` is the last stage's.
        QueryCase{"a|missing", R"({"a": {"b": 1}})", "null", false},
        QueryCase{"a|b", R"({"a": {"b": 1}})", "1", true},
        QueryCase{"a.id", R"({"a": {"id": 1}, "b": {"id": null}})", "1", true},
        QueryCase{"a.missing", R"({"a": {"id": 1}})", "null", false}));

// Unlike a projection, a selection keeps a missing field and sets it to null. When two fields
// share an output name the last one wins, so {x: a, x: b} gives 2. Applied to a list it builds one
// map per item. A pipe inside the braces belongs to its field: n: items|[1] is 2, and the other
// fields still start from the original input.
INSTANTIATE_TEST_SUITE_P(
    FieldSelection, GetPathCases,
    ::testing::Values(
        QueryCase{"link.{id, tags}", R"({"link": {"id": 1, "verified": true, "tags": ["a", "b"]}})",
                  R"({"id": 1, "tags": ["a", "b"]})", true},
        QueryCase{R"(link.{"id", t: "tags "})",
                  R"({"link": {"id": 1, "verified": true, "tags ": ["a", "b"]}})",
                  R"({"id": 1, "t": ["a", "b"]})", true},
        QueryCase{"link.{\\u0061}", R"({"link": {"a": true}})", R"({"a": true})", true},
        QueryCase{R"(link.{"foo.bar", "a[b]"})", R"({"link": {"foo.bar": 1, "a[b]": 2}})",
                  R"({"foo.bar": 1, "a[b]": 2})", true},
        QueryCase{R"({"a.b": link.id})", R"({"link": {"id": 4}})", R"({"a.b": 4})", true},
        QueryCase{"links.{rel}", R"({"links": [{"rel": "next", "x": 1}, {"rel": "prev"}]})",
                  R"([{"rel": "next"}, {"rel": "prev"}])", true},
        QueryCase{"{a, missing}", R"({"a": 1})", R"({"a": 1, "missing": null})", true},
        QueryCase{"{x: a, x: b}", R"({"a": 1, "b": 2})", R"({"x": 2})", true},
        QueryCase{"{body: body.{id, created}, one: headers.one}",
                  R"({"body": [{"id": "a", "created": "2022", "link": "..."}],
                      "headers": {"one": 1, "two": 2}})",
                  R"({"body": [{"id": "a", "created": "2022"}], "one": 1})", true},
        QueryCase{"{body: body.{id, created: created}, one: headers.one}",
                  R"({"body": [{"id": "a", "created": "2022", "link": "..."}],
                      "headers": {"one": 1, "two": 2}})",
                  R"({"body": [{"id": "a", "created": "2022"}], "one": 1})", true},
        QueryCase{"{first: items[:2], last: items[-1:], n: items|[1]}",
                  R"({"items": [1, 2, 3, 4, 5]})", R"({"first": [1, 2, 3], "last": [5], "n": 2})",
                  true}));

// One failing query with the part of the message and the exact position it must report.
struct ErrorCase {
  std::string path;
  std::string input;
  std::string message;  // contained in the error message
  // In bytes from 0, and possibly one past the last byte when the text ends too soon: foo[ has
  // four bytes and reports offset 4 with length 1.
  std::size_t offset;
  std::size_t length;
  // Must remain the last member, since rows are filled by position and most of them leave it out
  // to get the default.
  std::string source = "";  // the text the error points into, when not the path
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.path; }

class GetPathErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(GetPathErrors, ReportsPositionedError) {
  const ErrorCase& c = GetParam();
  auto [value, found, err] = GetPath(c.path, J(c.input));
  ASSERT_TRUE(err) << ToString(value);
  EXPECT_NE(err.Message().find(c.message), std::string::npos) << err.Message();
  EXPECT_EQ(err.Offset(), c.offset) << err.Pretty();
  EXPECT_EQ(err.Length(), c.length) << err.Pretty();
  // A field's path is run as a query of its own, so its error carries that shorter text. For {a:
  // b[} the source is b[ and offset 2 is its end; counted in the whole query the same offset would
  // point at the colon.
  EXPECT_EQ(err.Source(), c.source.empty() ? c.path : c.source);
  EXPECT_TRUE(value.isNull());
  EXPECT_FALSE(found);
}

// An unclosed quote is reported from the byte after the quote to the end, so "abc without its end
// gives offset 1 and length 3. The row {id on a list shows that the check for a map comes before
// the check for the closing brace; on a map the same text gets as far as the brace error at offset
// 3.
INSTANTIATE_TEST_SUITE_P(
    Syntax, GetPathErrors,
    ::testing::Values(
        ErrorCase{"foo[", R"({"foo": [1]})", "expected ']' after index or filter", 4, 1},
        ErrorCase{"foo[1", R"({"foo": [1]})", "expected ']'", 5, 1},
        ErrorCase{"foo[12|x]", R"({"foo": [1]})", "expected ']'", 6, 2},
        ErrorCase{"foo[1}", R"({"foo": [1]})", "expected ']'", 5, 1},
        ErrorCase{"foo[\"", R"({"foo": [1]})", "Expected quote but found EOF", 5, 1},
        ErrorCase{"foo..\"ab", R"({"foo": [1]})", "Expected quote but found EOF", 6, 2},
        ErrorCase{"\"abc", "{}", "Expected quote but found EOF", 1, 3},
        // An error inside a projection ends the whole query.
        ErrorCase{"items.a[", R"({"items": [{"a": [1]}]})", "expected ']'", 8, 1},
        ErrorCase{"{id}", "[1, 2, 3]", "field selection requires a map, but found [1 2 3]", 1, 1},
        ErrorCase{"{id", "[1, 2, 3]", "field selection requires a map", 1, 1},
        ErrorCase{"{id", R"({"id": 1})", "expected '}' to close field selection", 3, 1},
        ErrorCase{"{\"id", R"({"id": 1})", "Expected quote but found EOF", 2, 2},
        // A field's error points into the field's own path.
        ErrorCase{"{a: b[}", R"({"b": 1})", "expected ']'", 2, 1, "b["},
        ErrorCase{"{a: x[0 | 1]}", R"({"x": [1]})", "expected ']'", 4, 2, "x[0 | 1]"}));

TEST(GetPath, AnyMapKeysMatchByKindAndValue) {
  Value any = Value::NewAnyMap();
  // The three keys differ in kind: an Int, a Uint and a text. An unquoted 1 in a path becomes an
  // Int, so it can only match the first.
  any.asAnyMap().set(Value(std::int64_t{1}), Value(true));
  any.asAnyMap().set(Value(std::uint64_t{2}), Value("uint"));
  any.asAnyMap().set(Value("s"), Value("text"));

  auto [one, foundOne, err1] = GetPath("1", any);
  EXPECT_TRUE(foundOne);
  EXPECT_TRUE(SameValue(one, Value(true)));
  // A Uint key is not the Int the name coerces to.
  auto [two, foundTwo, err2] = GetPath("2", any);
  EXPECT_FALSE(foundTwo);
  // Quotes keep the name as text, and this map has no text key 1, only the Int.
  auto [quoted, foundQuoted, err3] = GetPath("\"1\"", any);
  EXPECT_FALSE(foundQuoted);
  auto [text, foundText, err4] = GetPath("s", any);
  EXPECT_TRUE(foundText);
  EXPECT_TRUE(SameValue(text, Value("text")));
}

TEST(GetPath, AnyMapWildcardOrdersByPrintedKey) {
  Value any = Value::NewAnyMap();
  // Added in an order that differs from the expected one in part, with 10 and 9 chosen so that
  // numeric order and printed order disagree.
  any.asAnyMap().set(Value(std::int64_t{10}), Value("ten"));
  any.asAnyMap().set(Value(std::int64_t{9}), Value("nine"));
  any.asAnyMap().set(Value("a"), Value("a"));
  // Sorted by its printed form like the others, so it comes last because "t" follows "a".
  any.asAnyMap().set(Value(true), Value("true"));
  auto [value, found, err] = GetPath("*", any);
  ASSERT_FALSE(err);
  EXPECT_TRUE(found);
  // "10" < "9" < "a" < "true", byte-wise.
  EXPECT_TRUE(SameValue(value, J(R"(["ten", "nine", "a", "true"])"))) << ToString(value);
}

TEST(GetPath, AnyMapNestedQueries) {
  Value inner1 = Value::NewAnyMap();
  inner1.asAnyMap().set(Value("id"), Value(std::int64_t{1}));
  Value inner2 = Value::NewAnyMap();
  inner2.asAnyMap().set(Value("id"), Value(std::int64_t{2}));
  // Each level is an AnyMap with text keys, so the wildcard, the names and the recursive search
  // all have to handle this kind of map at every depth.
  Value f1 = Value::NewAnyMap();
  f1.asAnyMap().set(Value("unknown1"), inner1);
  f1.asAnyMap().set(Value("unknown2"), inner2);
  Value root = Value::NewAnyMap();
  root.asAnyMap().set(Value("f1"), f1);

  auto [ids, found, err] = GetPath("f1.*.id", root);
  ASSERT_FALSE(err);
  EXPECT_TRUE(SameValue(ids, J("[1, 2]"))) << ToString(ids);
  auto [rec, foundRec, errRec] = GetPath("..id", root);
  EXPECT_TRUE(SameValue(rec, J("[1, 2]"))) << ToString(rec);

  // A field selection on an AnyMap builds a text-keyed Map.
  Value any = Value::NewAnyMap();
  any.asAnyMap().set(Value("foo"), Value("bar"));
  any.asAnyMap().set(Value("baz"), Value(true));
  auto [fields, foundFields, errFields] = GetPath("{foo}", any);
  ASSERT_FALSE(errFields) << errFields.Pretty();
  // Checked before the comparison, as the result's kind differs from that of the input. The key
  // baz is not selected and so must be absent.
  ASSERT_TRUE(fields.isMap());
  EXPECT_TRUE(SameValue(fields, J(R"({"foo": "bar"})")));
}

TEST(GetPath, IndexesBytes) {
  const Value bytes = Value::FromBytes("hello");
  auto [b1, f1, e1] = GetPath("[1]", bytes);
  // One byte comes back as a Uint and not as bytes of length one; "e" is 101. A slice, below,
  // stays bytes.
  ASSERT_TRUE(b1.isUint());
  EXPECT_EQ(b1.asUint(), 101u);
  auto [tail, f2, e2] = GetPath("[1:]", bytes);
  ASSERT_TRUE(tail.isBytes());
  EXPECT_EQ(tail.asString(), "ello");
  auto [last, f3, e3] = GetPath("[-2:]", bytes);
  ASSERT_TRUE(last.isBytes());
  EXPECT_EQ(last.asString(), "lo");
  // A byte above 127 must be widened as unsigned. Read as a signed char, 0xff would be -1 and not
  // 255.
  auto [high, f4, e4] = GetPath("[0]", Value::FromBytes("\xff"));
  EXPECT_EQ(high.asUint(), 255u);
}

TEST(GetPath, CountsInvalidUtf8BytesAsCodePoints) {
  // The literal is split because a hex escape takes every hex digit after it, and "b" would be
  // read as part of the last one. Each invalid byte counts as one code point, so positions 1 to 2
  // cover exactly the two bytes in the middle.
  auto [value, found, err] = GetPath("[1:2]", Value("a\xff\xfe"
                                                    "b"));
  EXPECT_EQ(value.asString(), "\xff\xfe");
}

TEST(GetPath, NeverModifiesItsInput) {
  const std::string json = R"({"items": [{"id": 1, "tags": [["a"], "b"]}, {"id": 2}],
                               "m": {"x": {"id": 3}}})";
  // Being const does not rule out changes, because a copied Value can share its list with the
  // original. Hence the comparison with a fresh parse at the end.
  const Value input = J(json);
  // These paths flatten, slice, search and select, the steps that build new lists. The slice [0:1]
  // spans both items, so a shortcut that returned the input's list itself would be noticed.
  for (const char* path : {"items.tags|[]", "items[0:1]", "..id", "m.*", "items.{id}", "items[].id",
                           "items.tags[0][]"}) {
    auto [value, found, err] = GetPath(path, input);
    ASSERT_FALSE(err) << path;
    // Results that are lists are new lists, never the input's own.
    if (value.isList()) {
      // Compares identity, not content: equal items are fine, but appending to the result must not
      // reach the list under "items".
      EXPECT_FALSE(value.sameObject(input.asMap().find("items")[0])) << path;
    }
  }
  // Parsed again from the text, since a copy made earlier could share lists with the input and
  // change along with it.
  EXPECT_TRUE(SameValue(input, J(json)));
}

TEST(GetPath, SliceIsANewList) {
  const Value input = J("[1, 2, 3]");
  // Covers the whole list, the one case where handing back the same object would still give the
  // right items.
  auto [slice, found, err] = GetPath("[0:-1]", input);
  ASSERT_TRUE(slice.isList());
  EXPECT_FALSE(slice.sameObject(input));
  // Appends to the slice to show that the two lists are separate: the input must still have 3
  // items afterwards.
  slice.asList().push_back(Value(4));
  EXPECT_EQ(input.asList().size(), 3u);
}

TEST(GetPath, TracesSteps) {
  std::vector<std::string> traces;
  GetOptions options;
  options.DebugLogger = [&](std::string_view format, std::span<const Value> args) {
    // Formats at once, because args is only a view of values that need not outlive the call. The
    // lambda refers to traces, which therefore has to exist as long as options is used.
    traces.push_back(FormatMessage(format, args));
  };
  // The stages pass on 1, then [] as there is no b in it, then [] again after flattening. The name
  // c is then not found on an empty list, which adds a trace line but is no error.
  const GetResult result = GetPath("a[0]|..b|[]|c", J(R"({"a": [1]})"), options);
  EXPECT_FALSE(result.error);
  const std::vector<std::string> expected = {
      "Getting key 'a'", "Getting index 0:0 ", "Recursive getting key 'b'",
      "Flattening []",   "Getting key 'c'",    "Cannot get key c from input []",
  };
  // Compares whole lines in order, so the space at the end of the index line counts too.
  EXPECT_EQ(traces, expected);
}

// Deep data and deep queries end with an error, not a stack overflow.
TEST(GetPath, BoundsNesting) {
  Value deep = Value::NewList();
  // A second handle on the same list. The loop appends through current and then moves it to the
  // new inner list, while deep keeps the outermost one; this only works because copies share their
  // list.
  Value current = deep;
  for (std::size_t i = 0; i < 3 * kMaxNestingDepth; ++i) {
    Value next = Value::NewList();
    current.asList().push_back(next);
    current = next;
  }
  // The search descends one level per list and would have to pass three times the allowed depth,
  // so it must stop with the depth error.
  auto [rec, foundRec, errRec] = GetPath("..x", deep);
  ASSERT_TRUE(errRec);
  EXPECT_NE(errRec.Message().find("deeper than"), std::string::npos) << errRec.Message();

  std::string path;
  for (std::size_t i = 0; i < kMaxNestingDepth + 10; ++i) path += ".[]";
  // Each `.` on a list projects one level deeper (and each `[]` takes one more level).
  auto [proj, foundProj, errProj] = GetPath(path, deep);
  EXPECT_TRUE(errProj);
  std::string dots;
  // The data is three times as deep as the limit, so this chain ends on an inner list and does not
  // run out of levels.
  for (std::size_t i = 0; i < kMaxNestingDepth + 10; ++i) dots += "[0]";
  auto [p2, f2, e2] = GetPath(dots, deep);
  EXPECT_FALSE(e2);  // a chain of indexes is a loop, not nesting
  EXPECT_TRUE(p2.isList());

  std::string fields;
  // Each opening brace starts a selection inside the previous field, so the nesting here is in the
  // query text while the data is flat.
  for (std::size_t i = 0; i < kMaxNestingDepth + 10; ++i) fields += "{a: ";
  auto [f, ff, ef] = GetPath(fields, J(R"({"a": 1})"));
  ASSERT_TRUE(ef);

  // A list that holds itself.
  Value cyclic = Value::NewList();
  // Possible only because the copy stored in the list refers to the same list. A search would go
  // round without end if depth were not limited.
  cyclic.asList().push_back(cyclic);
  auto [c, fc, ec] = GetPath("..x", cyclic);
  EXPECT_TRUE(ec);
  cyclic.asList().clear();  // break the cycle so the list is freed
}

// The items of a query's result itself (a list's items or a selection's fields).
std::size_t itemsIn(const Value& v) {
  // Counts only the top level, and gives 0 for any other kind of value.
  return v.isList() ? v.asList().size() : v.isMap() ? v.asMap().size() : 0;
}

// What one query builds and visits is bounded, also across the nested queries of a field
// selection: a query fails with a bound below the items of its result, and passes
// with a bound well above it.
TEST(GetPath, BoundsWhatAQueryBuildsAndVisits) {
  std::string chain;  // {"a": {"a": … 1 …}}, 30 levels
  // Gives 30 values under "a", 29 maps and the final 1, so a search for a yields 30 items.
  for (int i = 0; i < 30; ++i) chain += R"({"a": )";
  chain += "1" + std::string(30, '}');
  std::string wide = "[";  // 50 items of 4 values each
  for (int i = 0; i < 50; ++i) wide += std::string(i ? ", " : "") + R"({"k": [1, 2]})";
  wide += "]";
  struct Case {
    const char* path;
    // A reference, so chain and wide must outlive the table; both are declared before it in the
    // same test.
    const std::string& input;
  };
  const Case cases[] = {
      {"..a", chain},   {"..a..a", chain},           {"[].k", wide},
      {"[].k[]", wide}, {"[@.k[0] == 1]", wide},     {"[0:49]", wide},
      {"[0]|*", wide},  {"{x: ..a, y: ..a}", chain}, {"[].{k, j: k}", wide},
  };
  for (const Case& c : cases) {
    const Value input = J(c.input);
    // Runs first with default options to learn the size of the result, from which both bounds
    // below are derived.
    auto [full, found, fullErr] = GetPath(c.path, input);
    ASSERT_FALSE(fullErr) << c.path << ": " << fullErr.Message();
    const std::size_t items = itemsIn(full);
    // Has to stop the test on 0: the size is unsigned, and items - 1 would wrap round to a huge
    // bound.
    ASSERT_GT(items, 0u) << c.path;

    GetOptions tight;
    // One less than the result needs. For [0]|* the result has a single item, so the bound is 0,
    // which must act as a real limit and not as no limit.
    tight.MaxResults = items - 1;
    auto [none, noneFound, err] = GetPath(c.path, input, tight);
    EXPECT_EQ(err.Message(),
              "query builds more than " + std::to_string(items - 1) + " result items")
        << c.path;
    EXPECT_TRUE(none.isNull()) << c.path;

    GetOptions roomy;
    // Leaves room for what is built on the way and not returned, such as the lists of inner
    // stages. For 30 items the bound is 2944.
    roomy.MaxResults = 64 * items + 1024;
    auto [value, valueFound, ok] = GetPath(c.path, input, roomy);
    EXPECT_FALSE(ok) << c.path << ": " << ok.Message();
    // A bound that is not reached must not shorten the result or change it in any other way.
    EXPECT_TRUE(SameValue(value, full)) << c.path;
  }

  // A search that finds nothing still visits every value.
  GetOptions few;
  // A separate limit from MaxResults, which does not help here as a search without matches builds
  // no items. The chain holds 31 values, 30 maps and the 1, so 20 steps are too few.
  few.MaxSteps = 20;
  auto [value, found, err] = GetPath("..zz", J(chain), few);
  EXPECT_EQ(err.Message(), "query visits more than 20 values");
  // Well above the 31 values of the chain, so the same search now runs to its end.
  few.MaxSteps = 200;
  EXPECT_FALSE(GetPath("..zz", J(chain), few).error);
}

}  // namespace
}  // namespace tavlo
