/*
 * Checks the type checker from two sides: whole expressions inferred against example data, and the
 * schema functions called directly. In the table, each expression is parsed without an example, so
 * the tree reaches the checker unchecked, and Infer's schema, error and certainty are compared
 * with the row. The later tests cover maps with non-text keys, checking as part of Parse, schema
 * building and merging, and data or trees nested too deep. The host functions in the example
 * record a test failure when called, so the rows also show that inference only looks at them.
 */
#include "kesso/typecheck.hpp"

#include <gtest/gtest.h>

#include "kesso/internal/functions.hpp"
#include "kesso/parser.hpp"
#include "kesso/testing/test_support.hpp"
#include "value/limits.hpp"

namespace kesso {
namespace {

using tavlo::FuncType;
using tavlo::Value;
using testing::J;
using testing::Lazy;
using testing::With;

// Makes a host function that has a signature and exactly one result type. The signature is all the
// checker needs; the body is there only to expose a call.
Value fn(std::vector<FuncType> params, FuncType result, bool variadic = false) {
  return tavlo::MakeFunction({std::move(params), variadic, {result}},
                             [](std::span<const Value>) -> tavlo::CallResult {
                               // ADD_FAILURE marks the test as failed without stopping it, so the
                               // lambda still has to return something; the error result serves for
                               // that.
                               ADD_FAILURE() << "the type checker must not call functions";
                               return std::unexpected(std::string("called"));
                             });
}

// Lists of the lengths that matter to an index: two items make a range.
Value lists() {
  // The item counts are the point here: p has two items and can be a range, while t has three, e
  // has none and $0 has one, itself a list. Changing a length changes which index rows pass.
  return J(R"({"a": [10, 20, 30], "p": [0, 1], "t": [0, 1, 2], "$0": [[0]], "e": []})");
}

// The data most table rows run against. Its key names are spelled out, sorted, in the messages
// expected for "missing == 1" and "f(zz)", so adding or renaming a key means updating both rows.
Value example() {
  Value v = J(R"({"age": 5, "name": "x", "tags": ["a"], "items": [{"price": 1}],
                  "nums": [1], "mixed": [1, "a"], "m": {"a": 1, "b": 2}, "e": {},
                  "obj": {"n": 1}, "nul": null})");
  // Functions and Bytes have no JSON form, so they are added to the parsed map afterwards. The
  // signatures differ on purpose: f and g2 can be called, lazy takes no parameters and reads as
  // its result, and h (an Other parameter) and v (variadic) are refused as unsupported.
  v.asMap().set("f", fn({FuncType::Float64}, FuncType::String));
  v.asMap().set("g2", fn({FuncType::Int8, FuncType::String}, FuncType::Bool));
  v.asMap().set("lazy", fn({}, FuncType::Uint16));
  v.asMap().set("h", fn({FuncType::Other}, FuncType::Int64));
  v.asMap().set("v", fn({FuncType::Int64}, FuncType::Int64, true));
  v.asMap().set("bytes", Value::FromBytes("hi"));
  return v;
}

// One table row. The helpers below fill it by position, so the member order matters: certain stays
// last because they leave it out of their braces and rely on its default. An empty error means
// that the expression must check.
struct CheckCase {
  std::string expression;
  std::string schema;  // the inferred schema, when no error is expected
  std::string error;
  int offset = 0;
  int length = 0;
  InterpreterOptions options = {};
  Value data = example();
  bool certain = true;  // of every operand's type
};

// Expects success with every operand's type known. The schema is given in its printed form, such
// as array[string].
CheckCase checks(std::string expression, std::string schema, InterpreterOptions options = {},
                 Value data = example()) {
  return {std::move(expression), std::move(schema), "", 0, 0, std::move(options), std::move(data)};
}

// Checks, but lets an operand of unknown type through.
CheckCase guesses(std::string expression, std::string schema, InterpreterOptions options = {},
                  Value data = example()) {
  CheckCase c =
      checks(std::move(expression), std::move(schema), std::move(options), std::move(data));
  // The one difference from checks. For example, nul * 2 is accepted because nul is unknown, but
  // the checker can then no longer promise that running it raises no type error.
  c.certain = false;
  return c;
}

// Expects a type error at a position in the expression. In "obj.zz" the offset 4 and length 2 mark
// just zz, and in "tags + 1" the offset 5 and length 1 mark the operator rather than an operand.
CheckCase fails(std::string expression, std::string error, int offset, int length,
                InterpreterOptions options = {}, Value data = example()) {
  return {std::move(expression), "", std::move(error), offset, length, std::move(options),
          std::move(data)};
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CheckCase. Without it, a failing row would be shown as a dump of the object's bytes instead of
// its expression.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.expression; }

class TypeCheckTable : public ::testing::TestWithParam<CheckCase> {};

TEST_P(TypeCheckTable, Check) {
  const CheckCase& c = GetParam();
  // A syntax error ends the row here, so that it cannot be mistaken for the type error a row may
  // expect.
  auto [ast, parseErr] = Parse(c.expression);
  ASSERT_FALSE(parseErr) << c.expression << ": " << parseErr.Message();
  // The names bind by position to the members of InferResult, so reordering that struct would
  // silently change or break this line.
  auto [schema, err, certain] = NewTypeChecker(ast, c.options).Infer(c.data);
  if (c.error.empty()) {
    ASSERT_FALSE(err) << c.expression << ": " << err.Message();
    ASSERT_TRUE(schema);
    // The printed form leaves out the item count and the Bytes flag. Rows that depend on those
    // show them through their effect instead: a[p] for the count, bytes.length for the flag.
    EXPECT_EQ(schema->String(), c.schema) << c.expression;
    EXPECT_EQ(certain, c.certain) << c.expression;
    return;
  }
  // The schema may be null here, so the message guards against that before printing what the
  // expression was inferred as.
  ASSERT_TRUE(err) << c.expression << " checked as " << (schema ? schema->String() : "-");
  // The kind is compared as well as the text, since callers can tell a type error from other
  // errors by it.
  EXPECT_EQ(err.Kind(), ErrorKind::Type) << c.expression;
  EXPECT_EQ(err.Message(), c.error) << c.expression;
  EXPECT_EQ(err.Offset(), c.offset) << c.expression;
  EXPECT_EQ(err.Length(), c.length) << c.expression;
}

// Lets an unknown bare name stand for a string, so "missing == 1" checks. It does not reach the
// operands of a field select or a where condition: obj.zz and "items where zz" fail with or
// without it.
const InterpreterOptions kUnquoted{UnquotedStrings};

// Rows are grouped by operator. The index rows turn on item counts: a[p] is a range because p has
// two items, while p + p has four and is refused although both print as array[number]. In a[q[0] +
// p] the lists in q have one and two items, so their merged schema has no count, the sum has none
// either, and the index passes only as a guess. Offsets count line breaks too: in
// "+\n+\nlength*length" two signs and two breaks put the first length at 4.
INSTANTIATE_TEST_SUITE_P(
    TypeChecker, TypeCheckTable,
    ::testing::Values(
        // Names and literals.
        checks("age", "number"), checks("name", "string"), checks("bytes", "string"),
        checks("tags", "array[string]"), checks("items", "array[object{[price]}]"),
        checks("mixed", "array[unknown]"), checks("nul", "unknown"), checks("m", "object{[a b]}"),
        checks("1", "number"), checks("\"s\"", "string"),
        fails("missing == 1",
              "no property missing in map with keys [age, bytes, e, f, g2, h, "
              "items, lazy, m, mixed, name, nul, nums, obj, tags, v]",
              0, 7),
        checks("missing == 1", "boolean", kUnquoted),
        fails("items.price", "no property price in map with keys []", 6, 5),
        fails("obj.zz", "no property zz in map with keys [n]", 4, 2),
        fails("obj.zz", "no property zz in map with keys [n]", 4, 2, kUnquoted),
        checks("obj.n", "number"), guesses("mixed[0].x", "unknown"),
        fails("mixed.x", "no property x in map with keys []", 6, 1),
        fails("x", "no property x in 5", 0, 1, {}, Value(5)),
        fails("x", "no property x in [1 a]", 0, 1, {}, J(R"([1, "a"])")),
        checks("@", "array[unknown]", {}, J(R"([1, "a"])")),
        guesses("@[0] + 1", "unknown", {}, J(R"([1, "a"])")),
        checks("@", "array[object{[a b]}]", {}, J(R"([{"a": 1}, {"b": "x"}])")),
        checks("@[0].b", "string", {}, J(R"([{"a": 1}, {"b": "x"}])")),
        checks("@", "array[array[number]]", {}, J("[[1], [2.5]]")),
        checks("@", "array[unknown]", {}, J("[[1], 2]")),
        // Arithmetic.
        checks("age + 1", "number"), checks("name + age", "string"), checks("age + name", "string"),
        checks("tags + tags", "array[string]"),
        fails("tags + 1", "cannot operate on incompatible types array and number", 5, 1),
        fails("age - name", "cannot operate on incompatible types number and string", 4, 1),
        fails("tags - tags", "cannot operate on incompatible types array and array", 5, 1),
        fails("tags + nums", "array item types don't match: string vs number", 5, 1),
        fails("mixed + nums", "array item types don't match: unknown vs number", 6, 1),
        guesses("nul * 2", "unknown"), checks("age ^ 2 % 3", "number"),
        checks("lazy + 1", "number"),
        // Comparisons and logic.
        fails("name > \"a\"", "cannot compare string with string", 5, 6),
        fails("tags <= 1", "cannot compare array[string] with number", 5, 5),
        checks("age > 1", "boolean"), checks("nul < 1", "boolean"),
        checks("name == 1 and tags contains \"a\"", "boolean"),
        checks("name startsWith 1 or name before age", "boolean"), checks("not name", "boolean"),
        checks("not *", "boolean"), fails("-name", "expected number but found string", 0, 1),
        fails("-nul", "expected number but found unknown", 0, 1),
        fails("- *", "expected number but found unknown", 0, 1), checks("-age", "number"),
        // Indexes and slices.
        checks("tags[0]", "string"), checks("name[0]", "string"),
        checks("tags[0:1]", "array[string]"), checks("name[1:]", "string"),
        guesses("tags[nul]", "unknown"), guesses("nul[0]", "unknown"),
        fails("age[0]", "can only index strings or arrays but got number", 3, 3),
        fails("tags[\"a\"]", "array index must be number or slice but found string", 4, 5),
        fails("m[0]", "can only index strings or arrays but got object{[a b]}", 1, 3),
        fails("tags[\"a\":1]", "slice index must be a number but found string", 8, 3),
        fails("tags[1:\"a\"]", "slice index must be a number but found string", 6, 5),
        checks("tags[nul:1]", "array[string]"), checks("1:2", "array[number]"),
        checks("nul:2", "array[unknown]"),
        // A list index is a range only with two items.
        checks("a[p]", "array[number]", {}, lists()),
        checks("a[(0:1)]", "array[number]", {}, lists()),
        fails("a[t]", "array index must be number or slice but found array[number]", 1, 3, {},
              lists()),
        fails("a[e]", "array index must be number or slice but found array[unknown]", 1, 3, {},
              lists()),
        fails("a[$0]", "array index must be number or slice but found array[array[number]]", 1, 4,
              {}, lists()),
        fails("a[p + p]", "array index must be number or slice but found array[number]", 1, 7, {},
              lists()),
        checks("name[p]", "string", {}, With(lists(), "name", Value("xyz"))),
        checks("bytes[0:1].length", "number"),
        // Filtered or sliced lists have lengths the checker cannot tell.
        guesses("a[a where @ > 10]", "unknown", {}, lists()),
        guesses("a[a[0:1]]", "unknown", {}, lists()),
        guesses("a[q[0] + p]", "unknown", {}, J(R"({"a": [1], "p": [0], "q": [[0], [0, 1]]})")),
        // length, lower and upper are computed for text, length also for lists; for anything
        // else they are ordinary names.
        checks("name.length", "number"), checks("name.lower", "string"),
        checks("name.upper", "string"), checks("tags.length", "number"),
        checks("tags where length > 0", "array[string]"),
        fails("lazy.length", "no property length in map with keys []", 5, 6),
        fails("length", "no property length in map with keys [$0, a, e, p, t]", 0, 6, {}, lists()),
        checks("length", "string", kUnquoted, lists()),
        checks("length", "string", {}, J(R"({"length": "x"})")),
        checks("lower", "number", {}, J(R"({"lower": 1})")),
        fails("obj.length", "no property length in map with keys [n]", 4, 6),
        fails("tags.upper", "no property upper in map with keys []", 5, 5),
        fails("bytes.length", "no property length in map with keys []", 6, 6),
        fails("items where length > 0", "no property length in map with keys [price]", 12, 6),
        fails("+\n+\nlength*length", "no property length in map with keys [a]", 4, 6, {},
              J(R"({"a": 1})")),
        checks("length", "number", {}, Value("abc")), checks("upper", "string", {}, Value("abc")),
        checks("length", "number", {}, J("[1]")),
        fails("upper", "no property upper in [1]", 0, 5, {}, J("[1]")),
        // where.
        checks("items where price > 1", "array[object{[price]}]"),
        checks("m where @ > 1", "array[number]"), guesses("e where x", "array[unknown]"),
        checks("tags where @ startsWith \"a\"", "array[string]"),
        fails("age where x", "where clause requires an array or object, but found number", 4, 8),
        fails("nul where x", "where clause requires an array or object, but found unknown", 4, 8),
        fails("items where zz", "no property zz in map with keys [price]", 12, 2),
        fails("items where zz", "no property zz in map with keys [price]", 12, 2, kUnquoted),
        fails("m where x", "no property x in map with keys []", 8, 1),
        // Calls.
        checks("f(1)", "string"), checks("g2(age, name)", "boolean"),
        fails("f()", "function f expects 1 parameter(s), got 0", 1, 3),
        fails("f(\"x\")", "function f parameter 1 expects number but found string", 1, 6),
        fails("f(mixed[0])", "function f parameter 1 expects number but found unknown", 1, 11),
        fails("g2(1, 2)", "function g2 parameter 2 expects string but found number", 2, 7),
        fails("g(1)", "function g not found", 1, 4),
        fails("nul(1)", "function nul not found", 3, 4),
        fails("age(1)", "unsupported function type for age", 3, 4),
        fails("h(1)", "unsupported function type for h", 1, 4),
        fails("v(1)", "unsupported function type for v", 1, 4),
        fails("obj.f(1)", "function f not found", 5, 4),
        fails("f(zz)",
              "no property zz in map with keys [age, bytes, e, f, g2, h, items, lazy, "
              "m, mixed, name, nul, nums, obj, tags, v]",
              2, 2),
        // Anything else.
        fails("a ! b", "unexpected node ", 2, 4, kUnquoted)));

TEST(TypeChecker, AnyMapKeysAreReadAsText) {
  Value m = Value::NewAnyMap();
  // A number as key: it has to turn up as the text 1 in both the schema and the error message.
  m.asAnyMap().set(Value(1), Value("x"));
  m.asAnyMap().set(Value("k"), Value(true));
  auto [ast, err] = Parse("k");
  ASSERT_FALSE(err);
  auto [schema, checkErr, certain] = NewTypeChecker(ast).Infer(m);
  ASSERT_FALSE(checkErr);
  EXPECT_EQ(schema->String(), "boolean");
  EXPECT_EQ(getSchema(m)->String(), "object{[1 k]}");
  auto [ast2, err2] = Parse("z");
  ASSERT_FALSE(err2);
  // The message separates keys with commas, while the printed schema above uses spaces; the two
  // formats are independent.
  EXPECT_EQ(TypeCheck(ast2, m).Message(), "no property z in map with keys [1, k]");
}

TEST(TypeChecker, ParseChecksWhenGivenAnExample) {
  // With an example as second argument, Parse runs the checker itself, so one call can report
  // either a syntax or a type error.
  auto [ast, err] = Parse("age + 1", example());
  EXPECT_TRUE(ast);
  EXPECT_FALSE(err);
  // A type error comes back with the tree.
  auto [ast2, err2] = Parse("missing", J("{}"));
  // Callers therefore cannot take a non-null tree as a sign of success; they have to look at the
  // error.
  EXPECT_TRUE(ast2);
  ASSERT_TRUE(err2);
  EXPECT_EQ(err2.Message(), "no property missing in map with keys []");
  EXPECT_FALSE(Parse("missing", J("{}"), {UnquotedStrings}).err);
  // A null example means no check at all.
  EXPECT_FALSE(Parse("missing", Value()).err);
  // A syntax error still comes without a tree.
  auto [ast3, err3] = Parse("age +", example());
  EXPECT_FALSE(ast3);
  EXPECT_EQ(err3.Message(), "incomplete expression, EOF found");
  // An empty tree checks fine.
  EXPECT_FALSE(Parse("*", example()).err);
}

TEST(Schemas, SharedScalarsAndPrintedForms) {
  EXPECT_EQ(schemaBool()->String(), "boolean");
  // SchemaPtr is a shared pointer, so this compares identity, not structure. Two schemas that
  // print alike but were made separately would be unequal.
  EXPECT_EQ(getSchema(Value(1)), schemaNumber());  // the shared schema itself
  EXPECT_EQ(getSchema(Value(true)), schemaBool());
  EXPECT_EQ(getSchema(Value("s")), schemaString());
  EXPECT_NE(getSchema(Value()), getSchema(Value()));  // "unknown" is made fresh
  EXPECT_EQ(getSchema(J(R"([["a"]])"))->String(), "array[array[string]]");
  EXPECT_EQ(getSchema(J("{}"))->String(), "object{[]}");
  EXPECT_EQ(getSchema(J(R"({"id": 1, "name": "x"})"))->String(), "object{[id name]}");
  EXPECT_EQ(getSchema(fn({FuncType::Int32, FuncType::String}, FuncType::Bool))->String(),
            "function(number, string)->boolean");
  // A function without parameters is described by its result, which is why "lazy + 1" checks as a
  // number in the table.
  EXPECT_EQ(getSchema(fn({}, FuncType::Float32))->String(), "number");
  EXPECT_EQ(getSchema(fn({}, FuncType::Other))->String(), "unknown");
  EXPECT_EQ(getSchema(Value::FromTime(*tavlo::ParseRFC3339("2020-01-01T00:00:00Z")))->String(),
            "unknown");
  // Unlike getSchema, this keeps the function form even without parameters. The result is
  // optional: it is empty for an unsupported signature and for a value that is no function.
  auto f = getFunctionSchema(fn({}, FuncType::String));
  ASSERT_TRUE(f);
  EXPECT_EQ((*f)->String(), "function()->string");
  EXPECT_FALSE(getFunctionSchema(fn({FuncType::Other}, FuncType::Int64)));
  EXPECT_FALSE(getFunctionSchema(Value(1)));
  EXPECT_FALSE(schemaForScalarType(FuncType::Other));
  EXPECT_EQ(*schemaForScalarType(FuncType::Uint64), schemaNumber());
}

TEST(Schemas, Merging) {
  const SchemaPtr num = schemaNumber();
  // A null schema is neutral on either side, so merging can start from nothing and take in one
  // item after another.
  EXPECT_EQ(mergeSchema(nullptr, num), num);
  EXPECT_EQ(mergeSchema(num, nullptr), num);
  EXPECT_EQ(mergeSchema(num, num), num);
  EXPECT_EQ(mergeSchema(num, schemaString())->String(), "unknown");
  EXPECT_EQ(mergeSchema(getSchema(J("[1]")), getSchema(J("[2]")))->String(), "array[number]");
  EXPECT_EQ(mergeSchema(getSchema(J("[1]")), getSchema(J(R"(["a"])")))->String(), "array[unknown]");
  // Item counts stay where they agree; Bytes and strings differ in length, lower and upper.
  EXPECT_EQ(mergeSchema(getSchema(J("[1, 2]")), getSchema(J("[3, 4]")))->count, 2u);
  // One item against two: the lists still merge to an array, but the count is dropped, so the
  // result can no longer be told to be a range.
  EXPECT_FALSE(mergeSchema(getSchema(J("[1]")), getSchema(J("[3, 4]")))->count);
  // Both sides have the type name string, yet they do not merge, because a computed length is
  // valid for only one of them.
  EXPECT_EQ(mergeSchema(getSchema(Value::FromBytes("a")), schemaString())->String(), "unknown");
  // Properties are united, not intersected, and a shared one is merged in turn: c becomes an
  // object with x and y. This is what lets @[0].b check in the table when only the second item has
  // b.
  const SchemaPtr merged = mergeSchema(getSchema(J(R"({"a": 1, "c": {"x": 1}})")),
                                       getSchema(J(R"({"b": "x", "c": {"y": 2}})")));
  EXPECT_EQ(merged->String(), "object{[a b c]}");
  EXPECT_EQ(merged->properties.at("b")->String(), "string");
  EXPECT_EQ(merged->properties.at("c")->String(), "object{[x y]}");
  // Two functions are not compared: the first wins.
  const SchemaPtr f1 = getSchema(fn({FuncType::Int64}, FuncType::Bool));
  // Differs from f1 in its parameter only, so a structural comparison would have noticed.
  const SchemaPtr f2 = getSchema(fn({FuncType::String}, FuncType::Bool));
  EXPECT_EQ(mergeSchema(f1, f2), f1);
}

TEST(Schemas, DeepAndCyclicDataEndsInUnknown) {
  Value cyclic = Value::NewList();
  // The list now contains itself, so a walk without a depth limit would not end.
  cyclic.asList().push_back(cyclic);
  const std::string printed = getSchema(cyclic)->String();
  EXPECT_TRUE(printed.starts_with("array[array["));
  // The innermost items are unknown: that is where the walk gave up.
  EXPECT_NE(printed.find("[unknown]"), std::string::npos);
  // Removes the self-reference, so that the list does not keep itself alive after the test.
  cyclic.asList().clear();
}

// Builds the tree directly instead of parsing text, so the limit that answers is the checker's
// own.
TEST(TypeChecker, HandBuiltTreesTooDeepAreRefused) {
  NodePtr tree;
  {
    Node leaf;
    leaf.Type = NodeLiteral;
    leaf.Value = Value(1.0);
    tree = std::make_shared<const Node>(leaf);
  }
  // Nodes are const once shared, so the tree grows from the leaf up: each round wraps the current
  // tree in a new root. 5000 rounds go far past the 1000 levels allowed.
  for (int i = 0; i < 5000; ++i) {
    Node n;
    n.Type = NodeNot;
    n.Right = tree;
    tree = std::make_shared<const Node>(std::move(n));
  }
  const Error err = TypeCheck(tree, J("{}"));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "the expression nests deeper than 1000 levels");
  // Takes the tree apart from the root, one node per round. Letting the root go at once would run
  // 5000 nested destructors and could exhaust the stack. The loop goes on only while this is the
  // sole owner, since a node held elsewhere would not be freed here.
  while (tree && tree.use_count() == 1) {
    // The child must be held before the parent is released. The assignment then frees the parent
    // alone, the child's count falls back to one, and the next round can go on.
    NodePtr next = tree->Right;
    tree = std::move(next);
  }
}

}  // namespace
}  // namespace kesso
