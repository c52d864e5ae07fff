/*
 * Checks the lexer, the printed form of tokens and the error type with its source picture. Most
 * lexer cases are rows of a table: lexAll runs an expression to its end or first error and
 * flattens the outcome into strings, which are compared with the expected list. Separate tests
 * cover what those strings show poorly, such as repeated reads at the end, wrapped lengths, the
 * lifetime of unescaped text and the size limit. A second table compares Error::Pretty output
 * character by character.
 */
#include "kesso/internal/lexer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kesso {
namespace {

// Every token up to the end as "OFFSET (TYPE) TEXT /LENGTH", or the error as
// "error: MESSAGE @OFFSET+LENGTH".
std::vector<std::string> lexAll(std::string_view expression) {
  Lexer lexer = NewLexer(expression);
  std::vector<std::string> out;
  // The bound keeps a lexer that never reports the end from hanging the test; the list would then
  // differ from the expected one. A row can therefore hold at most 100 entries.
  for (int guard = 0; guard < 100; ++guard) {
    auto [tok, err] = lexer.Next();
    if (err) {
      out.push_back("error: " + err.Message() + " @" + std::to_string(err.Offset()) + "+" +
                    std::to_string(err.Length()));
      break;
    }
    // Token::String() leaves the length out, so it is appended here. An end token has empty text,
    // which is why its entries show two spaces: "0 (eof)  /1".
    out.push_back(tok.String() + " /" + std::to_string(tok.Length));
    if (tok.Type == TokenEOF) break;
  }
  return out;
}

// One row: the source and the complete expected list, including the closing end token or, where
// lexing fails, the error as last entry.
struct LexCase {
  std::string expression;
  std::vector<std::string> tokens;
};

class LexerTable : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexerTable, Tokens) {
  EXPECT_EQ(lexAll(GetParam().expression), GetParam().tokens) << GetParam().expression;
}

// Offsets and lengths count code points, not bytes. In the row with é and an emoji in quotes, the
// string has length 4 (two characters and two quotes) and x sits at offset 5 after the space,
// although the two characters take six bytes. For "a." the end token is at offset 2 because the
// dropped dot has already been read, whereas in "a. " the space after the dot keeps it as a token.
INSTANTIATE_TEST_SUITE_P(
    Lexer, LexerTable,
    ::testing::Values(
        LexCase{"", {"0 (eof)  /1"}}, LexCase{"   ", {"3 (eof)  /1"}},
        LexCase{" \t\r\nx", {"4 (identifier) x /1", "5 (eof)  /1"}},
        LexCase{".5", {"0 (number) .5 /2", "2 (eof)  /1"}},
        LexCase{"a.", {"0 (identifier) a /1", "2 (eof)  /1"}},
        LexCase{"a. ", {"0 (identifier) a /1", "1 (dot) . /1", "3 (eof)  /1"}},
        LexCase{"a.and",
                {"0 (identifier) a /1", "1 (dot) . /1", "2 (identifier) and /3", "5 (eof)  /1"}},
        LexCase{"and.a", {"0 (and) and /3", "3 (dot) . /1", "4 (identifier) a /1", "5 (eof)  /1"}},
        LexCase{"a.where",
                {"0 (identifier) a /1", "1 (dot) . /1", "2 (identifier) where /5", "7 (eof)  /1"}},
        LexCase{"x==1",
                {"0 (identifier) x /1", "1 (comparison) == /2", "3 (number) 1 /1", "4 (eof)  /1"}},
        LexCase{"a<=b>c!=d",
                {"0 (identifier) a /1", "1 (comparison) <= /2", "3 (identifier) b /1",
                 "4 (comparison) > /1", "5 (identifier) c /1", "6 (comparison) != /2",
                 "8 (identifier) d /1", "9 (eof)  /1"}},
        LexCase{"!x", {"0 (comparison) ! /1", "1 (identifier) x /1", "2 (eof)  /1"}},
        LexCase{"a <", {"0 (identifier) a /1", "2 (comparison) < /1", "3 (eof)  /1"}},
        LexCase{"1.2.3", {"0 (number) 1.2.3 /5", "5 (eof)  /1"}},
        LexCase{"1__0 3.", {"0 (number) 1__0 /4", "5 (number) 3. /2", "7 (eof)  /1"}},
        LexCase{"1e5", {"0 (number) 1 /1", "1 (identifier) e5 /2", "3 (eof)  /1"}},
        LexCase{"-1", {"0 (add-sub) - /1", "1 (number) 1 /1", "2 (eof)  /1"}},
        LexCase{"é+1",
                {"0 (identifier) é /1", "1 (add-sub) + /1", "2 (number) 1 /1", "3 (eof)  /1"}},
        LexCase{"\"ab\\\"c\"", {"0 (string) ab\"c /7", "7 (eof)  /1"}},
        LexCase{"\"a\\b\"", {"0 (string) a\\b /5", "5 (eof)  /1"}},
        LexCase{"  \"x\"", {"2 (string) x /3", "5 (eof)  /1"}},
        LexCase{"\"\"", {"0 (string)  /2", "2 (eof)  /1"}},
        LexCase{"\"é😈\" x", {"0 (string) é😈 /4", "5 (identifier) x /1", "6 (eof)  /1"}},
        LexCase{"a&&b AND", {"0 (identifier) a&&b /4", "5 (identifier) AND /3", "8 (eof)  /1"}},
        LexCase{"a\"b", {"0 (identifier) a\"b /3", "3 (eof)  /1"}},
        LexCase{"@ $x #y? {z}'",
                {"0 (identifier) @ /1", "2 (identifier) $x /2", "5 (identifier) #y? /3",
                 "9 (identifier) {z}' /4", "13 (eof)  /1"}},
        LexCase{"x in y contains startsWith endsWith before after",
                {"0 (identifier) x /1", "2 (string-compare) in /2", "5 (identifier) y /1",
                 "7 (string-compare) contains /8", "16 (string-compare) startsWith /10",
                 "27 (string-compare) endsWith /8", "36 (string-compare) before /6",
                 "43 (string-compare) after /5", "48 (eof)  /1"}},
        LexCase{"not or where startswith Where",
                {"0 (not) not /3", "4 (or) or /2", "7 (where) where /5",
                 "13 (identifier) startswith /10", "24 (identifier) Where /5", "29 (eof)  /1"}},
        LexCase{"()[]:+-*/%^,",
                {"0 (left-paren) ( /1", "1 (right-paren) ) /1", "2 (left-bracket) [ /1",
                 "3 (right-bracket) ] /1", "4 (slice) : /1", "5 (add-sub) + /1", "6 (add-sub) - /1",
                 "7 (mul-div) * /1", "8 (mul-div) / /1", "9 (mul-div) % /1", "10 (power) ^ /1",
                 "11 (comma) , /1", "12 (eof)  /1"}},
        // A byte that is no UTF-8 counts as one code point.
        LexCase{
            "\xff+x",
            {"0 (identifier) \xff /1", "1 (add-sub) + /1", "2 (identifier) x /1", "3 (eof)  /1"}},
        // Errors.
        LexCase{"a = 1", {"0 (identifier) a /1", "error: = should be == @2+1"}},
        LexCase{"a=", {"0 (identifier) a /1", "error: = should be == @1+1"}},
        LexCase{"\"abc", {"error: unterminated string @0+1"}},
        LexCase{"x \"ab\\\"", {"0 (identifier) x /1", "error: unterminated string @2+1"}}));

TEST(Lexer, KeepsReturningTheEndOnceReached) {
  Lexer lexer = NewLexer("a");
  ASSERT_EQ(lexer.Next().token.Type, TokenIdentifier);
  for (int i = 0; i < 3; ++i) {
    auto [tok, err] = lexer.Next();
    EXPECT_FALSE(err);
    EXPECT_EQ(tok.Type, TokenEOF);
    // The offset stays one past the single character, and the length is 1 although the end token
    // has no text.
    EXPECT_EQ(tok.Offset, 1);
    EXPECT_EQ(tok.Length, 1);
  }
}

TEST(Lexer, LengthsWrapAtEightBits) {
  const std::string word(300, 'w');
  auto [tok, err] = NewLexer(word).Next();
  ASSERT_FALSE(err);
  // 300 % 256 is 44. Only the length wraps; the text below still has all 300 characters.
  EXPECT_EQ(tok.Length, 300 % 256);
  EXPECT_EQ(tok.Value.size(), 300u);
  // A string of 254 characters spans 256 code points with its quotes: a wrapped 0 stays 0.
  const std::string quoted = "\"" + std::string(254, 's') + "\"";
  auto [str, err2] = NewLexer(quoted).Next();
  ASSERT_FALSE(err2);
  // consumeString sets the length itself. Going through newToken would raise this 0 to 1.
  EXPECT_EQ(str.Length, 0);
}

TEST(Lexer, EscapedStringsStayValidWhileTheLexerLives) {
  // A raw literal, so the lexer sees the backslashes: two quoted strings, each with one escaped
  // quote, and each needing its own unescaped buffer.
  Lexer lexer = NewLexer(R"("a\"b" "c\"d")");
  const Token first = lexer.Next().token;
  const Token second = lexer.Next().token;
  // Compared only after the second string has been read, so that a buffer reused or moved by the
  // second call would show up in the first token.
  EXPECT_EQ(first.Value, "a\"b");
  EXPECT_EQ(second.Value, "c\"d");
}

TEST(Lexer, RefusesExpressionsTooLongForSixteenBitPositions) {
  // The limit itself is accepted: 65535 is the largest position that 16 bits hold. One byte more
  // is refused below, before any token is read.
  const std::string atLimit(kMaxExpressionBytes, 'x');
  auto [tok, err] = NewLexer(atLimit).Next();
  EXPECT_FALSE(err);
  EXPECT_EQ(tok.Value.size(), kMaxExpressionBytes);

  const std::string tooLong(kMaxExpressionBytes + 1, 'x');
  auto [tok2, err2] = NewLexer(tooLong).Next();
  ASSERT_TRUE(err2);
  EXPECT_EQ(err2.Message(), "expression is too long: 65536 bytes, at most 65535 are allowed");
  EXPECT_EQ(err2.Offset(), 0);
}

TEST(Token, PrintsOffsetTypeAndText) {
  // The initializer order is type, length, offset, text. The printed 4 is thus the offset, and the
  // length 3 does not appear.
  EXPECT_EQ((Token{TokenIdentifier, 3, 4, "foo"}).String(), "4 (identifier) foo");
  EXPECT_EQ((Token{TokenEOF, 1, 3, ""}).String(), "3 (eof) ");
  // 21 and 255 match no case in String(TokenType), so they take the return after its switch.
  EXPECT_EQ(String(TokenType(21)), "unknown");
  EXPECT_EQ(String(TokenType(255)), "unknown");
  EXPECT_EQ(String(TokenUnknown), "unknown");
  EXPECT_EQ(String(TokenComma), "comma");
}

// The offset and length given to NewError, and the whole text Pretty should return for that
// source.
struct PrettyCase {
  std::string source;
  std::uint16_t offset;
  std::uint8_t length;
  std::string picture;
};

class PrettyTable : public ::testing::TestWithParam<PrettyCase> {};

TEST_P(PrettyTable, Picture) {
  const PrettyCase& c = GetParam();
  EXPECT_EQ(NewError(c.offset, c.length, "bad token").Pretty(c.source), c.picture);
}

INSTANTIATE_TEST_SUITE_P(
    Error, PrettyTable,
    ::testing::Values(
        PrettyCase{"alpha beta gamma", 6, 4,
                   "bad token at line 1 col 7\nalpha beta gamma\n......^^^^"},
        // Columns and markers count code points, so the marker stands under the character.
        PrettyCase{"é😈 = 1", 3, 1, "bad token at line 1 col 4\né😈 = 1\n...^"},
        // Carets stop at the end of the line but there is always one.
        PrettyCase{"ab", 1, 9, "bad token at line 1 col 2\nab\n.^"},
        PrettyCase{"ab", 2, 0, "bad token at line 1 col 3\nab\n..^"},
        PrettyCase{"a\nbc\nd", 3, 5, "bad token at line 2 col 2\na\nbc\n.^"},
        // At most three lines above the error line are shown.
        PrettyCase{"1\n2\n3\n4\n5 x", 10, 1, "bad token at line 5 col 3\n2\n3\n4\n5 x\n..^"},
        // An offset past the end (an error about other text) is shown at the end.
        PrettyCase{"ab", 40, 1, "bad token at line 1 col 3\nab\n..^"},
        PrettyCase{"ab\n", 3, 1, "bad token at line 2 col 1\nab\n\n^"}));

TEST(Error, EmptyMeansNoErrorAndMessagesAreFormatted) {
  // A default-constructed Error is the "no error" value: it converts to false, and Pretty returns
  // an empty string instead of a picture.
  Error none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Message(), "");
  EXPECT_EQ(none.Pretty("x"), "");
  Error e = NewError(2, 5, "function %s expects %d parameter(s), got %d", "f", 2, 1);
  EXPECT_TRUE(e);
  EXPECT_EQ(e.Message(), "function f expects 2 parameter(s), got 1");
  EXPECT_EQ(e.Offset(), 2);
  EXPECT_EQ(e.Length(), 5);
  // Without arguments the format is the message as it stands.
  EXPECT_EQ(NewError(0, 1, "100% sure").Message(), "100% sure");
}

}  // namespace
}  // namespace kesso
