/*
 * Splits an expression into tokens, one per call of Next(). Next() skips whitespace, looks at the
 * first character and either emits a one- or two-character token itself or hands over to
 * consumeNumber, consumeIdentifier or consumeString. Reading goes through next(), back() and
 * peek(), which keep a byte position, used for slicing, in step with a code point position, used
 * for offsets. The last token made stays in token_, and consumeIdentifier consults it to tell a
 * name after a dot from a keyword.
 */
#include "kesso/internal/lexer.hpp"

#include "kesso/internal/utf8.hpp"

namespace kesso {

std::string_view String(TokenType type) noexcept {
  switch (type) {
    case TokenUnknown:
      return "unknown";
    case TokenIdentifier:
      return "identifier";
    case TokenDot:
      return "dot";
    case TokenNumber:
      return "number";
    case TokenString:
      return "string";
    case TokenLeftParen:
      return "left-paren";
    case TokenRightParen:
      return "right-paren";
    case TokenLeftBracket:
      return "left-bracket";
    case TokenRightBracket:
      return "right-bracket";
    case TokenSlice:
      return "slice";
    case TokenAddSub:
      return "add-sub";
    case TokenMulDiv:
      return "mul-div";
    case TokenPower:
      return "power";
    case TokenComparison:
      return "comparison";
    case TokenAnd:
      return "and";
    case TokenOr:
      return "or";
    case TokenNot:
      return "not";
    case TokenStringCompare:
      return "string-compare";
    case TokenWhere:
      return "where";
    case TokenEOF:
      return "eof";
    case TokenComma:
      return "comma";
  }
  // Reached by values that have no case above, such as TokenType(21).
  return "unknown";
}

std::string Token::String() const {
  std::string out = std::to_string(Offset);
  out += " (";
  out += kesso::String(Type);
  out += ") ";
  out += Value;
  return out;
}

namespace {

bool isDigit(char32_t c) noexcept { return c >= '0' && c <= '9'; }

bool isSpace(char32_t c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The characters that are tokens on their own.
TokenType basicType(char32_t c) noexcept {
  switch (c) {
    case '(':
      return TokenLeftParen;
    case ')':
      return TokenRightParen;
    case '[':
      return TokenLeftBracket;
    case ']':
      return TokenRightBracket;
    case ':':
      return TokenSlice;
    // A sign is a token of its own, so "-1" lexes as "-" and then "1".
    case '+':
    case '-':
      return TokenAddSub;
    case '*':
    case '/':
    case '%':
      return TokenMulDiv;
    case '^':
      return TokenPower;
    case ',':
      return TokenComma;
    case '.':
      return TokenDot;
    default:
      return TokenUnknown;
  }
}

// A double quote is not among these, so a"b is one identifier.
bool endsIdentifier(char32_t c) noexcept {
  return basicType(c) != TokenUnknown || isSpace(c) || c == '<' || c == '>' || c == '=' || c == '!';
}

// The match is case-sensitive: "Where" and "startswith" stay identifiers.
TokenType keywordType(std::string_view word) noexcept {
  if (word == "and") return TokenAnd;
  if (word == "or") return TokenOr;
  if (word == "not") return TokenNot;
  if (word == "where") return TokenWhere;
  if (word == "in" || word == "contains" || word == "startsWith" || word == "endsWith" ||
      word == "before" || word == "after")
    return TokenStringCompare;
  return TokenIdentifier;
}

}  // namespace

char32_t Lexer::next() noexcept {
  if (pos_ >= expression_.size()) {
    // Width 0 turns a following back() into a no-op, so the end can be read again and again.
    lastWidth_ = 0;
    return kEnd;
  }
  const utf8::Rune r = utf8::decode(expression_, pos_);
  pos_ = static_cast<std::uint16_t>(pos_ + r.width);
  ++runePos_;
  lastWidth_ = static_cast<std::uint16_t>(r.width);
  return r.cp;
}

// Undoes exactly one next(). lastWidth_ is not cleared, so a second back() in a row would step
// back by the same width again.
void Lexer::back() noexcept {
  pos_ = static_cast<std::uint16_t>(pos_ - lastWidth_);
  if (lastWidth_ > 0) --runePos_;
}

char32_t Lexer::peek() noexcept {
  const char32_t c = next();
  back();
  return c;
}

const Token& Lexer::newToken(TokenType type, std::size_t startByte, std::uint16_t startRune) {
  token_.Type = type;
  token_.Value = expression_.substr(startByte, pos_ - startByte);
  token_.Offset = startRune;
  // Keeps the low eight bits only: 300 code points give 44. A 0, from the empty end token or from
  // a wrapped 256, becomes 1.
  token_.Length = static_cast<std::uint8_t>(runePos_ - startRune);
  if (token_.Length == 0) token_.Length = 1;
  return token_;
}

NextResult Lexer::Next() {
  // Positions are 16 bits wide. At 65536 bytes pos_ would wrap to 0 before reaching the size, and
  // the end would never be seen.
  if (expression_.size() > kMaxExpressionBytes)
    return {{},
            NewError(0, 1, "expression is too long: %d bytes, at most %d are allowed",
                     expression_.size(), kMaxExpressionBytes)};
  char32_t c;
  do {
    c = next();
  } while (isSpace(c));
  if (c == kEnd) return {newToken(TokenEOF, pos_, runePos_), {}};
  // Has to be taken before any peek(), which overwrites lastWidth_ with the width of the character
  // it looked at.
  const std::size_t startByte = pos_ - lastWidth_;
  const auto startRune = static_cast<std::uint16_t>(runePos_ - 1);

  if (c == '.') {
    const char32_t after = peek();
    if (isDigit(after)) return consumeNumber(startByte, startRune);
    // A trailing dot is dropped: the end of input stands in its place.
    if (after == kEnd) return {newToken(TokenEOF, pos_, runePos_), {}};
  }
  if (const TokenType basic = basicType(c); basic != TokenUnknown)
    return {newToken(basic, startByte, startRune), {}};
  if (isDigit(c)) return consumeNumber(startByte, startRune);
  switch (c) {
    case '<':
    case '>':
    case '!':
      // At the end of input next() returns kEnd with width 0, so back() changes nothing and "<"
      // stands alone.
      if (next() != '=') back();
      return {newToken(TokenComparison, startByte, startRune), {}};
    case '"':
      return consumeString(startRune);
    case '=':
      if (peek() == '=') {
        next();
        return {newToken(TokenComparison, startByte, startRune), {}};
      }
      return {{}, NewError(startRune, 1, "= should be ==")};
    default:
      return consumeIdentifier(startByte, startRune);
  }
}

// Takes digits, dots and underscores in any arrangement, so "1.2.3" is one number token, while
// "1e5" splits into "1" and "e5".
NextResult Lexer::consumeNumber(std::size_t startByte, std::uint16_t startRune) {
  for (;;) {
    const char32_t c = next();
    if (!isDigit(c) && c != '.' && c != '_') {
      back();
      break;
    }
  }
  return {newToken(TokenNumber, startByte, startRune), {}};
}

NextResult Lexer::consumeIdentifier(std::size_t startByte, std::uint16_t startRune) {
  for (;;) {
    const char32_t c = next();
    if (c == kEnd || endsIdentifier(c)) {
      back();
      break;
    }
  }
  // The record still describes the previous token: right after a dot every word is a name.
  const bool afterDot = token_.Type == TokenDot;
  const std::string_view word = expression_.substr(startByte, pos_ - startByte);
  // newToken overwrites token_.Type, which is why afterDot is read first. "a.and" ends in an
  // identifier, "and.a" starts with a keyword.
  return {newToken(afterDot ? TokenIdentifier : keywordType(word), startByte, startRune), {}};
}

NextResult Lexer::consumeString(std::uint16_t startRune) {
  const std::size_t contentStart = pos_;
  std::size_t segmentStart = contentStart;
  std::string* unescaped = nullptr;
  for (;;) {
    const char32_t c = next();
    if (c == kEnd) return {{}, NewError(startRune, 1, "unterminated string")};
    // Only \" is an escape; a backslash before another character stays in the text.
    if (c == '\\' && peek() == '"') {
      if (!unescaped) unescaped = &unescaped_.emplace_back();
      // pos_ is just past the backslash. For "ab\"c" with its quotes, segmentStart is 1 and pos_
      // is 4, so two bytes, ab, are copied and the backslash is left out.
      unescaped->append(expression_.substr(segmentStart, pos_ - 1 - segmentStart));
      unescaped->push_back('"');
      // Steps over the escaped quote, which the loop would otherwise take for the closing one.
      next();
      segmentStart = pos_;
      continue;
    }
    if (c == '"') break;
  }
  const std::size_t closingQuote = pos_ - 1;
  token_.Type = TokenString;
  if (unescaped) {
    unescaped->append(expression_.substr(segmentStart, closingQuote - segmentStart));
    token_.Value = *unescaped;
  } else {
    token_.Value = expression_.substr(contentStart, closingQuote - contentStart);
  }
  token_.Offset = startRune;
  // From the opening to the closing quote; unlike other tokens a wrapped 0 stays 0.
  token_.Length = static_cast<std::uint8_t>(runePos_ - startRune);
  return {token_, {}};
}

}  // namespace kesso
