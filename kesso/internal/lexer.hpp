// Tokens of the expression language and the lexer that reads them on demand.
//
//   kesso::Lexer lex = kesso::NewLexer("price > 10");
//   for (;;) {
//     auto [tok, err] = lex.Next();
//     if (err || tok.Type == kesso::TokenEOF) break;
//   }
//
// Positions are code points from the start of the expression. Token texts refer into the
// expression (or, for strings with escapes, into the lexer), so both must outlive the
// tokens; keep a copy of anything needed longer.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "kesso/error.hpp"
#include "value/limits.hpp"

namespace kesso {

enum TokenType : std::uint8_t {
  TokenUnknown = 0,
  TokenIdentifier = 1,
  TokenDot = 2,
  TokenNumber = 3,
  TokenString = 4,
  TokenLeftParen = 5,
  TokenRightParen = 6,
  TokenLeftBracket = 7,
  TokenRightBracket = 8,
  TokenSlice = 9,
  TokenAddSub = 10,
  TokenMulDiv = 11,
  TokenPower = 12,
  TokenComparison = 13,
  TokenAnd = 14,
  TokenOr = 15,
  TokenNot = 16,
  TokenStringCompare = 17,
  TokenWhere = 18,
  TokenEOF = 19,
  TokenComma = 20,
};

// The printed name of a token type ("identifier", "left-paren", …); "unknown" past the end.
std::string_view String(TokenType type) noexcept;

struct Token {
  TokenType Type = TokenUnknown;
  std::uint8_t Length = 0;   // code points, modulo 256; at least 1 except for strings
  std::uint16_t Offset = 0;  // code point index of the first character
  // The source text; for a string the content with escapes resolved; empty at the end.
  std::string_view Value;

  // "OFFSET (TYPE) TEXT", e.g. `4 (identifier) foo`.
  std::string String() const;
};

struct [[nodiscard]] NextResult {
  Token token;  // meaningless when err is set
  Error err;
};

using tavlo::kMaxExpressionBytes;

class Lexer {
 public:
  explicit Lexer(std::string_view expression) : expression_(expression) {}

  // The next token. At the end every call returns the end-of-input token again.
  NextResult Next();

 private:
  static constexpr char32_t kEnd = char32_t(-1);

  char32_t next() noexcept;
  void back() noexcept;
  char32_t peek() noexcept;
  const Token& newToken(TokenType type, std::size_t startByte, std::uint16_t startRune);
  NextResult consumeNumber(std::size_t startByte, std::uint16_t startRune);
  NextResult consumeIdentifier(std::size_t startByte, std::uint16_t startRune);
  NextResult consumeString(std::uint16_t startRune);

  std::string_view expression_;
  std::uint16_t pos_ = 0;        // byte index of the next unread byte
  std::uint16_t runePos_ = 0;    // code points read so far
  std::uint16_t lastWidth_ = 0;  // byte width of the last code point read; 0 past the end
  Token token_;
  // Texts of strings that had escapes; kept so that token texts stay valid for the whole
  // parse. A deque never moves its elements.
  std::deque<std::string> unescaped_;
};

inline Lexer NewLexer(std::string_view expression) { return Lexer(expression); }

}  // namespace kesso
