/*
 * Turns expression text into a syntax tree by operator precedence (a Pratt parser). The parser
 * holds one token of lookahead, `token_`. `parse` takes a token, lets `nud` read it as the start
 * of an operand, and then hands the tree so far to `led` for as long as the next token binds
 * tighter than the caller's power. Both call `parse` again for their operands. A node with
 * children is sealed by `finish`, or folded into one literal when it is arithmetic on two numbers.
 * An empty tree without an error means that no operand was found, and callers that need one must
 * test for it.
 */
#include "kesso/internal/parser.hpp"

#include <charconv>
#include <cmath>

#include "kesso/internal/conversions.hpp"
#include "kesso/internal/integer_arithmetic.hpp"
#include "kesso/typecheck.hpp"
#include "value/internal/double_chars.hpp"
#include "value/internal/nesting_level.hpp"

namespace kesso {

namespace {

ParseResult fail(const Token& at, std::string_view message) {
  return {nullptr, NewError(at.Offset, at.Length, message)};
}

// Distance from `from` to the end of `through`; a span of 300 is stored as 44.
std::uint8_t spanLength(std::uint16_t from, const Token& through) noexcept {
  // Lengths are 8 bits wide and wrap.
  return static_cast<std::uint8_t>(int(through.Offset) + int(through.Length) - int(from));
}

std::uint16_t heightOf(const NodePtr& n) noexcept { return n ? n->Height : 0; }

// Seals a node: computes its height and refuses trees too deep to walk safely.
ParseResult finish(Node node) {
  // A node is one level higher than its tallest child; an absent child counts as 0.
  std::uint16_t h = std::max(heightOf(node.Left), heightOf(node.Right));
  for (const NodePtr& a : node.Args) h = std::max(h, heightOf(a));
  // Needed besides the recursion bound in `parse`: a long chain such as `a and b and c` grows in
  // that method's loop, one level per operator, without recursing deeper. Testing before the + 1
  // keeps a sealed node's height at kMaxNestingDepth or less.
  if (h >= tavlo::kMaxNestingDepth)
    return {nullptr, NewError(node.Offset, node.Length, tavlo::NestingTooDeep("the expression"))};
  node.Height = static_cast<std::uint16_t>(h + 1);
  return {std::make_shared<const Node>(std::move(node)), {}};
}

// Does not go through `finish`: without children there is no height to add up and nothing that can
// fail.
NodePtr leaf(NodeType type, std::uint16_t offset, std::uint8_t length, tavlo::Value value) {
  Node n;
  n.Type = type;
  n.Offset = offset;
  n.Length = length;
  n.Value = std::move(value);
  return std::make_shared<const Node>(std::move(n));
}

// Decimal digits with at most one point, `_` only between two digits. No sign, exponent or
// other base. An Int when there is no point and it fits one, else a Float. Returns the
// reason when the text is no such number.
std::expected<tavlo::Value, std::string_view> parseDecimal(std::string_view text) {
  // The text without its underscores: `1_000` is converted as `1000`.
  std::string digits;
  digits.reserve(text.size());
  std::size_t points = 0, digitCount = 0;
  // Tells the two range errors of the conversion apart. With a nonzero digit before the point the
  // number is at least 1, so it can only be too large; without one it is below 1, so only too
  // small.
  bool nonZeroBeforePoint = false;
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (isDigit(c)) {
      ++digitCount;
      if (c != '0' && points == 0) nonZeroBeforePoint = true;
      digits.push_back(c);
    } else if (c == '.') {
      if (++points > 1) return std::unexpected("invalid syntax");
      digits.push_back(c);
    } else if (c == '_') {
      // The ends are tested first, so that the looks at both neighbours stay inside the text.
      // `1__0` and `1_.5` are refused here.
      if (i == 0 || i + 1 == text.size() || !isDigit(text[i - 1]) || !isDigit(text[i + 1]))
        return std::unexpected("invalid syntax");
    } else {
      return std::unexpected("invalid syntax");
    }
  }
  // Refuses an empty text and a lone point.
  if (digitCount == 0) return std::unexpected("invalid syntax");
  if (points == 0) {
    std::int64_t whole = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), whole);
    // A whole number beyond 64 bits is no error: 9223372036854775807 is still an Int, while
    // 9223372036854775808 goes on to be read as a Float.
    if (ec == std::errc() && end == digits.data() + digits.size()) return tavlo::Value(whole);
  }
  double value = 0;
  const auto [end, ec] = tavlo::ReadDouble(digits.data(), digits.data() + digits.size(), value,
                                           std::chars_format::fixed);
  if (ec == std::errc::result_out_of_range) {
    // Too large for a double is an error; too small to tell from zero is zero.
    if (nonZeroBeforePoint) return std::unexpected("value out of range");
    return tavlo::Value(0.0);
  }
  if (ec != std::errc() || end != digits.data() + digits.size())
    return std::unexpected("invalid syntax");
  return tavlo::Value(value);
}

NodeType comparisonType(std::string_view text) noexcept {
  if (text == "==") return NodeEqual;
  if (text == "!=") return NodeNotEqual;
  if (text == "<") return NodeLessThan;
  if (text == "<=") return NodeLessThanEqual;
  if (text == ">") return NodeGreaterThan;
  if (text == ">=") return NodeGreaterThanEqual;
  return NodeUnknown;  // a lone "!"
}

// Whatever is not listed counts as `after`, so another word given this token type needs a line of
// its own here.
NodeType stringCompareType(std::string_view text) noexcept {
  if (text == "in") return NodeIn;
  if (text == "contains") return NodeContains;
  if (text == "startsWith") return NodeStartsWith;
  if (text == "endsWith") return NodeEndsWith;
  if (text == "before") return NodeBefore;
  return NodeAfter;
}

// Looks at the first character only; any text not listed, even an empty one, is a power.
NodeType arithmeticType(std::string_view text) noexcept {
  switch (text.empty() ? '\0' : text[0]) {
    case '+':
      return NodeAdd;
    case '-':
      return NodeSubtract;
    case '*':
      return NodeMultiply;
    case '/':
      return NodeDivide;
    case '%':
      return NodeModulus;
    default:
      return NodePower;
  }
}

// Literals are made from number and string tokens, slice bounds and folded arithmetic, so one that
// is not a string is a number.
bool isNumberLiteral(const NodePtr& n) noexcept {
  return n && n->Type == NodeLiteral && !n->Value.isString();
}

// The hints begin with a space because they are put straight after the token's name in the
// message.
std::string_view hintFor(std::string_view identifier) noexcept {
  if (identifier == "contains") return " (did you mean `in`?)";
  if (identifier == "endswith" || identifier == "hasSuffix" || identifier == "hassuffix")
    return " (did you mean `endsWith`?)";
  if (identifier == "startswith" || identifier == "beginsWith" || identifier == "beginswith" ||
      identifier == "hasPrefix" || identifier == "hasprefix")
    return " (did you mean `startsWith`?)";
  return "";
}

}  // namespace

// Both operands must be present. Folding runs from the inside out: in `1 + 2 * 3` the product is
// already the literal 6 when the sum is folded to 7.
ParseResult precomputeLiterals(std::uint16_t offset, NodeType type, const NodePtr& left,
                               const NodePtr& right) {
  // Adds up the operands' lengths only, not the operator or spaces: the 6 folded from `2 * 3` has
  // length 2.
  const auto length = static_cast<std::uint8_t>(left->Length + right->Length);
  // Integers are tried first because a double cannot hold every 64-bit integer; without a result
  // here, the operands go on as doubles.
  if (std::optional<tavlo::Value> exact = integerArithmetic(type, left->Value, right->Value))
    return {leaf(NodeLiteral, offset, length, std::move(*exact)), {}};
  const NumberResult l = toNumber(*left, left->Value);
  if (l.err) return {nullptr, l.err};
  const NumberResult r = toNumber(*right, right->Value);
  if (r.err) return {nullptr, r.err};
  double value = 0;
  switch (type) {
    case NodeAdd:
      value = l.value + r.value;
      break;
    case NodeSubtract:
      value = l.value - r.value;
      break;
    case NodeMultiply:
      value = l.value * r.value;
      break;
    case NodeDivide:
      if (r.value == 0) return {nullptr, NewError(offset, 1, "cannot divide by zero")};
      value = l.value / r.value;
      break;
    case NodeModulus: {
      // The remainder is taken on integers, so 7.9 % 2.5 is 7 % 2 = 1. The zero test has to follow
      // the conversion, as a divisor of 0.5 is 0 only after it.
      const std::int64_t a = truncToInt64(l.value);
      const std::int64_t b = truncToInt64(r.value);
      if (b == 0) return {nullptr, NewError(offset, 1, "cannot divide by zero")};
      // INT64_MIN % -1 overflows in C++; the remainder is 0 for any divisor of ±1.
      value = b == -1 ? 0.0 : static_cast<double>(a % b);
      break;
    }
    default:
      value = std::pow(l.value, r.value);
      break;
  }
  return {leaf(NodeLiteral, offset, length, tavlo::Value(value)), {}};
}

// Overwrites the lookahead, so a caller that still needs the current token must copy it first. On
// a lexer error `token_` keeps its old value.
Error Parser::advance() {
  NextResult r = lexer_.Next();
  if (r.err) return r.err;
  token_ = r.token;
  return {};
}

// The first `advance` fills the lookahead that `parse` starts from. Asking for the end afterwards
// rejects text left over behind a complete expression.
ParseResult Parser::Parse() {
  if (Error err = advance()) return {nullptr, err};
  ParseResult r = parse(0);
  return ensure(std::move(r.ast), std::move(r.err), TokenEOF);
}

// Reads the longest expression whose operators bind tighter than `power`; 0 is used where a new
// expression begins, as inside parentheses.
ParseResult Parser::parse(int power) {
  // Every level of grouping and every prefix operator recurses; bound it before the stack.
  const tavlo::NestingLevel level(depth_);
  if (level.tooDeep())
    return {nullptr,
            NewError(token_.Offset, token_.Length, tavlo::NestingTooDeep("the expression"))};

  const Token leftToken = token_;
  if (Error err = advance()) return {nullptr, err};
  ParseResult r = nud(leftToken);
  if (r.err) return r;
  NodePtr node = std::move(r.ast);
  for (;;) {
    const Token currentToken = token_;
    // An equal power stops too, which makes operators left-associative: in `1 - 2 - 3` the right
    // side of the first minus ends at the second, giving (1 - 2) - 3 = -4.
    if (power >= bindingPower(currentToken.Type)) return {std::move(node), {}};
    // `led` looks into its left operand, so an empty one must not reach it.
    if (!node) return {};
    if (Error err = advance()) return {nullptr, err};
    r = led(currentToken, std::move(node));
    if (r.err) return r;
    node = std::move(r.ast);
  }
}

// `t` is already consumed and `token_` is the one after it. A token that cannot start an operand
// gives neither tree nor error; the binary operators and `call` turn that into a message of their
// own.
ParseResult Parser::nud(const Token& t) {
  switch (t.Type) {
    case TokenIdentifier:
      return {leaf(NodeIdentifier, t.Offset, t.Length, t.Value), {}};
    case TokenNumber: {
      auto value = parseDecimal(t.Value);
      if (!value)
        return {nullptr,
                NewError(t.Offset, t.Length, "invalid number \"%s\": %s", t.Value, value.error())};
      return {leaf(NodeLiteral, t.Offset, t.Length, std::move(*value)), {}};
    }
    case TokenString:
      return {leaf(NodeLiteral, t.Offset, t.Length, tavlo::Value(t.Value)), {}};
    case TokenLeftParen: {
      ParseResult r = parse(0);
      return ensure(std::move(r.ast), std::move(r.err), TokenRightParen);
    }
    case TokenRightParen:
      return fail(t, "unexpected right-paren");
    case TokenRightBracket:
      return fail(t, "unexpected right-bracket");
    case TokenSlice: {
      Node n;
      n.Type = NodeSlice;
      n.Offset = t.Offset;
      n.Length = t.Length;
      // A slice without a start begins at 0. The made-up bound has length 0, as no text stands for
      // it.
      n.Left = leaf(NodeLiteral, t.Offset, 0, tavlo::Value(0.0));
      // No end given: -1 takes its place. The bracket is only looked at, since the index that
      // opened it still has to consume it.
      if (token_.Type == TokenRightBracket) {
        n.Right = leaf(NodeLiteral, t.Offset, 0, tavlo::Value(-1.0));
      } else {
        ParseResult r = parse(5);
        if (r.err) return r;
        n.Right = std::move(r.ast);
      }
      return finish(std::move(n));
    }
    case TokenAddSub:
    case TokenNot: {
      const bool sign = t.Type == TokenAddSub;
      // The operand of a sign takes in every token binding tighter than 10, that of `not` only
      // those above 40.
      ParseResult r = parse(sign ? 10 : 40);
      if (r.err) return r;
      Node n;
      n.Type = sign ? NodeSign : NodeNot;
      n.Offset = t.Offset;
      n.Length = t.Length;
      // Plus and minus share one node type, so the text tells them apart. `-1` stays a sign over a
      // literal, and arithmetic with it as an operand is not folded.
      if (sign) n.Value = tavlo::Value(t.Value);
      n.Right = std::move(r.ast);
      return finish(std::move(n));
    }
    case TokenEOF:
      return fail(t, "incomplete expression, EOF found");
    default:
      return {};
  }
}

ParseResult Parser::led(const Token& t, NodePtr left) {
  switch (t.Type) {
    case TokenDot:
      return newNodeParseRight(std::move(left), t, NodeFieldSelect, 45);
    case TokenLeftParen:
      if (left->Type == NodeIdentifier) return call(t, std::move(left));
      return fail(t, "unexpected left parenthesis");
    case TokenLeftBracket: {
      // Power 0 lets any operator stand inside the brackets. The node is built before the bracket
      // is consumed, so its span ends with it: in `a[0]` it runs from offset 1 through 3, a length
      // of 3.
      ParseResult r = newNodeParseRight(std::move(left), t, NodeArrayIndex, 0);
      return ensure(std::move(r.ast), std::move(r.err), TokenRightBracket);
    }
    case TokenSlice:
      if (token_.Type == TokenRightBracket) {
        Node n;
        n.Type = NodeSlice;
        n.Offset = t.Offset;
        n.Length = t.Length;
        n.Left = std::move(left);
        n.Right = leaf(NodeLiteral, t.Offset, 0, tavlo::Value(-1.0));
        return finish(std::move(n));
      }
      return newNodeParseRight(std::move(left), t, NodeSlice, 5);
    case TokenAddSub:
    case TokenMulDiv:
    case TokenPower:
      return arithmetic(t, std::move(left));
    case TokenComparison:
      // The last argument is the power for reading the right operand: the lower it is, the more
      // that operand takes in. It must not be below the operator's own binding power, or a chain
      // of the operator would group from the right.
      return newNodeParseRight(std::move(left), t, comparisonType(t.Value), 5);
    case TokenAnd:
      return newNodeParseRight(std::move(left), t, NodeAnd, 2);
    case TokenOr:
      return newNodeParseRight(std::move(left), t, NodeOr, 1);
    case TokenStringCompare:
      return newNodeParseRight(std::move(left), t, stringCompareType(t.Value), 4);
    case TokenWhere:
      return newNodeParseRight(std::move(left), t, NodeWhere, 3);
    default:
      return {nullptr, NewError(t.Offset, t.Length, "unexpected token %s", String(t.Type))};
  }
}

ParseResult Parser::newNodeParseRight(NodePtr left, const Token& t, NodeType type, int power) {
  ParseResult r = parse(power);
  if (r.err) return r;
  // Blames the operator, as there is no operand to point at.
  if (!r.ast) return fail(t, "missing right operand");
  Node n;
  n.Type = type;
  n.Offset = t.Offset;
  n.Length = spanLength(t.Offset, token_);
  n.Left = std::move(left);
  n.Right = std::move(r.ast);
  return finish(std::move(n));
}

ParseResult Parser::call(const Token& paren, NodePtr function) {
  Node n;
  n.Type = NodeFunctionCall;
  n.Offset = paren.Offset;
  n.Left = std::move(function);
  // With `f()` the closing parenthesis is already the lookahead, and the argument list stays
  // empty.
  if (token_.Type != TokenRightParen) {
    for (;;) {
      // Arguments bind like the comma, so an `or` ends one.
      ParseResult r = parse(1);
      if (r.err) return r;
      // `f(,)` ends here, with the error at the token after the comma that was read as an operand.
      // `f(1,)` fails earlier, when `nud` meets the right parenthesis.
      if (!r.ast) return fail(token_, "expected parameter");
      n.Args.push_back(std::move(r.ast));
      if (token_.Type == TokenRightParen) break;
      if (token_.Type != TokenComma) return fail(token_, "expected comma or right parenthesis");
      if (Error err = advance()) return {nullptr, err};
    }
  }
  if (Error err = advance()) return {nullptr, err};
  n.Length = spanLength(paren.Offset, token_);
  return finish(std::move(n));
}

ParseResult Parser::arithmetic(const Token& t, NodePtr left) {
  const NodeType type = arithmeticType(t.Value);
  // `^` is right-associative: its right side may hold another `^`.
  const int power = bindingPower(t.Type) - (type == NodePower ? 1 : 0);
  // For `2 ^ 3 ^ 2` the lowered power lets the right side take the second `^`: 3 ^ 2 = 9 first,
  // then 2 ^ 9 = 512.
  ParseResult r = parse(power);
  if (r.err) return r;
  if (!r.ast) return fail(t, "missing right operand");
  // Only two direct literals fold: `a + 1 + 2` is (a + 1) + 2, whose left side is no literal, so
  // it stays as written.
  if (isNumberLiteral(left) && isNumberLiteral(r.ast))
    return precomputeLiterals(t.Offset, type, left, r.ast);
  Node n;
  n.Type = type;
  n.Offset = t.Offset;
  n.Length = t.Length;
  n.Left = std::move(left);
  n.Right = std::move(r.ast);
  return finish(std::move(n));
}

// Passes an earlier error on unchanged, else demands a token of `type` and steps past it. That
// holds for the end of the text as well, so the lexer must still answer after TokenEOF.
ParseResult Parser::ensure(NodePtr node, Error err, TokenType type) {
  if (err) return {nullptr, std::move(err)};
  if (token_.Type == type) {
    if (Error e = advance()) return {nullptr, e};
    return {std::move(node), {}};
  }
  // In `a hasPrefix b` the unknown word is a plain identifier, so the expression ends after `a`
  // and the word is found where the end should be.
  const std::string_view hint =
      type == TokenEOF && token_.Type == TokenIdentifier ? hintFor(token_.Value) : "";
  return {nullptr, NewError(token_.Offset, token_.Length, "expected %s but found %s%s",
                            String(type), String(token_.Type), hint)};
}

ParseResult Parse(std::string_view expression, const tavlo::Value& types,
                  const InterpreterOptions& options) {
  Parser parser = NewParser(NewLexer(expression));
  ParseResult r = parser.Parse();
  if (r.err) return r;
  // The tree stays in the result beside a type error. It may be empty here, which TypeCheck has to
  // accept.
  if (!types.isNull()) r.err = TypeCheck(r.ast, types, options);
  return r;
}

}  // namespace kesso
