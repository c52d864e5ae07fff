// The parser of the expression language: text in, syntax tree (kesso/expr.hpp) out.
//
//   auto [ast, err] = kesso::Parse("price > 10 and tags contains \"x\"");
//   if (err) {
//     std::cerr << err.Message() << " at offset " << err.Offset() << "\n"
//               << err.Pretty(expression) << "\n";
//   }
//   // With an example of the data the expression will see, Parse also type-checks it:
//   auto [ast2, err2] = kesso::Parse("price > 10", example, {kesso::UnquotedStrings});
//
// Arithmetic between number literals is folded while parsing (`1 + 2 * 3` is the literal
// 7), so a division by a literal zero is reported here. A successful parse may still give
// no tree at all (for an expression such as `*`); evaluating that gives null.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "kesso/error.hpp"
#include "kesso/expr.hpp"
#include "kesso/internal/lexer.hpp"
#include "kesso/options.hpp"
#include "value/value.hpp"

namespace kesso {

struct ParseResult {
  NodePtr ast;  // may be empty, also on success
  Error err;
};

// How tightly each token type binds as an operator, indexed by TokenType; types that are no
// operator bind with 0, which ends every operator loop.
inline constexpr std::array<std::uint8_t, 21> bindingPowers = [] {
  std::array<std::uint8_t, 21> p{};
  p[TokenOr] = 1;
  p[TokenComma] = 1;
  p[TokenAnd] = 2;
  p[TokenWhere] = 3;
  p[TokenStringCompare] = 4;
  p[TokenComparison] = 5;
  p[TokenSlice] = 5;
  p[TokenAddSub] = 10;
  p[TokenMulDiv] = 15;
  p[TokenNot] = 40;
  p[TokenDot] = 45;
  p[TokenPower] = 50;
  p[TokenLeftBracket] = 60;
  p[TokenLeftParen] = 70;
  return p;
}();

constexpr int bindingPower(TokenType type) noexcept {
  return type < bindingPowers.size() ? bindingPowers[type] : 0;
}

class Parser {
 public:
  explicit Parser(Lexer lexer) : lexer_(std::move(lexer)) {}

  // Parses the whole expression. Call once.
  ParseResult Parse();

 private:
  Error advance();
  ParseResult parse(int power);
  ParseResult nud(const Token& t);
  ParseResult led(const Token& t, NodePtr left);
  ParseResult newNodeParseRight(NodePtr left, const Token& t, NodeType type, int power);
  ParseResult call(const Token& paren, NodePtr function);
  ParseResult arithmetic(const Token& t, NodePtr left);
  ParseResult ensure(NodePtr node, Error err, TokenType type);

  Lexer lexer_;
  Token token_;  // the current token
  std::size_t depth_ = 0;
};

inline Parser NewParser(Lexer lexer) { return Parser(std::move(lexer)); }

// Folds `left OP right` for two number literals into one literal at `offset`.
ParseResult precomputeLiterals(std::uint16_t offset, NodeType type, const NodePtr& left,
                               const NodePtr& right);

// Lexes and parses `expression`. When `types` is not null it is an example of the data the
// expression will run against, and the tree is also type-checked against it (a type error
// comes back together with the tree). `options` only matter to the type check.
ParseResult Parse(std::string_view expression, const tavlo::Value& types = tavlo::Value(),
                  const InterpreterOptions& options = {});

}  // namespace kesso
