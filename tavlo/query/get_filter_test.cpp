/*
 * Runs path queries that hold an expression in brackets through GetPath, and checks both what they
 * select and how they fail. One table of JSON rows covers the selected values, a second covers the
 * byte position of errors, and a last test builds its records in code and works out the expected
 * list with a plain loop. A match that lacks the field named after the filter gives null in the
 * result, where a plain projection drops the item.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavlo/get.hpp"
#include "tavlo/testing/json_test_value.hpp"
#include "value/print.hpp"

namespace tavlo {
namespace {

using testing::J;

// One row of the selection tables. There is no found flag because the test expects true for every
// row, including those whose result is null.
struct FilterCase {
  std::string path;
  std::string input;     // JSON
  std::string expected;  // JSON
};

// Googletest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// FilterCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.path << " on " << c.input; }

class FilterCases : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterCases, Selects) {
  const FilterCase& c = GetParam();
  auto [value, found, err] = GetPath(c.path, J(c.input));
  // Stops the row on an error, so the checks below only look at the value of a query that
  // succeeded.
  ASSERT_FALSE(err) << err.Pretty();
  EXPECT_TRUE(found);
  EXPECT_TRUE(SameValue(value, J(c.expected))) << ToString(value);
}

constexpr const char* kLetters = R"({"items": ["a", "b", "c"]})";
// The third record has no f1, so a filter on f1.f2 must pass over it without failing the query.
// With "f1 and f1.f2 > 1" only the second record is left, and .f1.f2 then gives [2].
constexpr const char* kNested =
    R"({"items": [{"f1": {"f2": 1}}, {"f1": {"f2": 2}}, {"other": 3}]})";

// Anything in the brackets that is not a plain index or slice is an expression. The space in "[0
// ]" is enough: the row expects [] rather than the first item, as the expression 0 is not the Bool
// true. Brackets nest and may stand in quotes, so neither "a]b" nor tags[0] ends the filter early.
// In the tags row, "abc"[0] is "a", which equals tags[0] of the record with id 1 only.
INSTANTIATE_TEST_SUITE_P(
    Filters, FilterCases,
    ::testing::Values(FilterCase{"items[@ startsWith a]", kLetters, R"(["a"])"},
                      FilterCase{"items[?@ startsWith a]", kLetters, R"(["a"])"},
                      FilterCase{"items[@ startsWith \\u0061]", kLetters, R"(["a"])"},
                      FilterCase{"items[@ startsWith a]|[0]", kLetters, R"("a")"},
                      FilterCase{"items[@ == \"b\" or @ == c]", kLetters, R"(["b", "c"])"},
                      // A resolved escape leaves the quoted strings of the filter as written.
                      FilterCase{"items[@ == \"x y\" or \\u0040 == b]",
                                 R"({"items": ["x y", "b", "c"]})", R"(["x y", "b"])"},
                      FilterCase{"items[@ == \"a\\\"b\" or @ == \\u0063]",
                                 R"({"items": ["a\"b", "b", "c"]})", R"(["a\"b", "c"])"},
                      FilterCase{"items[@ == \"a]b\" or @ == \\u0063]",
                                 R"({"items": ["a]b", "c", "d"]})", R"(["a]b", "c"])"},
                      FilterCase{"items[f1 and f1.f2 > 1].f1.f2", kNested, "[2]"},
                      FilterCase{
                          "items[tags[0] == \"abc\"[0]].id",
                          R"({"items": [{"id": 1, "tags": ["a", "b"]}, {"id": 2, "tags": ["b"]}]})",
                          "[1]"},
                      FilterCase{"items[@.missing]", R"({"items": ["a", "b"]})", "[]"},
                      // Only the Bool true selects: numbers and text do not.
                      FilterCase{"items[@]", R"({"items": [true, 1, "x", false, null]})", "[true]"},
                      FilterCase{"items[0 ]", R"({"items": [1, 2]})", "[]"},
                      // Evaluation errors skip the item.
                      FilterCase{"items[@ > 1]", R"({"items": [1, "x", 2, [3], 5]})", "[2, 5]"},
                      // Maps and scalars are not filtered.
                      FilterCase{"link[@ == 1]", R"({"link": {"a": 1}})", "null"},
                      FilterCase{"s[@ == 1]", R"({"s": "text"})", "null"}));

// The rest of the stage applies to each match; a pipe applies to the whole result.
INSTANTIATE_TEST_SUITE_P(
    RestOfStage, FilterCases,
    ::testing::Values(
        FilterCase{"items[@ startsWith a][0]", R"({"items": ["ab", "b", "ac"]})", R"(["a", "a"])"},
        FilterCase{"items[@ startsWith a]|[0]", R"({"items": ["ab", "b", "ac"]})", R"("ab")"},
        FilterCase{"items[@ startsWith a]|[-1]", R"({"items": ["ab", "b", "ac"]})", R"("ac")"},
        FilterCase{"items[@ startsWith a].missing", R"({"items": ["a", "b"]})", "[null]"},
        FilterCase{"items[id > 1].name",
                   R"({"items": [{"id": 1, "name": "x"}, {"id": 2, "name": "y"}, {"id": 3}]})",
                   R"(["y", null])"},
        FilterCase{"items[id > 1]|[0].name",
                   R"({"items": [{"id": 1, "name": "x"}, {"id": 2, "name": "y"}, {"id": 3}]})",
                   R"("y")"},
        // No match: the rest of the stage runs on the empty list as a whole.
        FilterCase{"items[@ > 10][0]", R"({"items": [1, 2]})", "null"},
        FilterCase{"items[@ > 10].x", R"({"items": [1, 2]})", "[]"},
        FilterCase{"items[@ > 10].{x}", R"({"items": [1, 2]})", "[]"},
        // A filter inside a projection runs once per outer item.
        FilterCase{"groups.tags[@ startsWith a]",
                   R"({"groups": [{"tags": ["ab", "b"]}, {"tags": ["c"]}, {"tags": ["a"]}]})",
                   R"([["ab"], [], ["a"]])"},
        FilterCase{"groups[n > 1].tags[@ == b]|[]",
                   R"({"groups": [{"n": 1, "tags": ["b"]}, {"n": 2, "tags": ["a", "b"]},
                                  {"n": 3, "tags": ["b", "b"]}]})",
                   R"(["b", "b", "b"])"}));

constexpr const char* kLink =
    R"({"foo": "bar", "link": {"id": 1, "verified": true, "tags": ["a", "b"]}})";

// The commas, colons and pipes of a field's own path must not split the selection in the wrong
// place. In the row with three slices, items[@ > 1] gives [2, 3, 4, 5], and [:1] then keeps [2, 3]
// because the end of a slice is included.
INSTANTIATE_TEST_SUITE_P(
    InFieldSelections, FilterCases,
    ::testing::Values(
        FilterCase{"{foo, id: link.id, tags: link.tags[@ startsWith a]}", kLink,
                   R"({"foo": "bar", "id": 1, "tags": ["a"]})"},
        FilterCase{"{foo, tags: link.tags[@ startsWith a]|[0], id: link.id}", kLink,
                   R"({"foo": "bar", "id": 1, "tags": "a"})"},
        FilterCase{"{first: items[:2], filtered: items[@ > 1]|[:1], last: items[-1:]}",
                   R"({"items": [1, 2, 3, 4, 5]})",
                   R"({"first": [1, 2, 3], "filtered": [2, 3], "last": [5]})"},
        FilterCase{"items[-1].{name, price, f: tags[@ startsWith f]}",
                   R"({"items": [{"name": "Item 1", "price": 2, "tags": ["one"]},
                                 {"name": "Item 2", "price": 1.5,
                                  "tags": ["four", "five", "six"]}]})",
                   R"({"name": "Item 2", "price": 1.5, "f": ["four", "five"]})"},
        // Quoted text in a field's filter keeps its quotes: "1" is text, not a number.
        FilterCase{"{t: items[@ == \"1\"], n: items[@ == 1]}", R"({"items": ["1", 1]})",
                   R"({"t": ["1"], "n": [1]})"},
        FilterCase{"{a: items[@ == \"x, y: z\"]}", R"({"items": ["x, y: z", "x"]})",
                   R"({"a": ["x, y: z"]})"}));

struct FilterErrorCase {
  std::string path;
  std::string message;  // contained in the message
  // Counted in bytes from 0 at the start of the whole query, not of the expression. In foo[1/0]
  // the slash is byte 5. In the row with é it is byte 19, where counting characters would give 18.
  std::size_t offset;
  std::size_t length;
};

void PrintTo(const FilterErrorCase& c, std::ostream* os) { *os << c.path; }

class FilterErrors : public ::testing::TestWithParam<FilterErrorCase> {};

TEST_P(FilterErrors, PositionsTheExpressionErrorInTheQuery) {
  const FilterErrorCase& c = GetParam();
  // All rows share this input, which has neither "a" nor "missing", so the rows that start with
  // those names fail on the filter's text and not on data.
  auto [value, found, err] = GetPath(c.path, J(R"({"foo": [1, 2], "items": ["a"]})"));
  ASSERT_TRUE(err) << ToString(value);
  EXPECT_NE(err.Message().find(c.message), std::string::npos) << err.Message();
  // The source is the full query even though the expression is only a part of it. An offset
  // relative to the bracket would point at the wrong byte.
  EXPECT_EQ(err.Source(), c.path);
  EXPECT_EQ(err.Offset(), c.offset) << err.Pretty();
  EXPECT_EQ(err.Length(), c.length) << err.Pretty();
  EXPECT_TRUE(value.isNull());
  EXPECT_FALSE(found);
}

// The position marks the operator that fails, not its operands: for the division that is the
// slash. The optional question mark shifts it by one, from 5 to 6.
INSTANTIATE_TEST_SUITE_P(
    Positions, FilterErrors,
    ::testing::Values(FilterErrorCase{"foo[1/0]", "cannot divide by zero", 5, 1},
                      FilterErrorCase{"foo[?1/0]", "cannot divide by zero", 6, 1},
                      FilterErrorCase{"a.foo[1 / 0]|[0]", "cannot divide by zero", 8, 1},
                      // Code points before the error count with their byte width.
                      FilterErrorCase{"foo[@ == \"é\" and 1/0]", "cannot divide by zero", 19, 1},
                      // Filters are parsed even where nothing is there to filter.
                      FilterErrorCase{"missing[1/0]", "cannot divide by zero", 9, 1},
                      // The end of the expression is the closing bracket.
                      FilterErrorCase{"foo[@ ==]", "incomplete expression", 8, 1},
                      FilterErrorCase{"foo[@ | 1]", "expected ']' after index or filter", 6, 2}));

// A query over a few hundred records: a filter with text and list conditions, then a field
// selection per match.
TEST(Filters, SelectsFieldsOfMatchingRecords) {
  Value items = Value::NewList();
  // Price repeats every 20 records, the tag every 3 and the city every 2, so the conditions
  // overlap in a fixed pattern. A price above 10 together with tag x holds for 9 of every 60
  // records, which makes 45 of the 300.
  for (int i = 0; i < 300; ++i) {
    Value rec = Value::NewMap();
    rec.asMap().set("name", Value("item-" + std::to_string(i)));
    rec.asMap().set("price", Value(static_cast<std::int64_t>(i % 20)));
    Value tags = Value::NewList();
    tags.asList().push_back(Value(i % 3 == 0 ? "x" : "y"));
    rec.asMap().set("tags", tags);
    Value address = Value::NewMap();
    address.asMap().set("city", Value(i % 2 ? "Oslo" : "Lima"));
    rec.asMap().set("address", address);
    items.asList().push_back(rec);
  }
  Value root = Value::NewMap();
  root.asMap().set("items", items);

  auto [value, found, err] =
      GetPath("items[price > 10 and tags contains \"x\"].{name, city: address.city}", root);
  ASSERT_FALSE(err) << err.Pretty();
  ASSERT_TRUE(value.isList());
  Value expected = Value::NewList();
  for (int i = 0; i < 300; ++i) {
    // The filter's condition negated: a record is skipped when either half fails. The first one
    // kept is 12, with price 12, tag x and city Lima. Walking in the same order as the input also
    // checks that matches keep their order.
    if (i % 20 <= 10 || i % 3 != 0) continue;
    Value rec = Value::NewMap();
    rec.asMap().set("name", Value("item-" + std::to_string(i)));
    rec.asMap().set("city", Value(i % 2 ? "Oslo" : "Lima"));
    expected.asList().push_back(rec);
  }
  // Compared on its own first, because a failure here prints both counts while the check below
  // only reports false.
  EXPECT_EQ(value.asList().size(), expected.asList().size());
  EXPECT_TRUE(SameValue(value, expected));

  // Without the tag condition the first match is record 11, the first with a price above 10. The
  // pipe makes [0] pick one record from the whole list, so the name comes back as text and not
  // inside a list.
  auto [first, foundFirst, errFirst] = GetPath("items[price > 10]|[0].name", root);
  EXPECT_TRUE(SameValue(first, Value("item-11"))) << ToString(first);
}

}  // namespace
}  // namespace tavlo
