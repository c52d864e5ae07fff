/*
 * Pins down what the parser builds and how it reports failure. `sexpr` prints a tree as text, so
 * the parameterized suites can compare shapes, and in a second form offsets and lengths, with
 * expected strings in tables. A third table holds messages with their positions. Single tests then
 * cover literal types, ownership of text, depth and length limits, binding powers and the printed
 * forms of nodes and errors.
 */
#include "kesso/internal/parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "kesso/internal/conversions.hpp"
#include "value/limits.hpp"

namespace kesso {
namespace {

// The tree as an S-expression: `(+ a (* b c))`; string literals quoted, absent nodes `_`.
// With positions every node is followed by @OFFSET+LENGTH.
std::string sexpr(const NodePtr& n, bool positions = false) {
  // Recurses through the children and passes `positions` on, so the whole tree is printed in one
  // form. An empty node prints no position even when positions are asked for.
  if (!n) return "_";
  std::string out;
  auto children = [&](std::string head) {
    auto add = [&](const NodePtr& child) {
      out.push_back(' ');
      out.append(sexpr(child, positions));
    };
    out.assign(1, '(');
    out.append(head);
    // The called function comes first, then the arguments, so `f(1, "x")` prints as `(call f 1
    // "x")`.
    if (n->Type == NodeFunctionCall) {
      add(n->Left);
      for (const NodePtr& a : n->Args) add(a);
    } else {
      // `not` and the signs keep their operand in `Right`; printing `Left` as well would add a `_`
      // to them. For other operators an absent side does show.
      if (n->Type != NodeNot && n->Type != NodeSign) add(n->Left);
      add(n->Right);
    }
    out.push_back(')');
  };
  switch (n->Type) {
    case NodeIdentifier:
      out = n->String();
      break;
    case NodeLiteral:
      out = n->String();
      if (n->Value.isString()) {
        // Quotes tell the string "1" from the number 1. Quotes inside the text are not escaped, so
        // a string holding a"b prints as "a"b".
        out.insert(out.begin(), '"');
        out.push_back('"');
      }
      break;
    case NodeSign:
      // The sign is kept in the node's value, not its type, so it is added to the head: `sign-` or
      // `sign+`.
      children(std::string("sign").append(toString(n->Value)));
      break;
    // This type prints as an empty string, so the head is written out here to keep `a ! b`
    // visible.
    case NodeUnknown:
      children("!");
      break;
    case NodeFunctionCall:
      children("call");
      break;
    default:
      children(n->String());
      break;
  }
  if (positions) {
    out.push_back('@');
    out.append(std::to_string(n->Offset));
    out.push_back('+');
    // std::to_string takes the 8-bit length as an integer, so it prints as a number and not as a
    // character.
    out.append(std::to_string(n->Length));
  }
  return out;
}

struct TreeCase {
  std::string expression;
  std::string tree;
};

class ParserTrees : public ::testing::TestWithParam<TreeCase> {};

// The error is checked first, but an empty tree is a valid outcome here: `*` parses without an
// error and prints as `_`.
TEST_P(ParserTrees, Shape) {
  auto [ast, err] = Parse(GetParam().expression);
  ASSERT_FALSE(err) << GetParam().expression << ": " << err.Message();
  EXPECT_EQ(sexpr(ast), GetParam().tree) << GetParam().expression;
}

// Some expected trees follow from the order of folding. In `-7 % 3` the remainder binds tighter
// than the sign, so 7 % 3 folds to 1 and the sign stays above it; `(0 - 7) % 3` folds the group to
// -7 first and gives -1. `7 % -3` stays a tree because its right side is a sign node. `a where b
// and c` groups as (a where b) and c, since `where` has power 3 and `and` has 2.
INSTANTIATE_TEST_SUITE_P(
    Parser, ParserTrees,
    ::testing::Values(
        TreeCase{"a + b * c", "(+ a (* b c))"}, TreeCase{"a - b - c", "(- (- a b) c)"},
        TreeCase{"a ^ b ^ c", "(^ a (^ b c))"}, TreeCase{"a * b % c / d", "(/ (% (* a b) c) d)"},
        // Folding of number literals, through groups and chains.
        TreeCase{"1 + 2 * 3", "7"}, TreeCase{"2 ^ 3 ^ 2", "512"}, TreeCase{"(1 + 2) * 3", "9"},
        TreeCase{"7.9 % 2", "1"}, TreeCase{"-7 % 3", "(sign- 1)"}, TreeCase{"(0 - 7) % 3", "-1"},
        TreeCase{"2 - 5", "-3"}, TreeCase{"10 / 4", "2.5"}, TreeCase{"7 % -3", "(% 7 (sign- 3))"},
        TreeCase{"1 / 4", "0.25"}, TreeCase{"1_000", "1000"}, TreeCase{".5 + 3.", "3.5"},
        TreeCase{"-1 + 2", "(+ (sign- 1) 2)"}, TreeCase{"2 * -3", "(* 2 (sign- 3))"},
        TreeCase{"\"a\" + 1", "(+ \"a\" 1)"}, TreeCase{"\"a\" + \"b\"", "(+ \"a\" \"b\")"},
        TreeCase{"a + 1 + 2", "(+ (+ a 1) 2)"},
        // Precedence.
        TreeCase{"a.b[0]", "(. a ([] b 0))"}, TreeCase{"a.b.c", "(. (. a b) c)"},
        TreeCase{"not a == b", "(== (not a) b)"},
        TreeCase{"a where b and c", "(and (where a b) c)"},
        TreeCase{"x startsWith \"a\" and y", "(and (startsWith x \"a\") y)"},
        TreeCase{"-a.b", "(sign- (. a b))"}, TreeCase{"f(x).y", "(. (call f x) y)"},
        TreeCase{"a.f(1)", "(. a (call f 1))"}, TreeCase{"a or b and c", "(or a (and b c))"},
        TreeCase{"a + b > c * 2", "(> (+ a b) (* c 2))"},
        TreeCase{"a in b or c contains d", "(or (in a b) (contains c d))"},
        TreeCase{"a endsWith b and c before d and e after f",
                 "(and (and (endsWith a b) (before c d)) (after e f))"},
        TreeCase{"a != b", "(!= a b)"}, TreeCase{"a <= b", "(<= a b)"},
        TreeCase{"a >= b", "(>= a b)"}, TreeCase{"a < b", "(< a b)"}, TreeCase{"a ! b", "(! a b)"},
        TreeCase{"+a", "(sign+ a)"}, TreeCase{"not not a", "(not (not a))"},
        // Every binary level is left-associative; prefix operators take what binds tighter.
        TreeCase{"a == b != c", "(!= (== a b) c)"}, TreeCase{"a and b and c", "(and (and a b) c)"},
        TreeCase{"a or b or c", "(or (or a b) c)"},
        TreeCase{"a in b contains c", "(contains (in a b) c)"},
        TreeCase{"a where b where c", "(where (where a b) c)"},
        TreeCase{"x and y or z and w", "(or (and x y) (and z w))"},
        TreeCase{"1:2:3", "(: (: 1 2) 3)"}, TreeCase{"a[0][1]", "([] ([] a 0) 1)"},
        TreeCase{"f(x)[0]", "([] (call f x) 0)"}, TreeCase{"a.b ^ 2", "(. a (^ b 2))"},
        TreeCase{"not a ^ 2", "(not (^ a 2))"}, TreeCase{"not a.b", "(not (. a b))"},
        TreeCase{"not a + b", "(+ (not a) b)"}, TreeCase{"-a * b", "(sign- (* a b))"},
        TreeCase{"-a + b", "(+ (sign- a) b)"}, TreeCase{"2 ^ 3 * 4", "32"},
        // Slices and indexes.
        TreeCase{"a[1:2]", "([] a (: 1 2))"}, TreeCase{"a[:2]", "([] a (: 0 2))"},
        TreeCase{"a[1:]", "([] a (: 1 -1))"}, TreeCase{"a[:]", "([] a (: 0 -1))"},
        TreeCase{"a[-1:]", "([] a (: (sign- 1) -1))"}, TreeCase{"a[i]", "([] a i)"},
        TreeCase{"f(1:2)", "(call f (: 1 2))"},
        // Calls.
        TreeCase{"f()", "(call f)"}, TreeCase{"f(1, \"x\")", "(call f 1 \"x\")"},
        TreeCase{"f((a or b))", "(call f (or a b))"},
        TreeCase{"f(g(1), h())", "(call f (call g 1) (call h))"},
        // Trees that are empty or have empty parts.
        TreeCase{"*", "_"}, TreeCase{"and", "_"}, TreeCase{"[", "_"}, TreeCase{",", "_"},
        TreeCase{"(*)", "_"}, TreeCase{"not *", "(not _)"}, TreeCase{"- *", "(sign- _)"},
        // Words after a dot are names, not keywords.
        TreeCase{"a.where", "(. a where)"}, TreeCase{"x.contains", "(. x contains)"},
        TreeCase{"true", "true"}, TreeCase{"\"a\\\"b\"", "\"a\"b\""}));

// The field widths match those of the error positions, so an expected length has to be given
// modulo 256: the number of 400 digits is listed with 144.
struct ErrorCase {
  std::string expression;
  std::string message;
  std::uint16_t offset;
  std::uint8_t length;
};

class ParserErrors : public ::testing::TestWithParam<ErrorCase> {};

// A syntax error has to come back without a tree, so a caller cannot go on with half of one.
TEST_P(ParserErrors, MessageAndPosition) {
  const ErrorCase& c = GetParam();
  auto [ast, err] = Parse(c.expression);
  ASSERT_TRUE(err) << c.expression << " parsed as " << sexpr(ast);
  EXPECT_EQ(ast, nullptr);
  EXPECT_EQ(err.Message(), c.message) << c.expression;
  EXPECT_EQ(err.Offset(), c.offset) << c.expression;
  EXPECT_EQ(err.Length(), c.length) << c.expression;
}

// The position shows which step noticed the problem. `a[*]` is reported at the bracket, whose
// right side came back empty, while `f(,)` is reported at the token after the empty argument. In
// `f(a or b)` the `or` has power 1, no more than the argument's limit, so the argument ends there
// and a comma is expected. In the last case both groups fold to 0, and the error points at the `/`
// at offset 13, not at the outer `*`.
INSTANTIATE_TEST_SUITE_P(
    Parser, ParserErrors,
    ::testing::Values(
        ErrorCase{"a = 1", "= should be ==", 2, 1}, ErrorCase{"\"abc", "unterminated string", 0, 1},
        ErrorCase{"1.2.3", "invalid number \"1.2.3\": invalid syntax", 0, 5},
        ErrorCase{"x + 1_", "invalid number \"1_\": invalid syntax", 4, 2},
        ErrorCase{"1__0", "invalid number \"1__0\": invalid syntax", 0, 4},
        ErrorCase{"1._5", "invalid number \"1._5\": invalid syntax", 0, 4},
        ErrorCase{std::string(400, '9'),
                  "invalid number \"" + std::string(400, '9') + "\": value out of range", 0,
                  400 % 256},
        ErrorCase{"(a", "expected right-paren but found eof", 2, 1},
        ErrorCase{"a[0", "expected right-bracket but found eof", 3, 1},
        ErrorCase{"a b", "expected eof but found identifier", 2, 1},
        ErrorCase{"a )", "expected eof but found right-paren", 2, 1},
        ErrorCase{"name endswith \"x\"",
                  "expected eof but found identifier (did you mean `endsWith`?)", 5, 8},
        ErrorCase{"a hasPrefix b", "expected eof but found identifier (did you mean `startsWith`?)",
                  2, 9},
        ErrorCase{"a.b.contains c", "expected eof but found identifier", 13, 1},
        ErrorCase{"a.contains c", "expected eof but found identifier", 11, 1},
        ErrorCase{".contains", "expected eof but found identifier (did you mean `in`?)", 1, 8},
        ErrorCase{"a beginsWith b",
                  "expected eof but found identifier (did you mean `startsWith`?)", 2, 10},
        ErrorCase{"a hassuffix b", "expected eof but found identifier (did you mean `endsWith`?)",
                  2, 9},
        ErrorCase{"a.5", "expected eof but found number", 1, 2},
        ErrorCase{")", "unexpected right-paren", 0, 1},
        ErrorCase{"a + ]", "unexpected right-bracket", 4, 1},
        ErrorCase{"", "incomplete expression, EOF found", 0, 1},
        ErrorCase{".", "incomplete expression, EOF found", 1, 1},
        ErrorCase{"a ==", "incomplete expression, EOF found", 4, 1},
        ErrorCase{"a == ==", "missing right operand", 2, 2},
        ErrorCase{"a + *", "missing right operand", 2, 1},
        ErrorCase{"a[*]", "missing right operand", 1, 1},
        ErrorCase{"1(2)", "unexpected left parenthesis", 1, 1},
        ErrorCase{"f(1)(2)", "unexpected left parenthesis", 4, 1},
        ErrorCase{"a[0](1)", "unexpected left parenthesis", 4, 1},
        ErrorCase{"f(1,)", "unexpected right-paren", 4, 1},
        ErrorCase{"f(,)", "expected parameter", 3, 1},
        ErrorCase{"f(1", "expected comma or right parenthesis", 3, 1},
        ErrorCase{"f(a or b)", "expected comma or right parenthesis", 4, 2},
        ErrorCase{"a, b", "unexpected token comma", 1, 1},
        ErrorCase{"a not b", "unexpected token not", 2, 3},
        ErrorCase{"1 / 0", "cannot divide by zero", 2, 1},
        ErrorCase{"1 % 0.5", "cannot divide by zero", 2, 1},
        ErrorCase{"(2 - 2) * (1 / (3 - 3))", "cannot divide by zero", 13, 1}));

struct PositionCase {
  std::string expression;
  std::string tree;
};

class ParserPositions : public ::testing::TestWithParam<PositionCase> {};

// Uses the form with positions; the shape is compared along with them, as it is part of the same
// string.
TEST_P(ParserPositions, OffsetsAndLengths) {
  auto [ast, err] = Parse(GetParam().expression);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(sexpr(ast, true), GetParam().tree) << GetParam().expression;
}

// Offsets count code points, not bytes: in `é == "ü"` the operator is at 2 although `é` takes two
// bytes in UTF-8. Plain arithmetic keeps the operator's own length, so `+` in `a + b` has 1, while
// `==` in `a == b` has 5. In the wrapped case the string's length is 302 - 256 = 46, and the
// comparison spans 307 + 1 - 2 = 306, which becomes 50.
INSTANTIATE_TEST_SUITE_P(
    Parser, ParserPositions,
    ::testing::Values(
        PositionCase{"a + b", "(+ a@0+1 b@4+1)@2+1"},
        // Operators built with their right side reach to the end of the token after it.
        PositionCase{"a == b", "(== a@0+1 b@5+1)@2+5"},
        PositionCase{"abc[10]", "([] abc@0+3 10@4+2)@3+4"},
        PositionCase{"a.b + 1", "(+ (. a@0+1 b@2+1)@1+4 1@6+1)@4+1"},
        PositionCase{"f(1, 2) + x", "(+ (call f@0+1 1@2+1 2@5+1)@1+8 x@10+1)@8+1"},
        PositionCase{"f()", "(call f@0+1)@1+3"}, PositionCase{"-x", "(sign- x@1+1)@0+1"},
        PositionCase{"not x", "(not x@4+1)@0+3"},
        PositionCase{"s[:]", "([] s@0+1 (: 0@2+0 -1@2+0)@2+1)@1+3"},
        PositionCase{"s[1:]", "([] s@0+1 (: 1@2+1 -1@3+0)@3+1)@1+4"},
        PositionCase{"s[1:2]", "([] s@0+1 (: 1@2+1 2@4+1)@3+3)@1+5"},
        // A folded literal sits at its operator and spans the operands' lengths.
        PositionCase{"10 + 200", "210@3+5"}, PositionCase{"é == \"ü\"", "(== é@0+1 \"ü\"@5+3)@2+7"},
        PositionCase{"a where b > 1", "(where a@0+1 (> b@8+1 1@12+1)@10+4)@2+12"},
        PositionCase{"a and b", "(and a@0+1 b@6+1)@2+6"},
        PositionCase{"x in y", "(in x@0+1 y@5+1)@2+5"},
        PositionCase{"a ! b", "(! a@0+1 b@4+1)@2+4"},
        PositionCase{"s[:2]", "([] s@0+1 (: 0@2+0 2@3+1)@2+1)@1+4"},
        PositionCase{"(1 + 2) * 3", "9@8+3"},
        // Spans longer than 255 code points wrap: the string token is 302 long.
        PositionCase{"a == \"" + std::string(300, 'x') + "\"",
                     "(== a@0+1 \"" + std::string(300, 'x') + "\"@5+46)@2+50"}));

// Number literals are held as floats and names as string values, so it takes the node type to tell
// a name from a string literal.
TEST(Parser, LiteralsHoldFloatsAndStrings) {
  auto [num, err] = Parse("2.5");
  ASSERT_FALSE(err);
  ASSERT_TRUE(num->Value.isFloat());
  EXPECT_EQ(num->Value.asFloat(), 2.5);
  auto [str, err2] = Parse("\"x\"");
  ASSERT_FALSE(err2);
  EXPECT_TRUE(str->Value.isString());
  auto [name, err3] = Parse("ab");
  ASSERT_FALSE(err3);
  EXPECT_EQ(name->Type, NodeIdentifier);
  EXPECT_EQ(name->Value.asString(), "ab");
}

// Overwrites and destroys the source after parsing. A tree that kept views into it would then show
// `#` characters or read freed memory. The long literal matters, because a short one could be
// stored inside the value itself.
TEST(Parser, TreesOutliveTheirSourceText) {
  NodePtr ast;
  {
    std::string text = "name == \"a long string literal that is not inline\"";
    ast = Parse(text).ast;
    text.assign(text.size(), '#');
  }
  ASSERT_TRUE(ast);
  EXPECT_EQ(ast->Left->String(), "name");
  EXPECT_EQ(ast->Right->String(), "a long string literal that is not inline");
}

// Two separate guards give the same message. Parentheses, `not` and minus signs recurse in
// `parse`; chains of `+`, dots and brackets are built in its loop and are stopped by the height of
// the finished node.
TEST(Parser, DeepNestingIsAnErrorNotACrash) {
  const std::string depthLimit = "the expression nests deeper than 1000 levels";
  struct Deep {
    std::string expression;
    std::uint16_t offset;
  };
  // Kept below the length limit, which longer texts hit first.
  std::string parens(60000, '(');
  std::string nots;
  // 16000 times four characters plus the name make 64001 bytes, still under the limit of 65535.
  for (int i = 0; i < 16000; ++i) nots += "not ";
  nots += "a";
  std::string minus(60000, '-');
  minus += "a";
  std::string chain = "a";
  for (int i = 0; i < 5000; ++i) chain += "+a";
  std::string dots = "a";
  for (int i = 0; i < 5000; ++i) dots += ".a";
  std::string brackets = "a";
  for (int i = 0; i < 5000; ++i) brackets += "[0]";
  for (const std::string& e : {parens, nots, minus, chain, dots, brackets}) {
    auto [ast, err] = Parse(e);
    ASSERT_TRUE(err) << e.substr(0, 20);
    EXPECT_EQ(err.Message(), depthLimit) << e.substr(0, 20);
    EXPECT_EQ(ast, nullptr);
  }
  // These are nested just as deeply but are over the length limit, and the length message has to
  // win.
  for (const std::string& e : {std::string(100000, '('), std::string(100000, '-') + "a"}) {
    auto [ast, err] = Parse(e);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), "expression is too long: " + std::to_string(e.size()) +
                                 " bytes, at most 65535 are allowed");
  }
  // Nesting within the limit parses and leaves room for walking the tree.
  std::string fine(200, '(');
  fine += "a";
  fine += std::string(200, ')');
  EXPECT_FALSE(Parse(fine).err);
  // Each addition folds at once, so the left side stays one literal and the height does not grow:
  // 1 plus 5000 ones is 5001.
  std::string longChain = "1";
  for (int i = 0; i < 5000; ++i) longChain += "+1";
  auto [folded, err] = Parse(longChain);  // folded into one literal: no depth at all
  ASSERT_FALSE(err);
  EXPECT_EQ(folded->String(), "5001");
}

// A token with power 0 cannot continue an expression, since `parse` stops when its limit is at
// least that power. The two values cast from 21 and 200 check that unlisted types get 0 too. The
// powers above 0 must stay in step with those the parser passes for right sides, or the grouping
// changes.
TEST(Parser, BindingPowers) {
  const std::pair<TokenType, int> powers[] = {
      {TokenUnknown, 0},      {TokenIdentifier, 0},    {TokenDot, 45},       {TokenNumber, 0},
      {TokenString, 0},       {TokenLeftParen, 70},    {TokenRightParen, 0}, {TokenLeftBracket, 60},
      {TokenRightBracket, 0}, {TokenSlice, 5},         {TokenAddSub, 10},    {TokenMulDiv, 15},
      {TokenPower, 50},       {TokenComparison, 5},    {TokenAnd, 2},        {TokenOr, 1},
      {TokenNot, 40},         {TokenStringCompare, 4}, {TokenWhere, 3},      {TokenEOF, 0},
      {TokenComma, 1},        {TokenType(21), 0},      {TokenType(200), 0},
  };
  for (const auto& [type, power] : powers) EXPECT_EQ(bindingPower(type), power) << String(type);
}

// Signs and the lone `!` print as nothing, which is why `sexpr` writes its own heads for them. A
// node type outside the usual ones must give an empty string as well.
TEST(Node, PrintedForms) {
  EXPECT_EQ(Parse("0.5").ast->String(), "0.5");
  EXPECT_EQ(Parse("a[0]").ast->String(), "[]");
  EXPECT_EQ(Parse("f()").ast->String(), "()");
  EXPECT_EQ(Parse("a ! b").ast->String(), "");
  EXPECT_EQ(Parse("-a").ast->String(), "");
  EXPECT_EQ(Parse("a startsWith b").ast->String(), "startsWith");
  Node odd;
  odd.Type = NodeType(30);
  EXPECT_EQ(odd.String(), "");
  // Checks two fragments of the graph text, not all of it, so the layout may change without
  // breaking the test.
  const std::string dot = Parse("f(a.b, 2)").ast->Dot("g");
  EXPECT_NE(dot.find("digraph \"g\""), std::string::npos);
  EXPECT_NE(dot.find("label=\"()\""), std::string::npos);
}

}  // namespace
}  // namespace kesso

namespace kesso {
namespace {

// The letters `ö` and `ß` count as one column each. `endswith` is therefore at offset 19, shown as
// column 20 with 19 dots before its eight carets; byte offsets would push the marks two places to
// the right.
TEST(Parser, ErrorsPictureTheExpression) {
  const std::string expression = "größe > 1 and name endswith \"x\"";
  auto [ast, err] = Parse(expression);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Pretty(expression),
            "expected eof but found identifier (did you mean `endsWith`?) at line 1 col 20\n"
            "größe > 1 and name endswith \"x\"\n"
            "...................^^^^^^^^");
}

}  // namespace
}  // namespace kesso
