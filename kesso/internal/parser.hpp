// The Pratt parser behind kesso::Parse: reads tokens from a Lexer and builds the tree, with
// one binding power per operator token.
#pragma once

#include <array>
#include <cstdint>

#include "kesso/expr.hpp"
#include "kesso/internal/lexer.hpp"
#include "kesso/parser.hpp"

namespace kesso {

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

}  // namespace kesso
