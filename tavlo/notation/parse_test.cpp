// What Parse records for notation text: operations as kind, path and value.
#include <gtest/gtest.h>

#include <string>

#include "tavlo/document.hpp"
#include "tavlo/testing/describe_for_test.hpp"

namespace tavlo {
namespace {

using namespace tavlo::testing;

// One row of the operation tables: the text, the flags that optionsFor turns into parse options,
// and the exact operations expected. In `ops` a plain assignment shows as path and value, a null
// value as the path alone, a leading 1 marks an `undefined` value and a leading 2 a `^` between
// two paths. Floats carry an `f`, so `1` and `1f` are different results.
struct OpsCase {
  const char* text;
  unsigned flags;
  const char* ops;  // Describe(marshalOps())
};

// Uses a new Document for each row, because Parse adds to the operations a document already holds
// and rows would otherwise see each other's results.
void expectOps(const OpsCase& c) {
  Document doc(optionsFor(c.flags));
  Error err = doc.Parse(c.text);
  // A failed ASSERT returns from this helper only, so the calling loop still goes on to the later
  // rows.
  ASSERT_FALSE(err) << c.text << ": " << err.Pretty();
  EXPECT_EQ(Describe(doc.marshalOps()), c.ops) << c.text;
}

// Unquoted text becomes a typed value only if the whole of it fits that type, and otherwise stays
// a string with its spelling intact. `99999999999999999999` is too big for an integer and turns
// into a float only under kFloats; `1e400` is beyond a double, and month 13 is no date. Inside a
// value a second colon, a space or an opening bracket is plain text, as in `a: b: c`.
TEST(ParseScalars, KindsCoercionAndSpecialForms) {
  const OpsCase cases[] = {
      {"true", kNone, R"([["", true]])"},
      {"-1", kNone, R"([["", -1]])"},
      {"null", kNone, R"([[""]])"},
      {"undefined", kNone, R"([[1, ""]])"},
      {"\u00e9", kNone, R"([["", "é"]])"},
      {"hello world, again", kNone, R"([["", "hello world, again"]])"},
      {"{n: null, b: true, i: 1, f: 1.0, fe: 1e+4, dt: 2020-01-01T12:00:00Z, s: hello, b: %wg==}",
       kNone,
       R"([["n"], ["b", true], ["i", 1], ["f", 1f], ["fe", 10000f], )"
       R"(["dt", t"2020-01-01T12:00:00Z"], ["s", "hello"], ["b", b"C2"]])"},
      {"{i: 1, big: 99999999999999999999}", kFloats, R"([["i", 1f], ["big", 1e+20f]])"},
      {"{big: 99999999999999999999, x: 1e400, d: 2020-13-01T12:00:00Z}", kNone,
       R"([["big", "99999999999999999999"], ["x", "1e400"], ["d", "2020-13-01T12:00:00Z"]])"},
      // Quoted values are never coerced and keep their spaces; unquoted ones are trimmed.
      {R"(["null", "true", "1", "1.0", "   hello   ", "%wg==", "undefined"])", kNone,
       R"([["[0]", "null"], ["[1]", "true"], ["[2]", "1"], ["[3]", "1.0"], )"
       R"(["[4]", "   hello   "], ["[5]", "%wg=="], ["[6]", "undefined"]])"},
      {"{a:   hello   ,b: x}", kNone, R"([["a", "hello"], ["b", "x"]])"},
      {"{a:}", kNone, R"([["a", ""]])"},
      {"{a: b: c, d: x {y [z ^w}", kNone, R"([["a", "b: c"], ["d", "x {y [z ^w"]])"},
      {"@file", kNone, R"([["", "@file"]])"},
  };
  for (const auto& c : cases) expectOps(c);
}

// Unquoted text knows escapes too, but a backslash that starts none is kept: `\x` stays two
// characters, and in `{a: b\}` the backslash joins the value while the brace still closes the
// object. A surrogate pair joins into one character, and a lone half becomes U+FFFD.
TEST(ParseScalars, Escapes) {
  const OpsCase cases[] = {
      {R"(foo\u000Abar)", kNone, R"([["", "foo\nbar"]])"},
      {R"(a\nb)", kNone, R"([["", "a\nb"]])"},
      {R"(baz\ta)", kNone, "[[\"\", \"baz\ta\"]]"},
      {R"(\.x\,y\:z)", kNone, R"([["", ".x,y:z"]])"},
      {R"(\x)", kNone, R"([["", "\\x"]])"},
      {R"({a: b\})", kNone, R"([["a", "b\\"]])"},
      {R"({a: x\,y})", kNone, R"([["a", "x,y"]])"},
      {R"("\ud83d\ude08")", kNone, R"([["", "😈"]])"},
      {R"("\ud83d")", kNone, R"([["", "�"]])"},
      {R"("a\"b\\c\/d")", kNone, R"([["", "a\"b\\c/d"]])"},
  };
  for (const auto& c : cases) expectOps(c);
}

// `//` starts a comment right after a complete typed value, but plain text needs white space in
// front of it. So `1//foo` is 1, while `foo//bar` and the URLs stay whole. `1e`, `+` and `.` are
// not finished numbers, so `1e//foo` is a string. A comment between the colon and the value is
// skipped along with its line end.
TEST(ParseScalars, CommentRule) {
  // Rows such as `a: 1//foo` have no braces, so they need kDetect to be read as an object. The
  // rows in braces or brackets run with kNone.
  const unsigned df = kDetect | kFiles;
  const OpsCase cases[] = {
      {"a: 1//foo", df, R"([["a", 1]])"},
      {"a: true//foo", df, R"([["a", true]])"},
      {"a: null//foo", df, R"([["a"]])"},
      {"a: 1.25//foo", df, R"([["a", 1.25f]])"},
      {"a: 1e3//foo", df, R"([["a", 1000f]])"},
      {"a: 2025-04-03T15:19:22Z//foo", df, R"([["a", t"2025-04-03T15:19:22Z"]])"},
      {"value: foo//bar", df, R"([["value", "foo//bar"]])"},
      {"a: foo //bar", df, R"([["a", "foo"]])"},
      {"a: 1e//foo", df, R"([["a", "1e//foo"]])"},
      {"a: +//foo", df, R"([["a", "+//foo"]])"},
      {"a: .//foo", df, R"([["a", ".//foo"]])"},
      {"a: %wg==//foo", df, R"([["a", b"C2"]])"},
      {"a: undefined//foo", df, R"([[1, "a"]])"},
      {"a: //foo\n1", df, R"([["a", 1]])"},
      {"a: //foo\n  //bar\n1", df, R"([["a", 1]])"},
      {"//foo\n[1, 2]", kNone, R"([["[0]", 1], ["[1]", 2]])"},
      {"[1//foo\n, 2]", kNone, R"([["[0]", 1], ["[1]", 2]])"},
      {"[foo//bar, 2]", kNone, R"([["[0]", "foo//bar"], ["[1]", 2]])"},
      {"[http://a.example/x, https://b.example//y]", kNone,
       R"([["[0]", "http://a.example/x"], ["[1]", "https://b.example//y"]])"},
      {"a: 1//foo\nb: 2", df, R"([["a", 1], ["b", 2]])"},
      {"a: foo//bar, b: 2", df, R"([["a", "foo//bar"], ["b", 2]])"},
      {"a: 1 // last line", df, R"([["a", 1]])"},
      // A comment line after the last property.
      {"a: 1\n// note", df, R"([["a", 1]])"},
      {"a: 1\n// note\n", df, R"([["a", 1]])"},
      {"{a: 1\n// b: 2\n}", kNone, R"([["a", 1]])"},
      {"{x{a: 1\n  // b: 2\n}\n// c: 3\n}", kNone, R"([["x.a", 1]])"},
      {"{\n// first\na: 1\n}", kNone, R"([["a", 1]])"},
      {"{a: 1} //foo", kNone, R"([["a", 1]])"},
  };
  for (const auto& c : cases) expectOps(c);
}

// A container leaves an operation of its own only when empty; otherwise its leaves carry the path.
// An append index must act once per written item: in `foo[]{id: 1, count: 1}` the first leaf gets
// `foo[]`, which appends, and the next gets `foo[-1]`, which reaches the same item. Extra commas
// vanish in an object, but in a list the text after the last comma counts, so `[1, 2, ]` has an
// empty third item.
TEST(ParseStructure, ObjectsListsAndPaths) {
  const OpsCase cases[] = {
      {"{}", kNone, R"([["", {}]])"},
      {"[]", kNone, R"([["", []]])"},
      {"{foo{}}", kNone, R"([["foo", {}]])"},
      {"foo: []", kDetect, R"([["foo", []]])"},
      {"{foo.bar.baz: hello}", kNone, R"([["foo.bar.baz", "hello"]])"},
      {"{foo: [1, 2, 3]}", kNone, R"([["foo[0]", 1], ["foo[1]", 2], ["foo[2]", 3]])"},
      {R"([1, 2, "hello"])", kNone, R"([["[0]", 1], ["[1]", 2], ["[2]", "hello"]])"},
      {"[1, 2, ]", kNone, R"([["[0]", 1], ["[1]", 2], ["[2]", ""]])"},
      {"{a: [[{b: [[1], [{c: [2]}]]}]]}", kNone,
       R"([["a[0][0].b[0][0]", 1], ["a[0][0].b[1][0].c[0]", 2]])"},
      {"{\n  a: 1\n  b{c: 2}\n}", kNone, R"([["a", 1], ["b.c", 2]])"},
      {"{\n  a: 1, // one\n  b{ // two\n    c: 2,\n  }, // three\n}", kNone,
       R"([["a", 1], ["b.c", 2]])"},
      {"{,,a: 1,,}", kNone, R"([["a", 1]])"},
      {"{a :1\n\nb\t{c: string  value  \t}}", kNone, R"([["a", 1], ["b.c", "string  value"]])"},
      {"{foo[]{id: 1, count: 1}, foo[]{id: 2, count: 2}}", kNone,
       R"([["foo[].id", 1], ["foo[-1].count", 1], ["foo[].id", 2], ["foo[-1].count", 2]])"},
      {"{foo[][1][]: 1}", kNone, R"([["foo[][1][]", 1]])"},
      {"{foo[][]: 1, foo[0][0][]: [2, 3]}", kNone,
       R"([["foo[][]", 1], ["foo[0][0][][0]", 2], ["foo[0][0][-1][1]", 3]])"},
      {"{a[ ]: 1, b[^0]: 2, c[-1 ]: 3}", kNone, R"([["a[]", 1], ["b[^0]", 2], ["c[-1]", 3]])"},
      {"{a, b: 1}", kNone, R"([["a, b", 1]])"},
      {"a\\:\\{b: c", kDetect, R"([["a\\:\\{b", "c"]])"},
      {"{bar ^ foo}", kNone, R"([[2, "bar", "foo"]])"},
      {"a{b ^ c}", kDetect, R"([[2, "a.b", "c"]])"},
      {"{a ^ b, c: 1}", kNone, R"([[2, "a", "b"], ["c", 1]])"},
  };
  for (const auto& c : cases) expectOps(c);
}

// Path text must keep a key apart from path syntax and from typed keys. Keys that would coerce,
// are empty or have outer spaces stay in quotes, while a dot gets a backslash. Expected strings
// are escaped twice, once by the path and once by Describe: the key `a\.b` has the path `a\\\.b`,
// which prints with six backslashes.
TEST(ParseStructure, QuotedAndEscapedKeys) {
  const OpsCase cases[] = {
      {R"({"": 0})", kNone, R"([["\"\"", 0]])"},
      {R"({"null": 0, "true": 1, "false": 2, "2020-01-01T12:00:00Z": 3, "4": 5})", kNone,
       R"([["\"null\"", 0], ["\"true\"", 1], ["\"false\"", 2], )"
       R"(["\"2020-01-01T12\\:00\\:00Z\"", 3], ["\"4\"", 5]])"},
      {R"({"foo.bar": baz})", kNone, R"([["foo\\.bar", "baz"]])"},
      {R"({"a,b": 1, "x|y}z": 2})", kNone, R"([["\"a,b\"", 1], ["\"x|y}z\"", 2]])"},
      {R"({"foo ": "   hello   ", "   bar":"world  "})", kNone,
       R"([["\"foo \"", "   hello   "], ["\"   bar\"", "world  "]])"},
      // White space between a quoted name and its colon.
      {R"({"a" : 1, "b"	:2})", kNone, R"([["a", 1], ["b", 2]])"},
      {R"("a" : 1)", kDetect, R"([["a", 1]])"},
      // Quotes and backslashes that escapes stand for stay literal in the path.
      {R"({"foo\"bar": baz})", kNone, R"([["foo\\\"bar", "baz"]])"},
      {R"({"a\\b": 1})", kNone, R"([["a\\\\b", 1]])"},
      {R"({"a\\.b": 1})", kNone, R"([["a\\\\\\.b", 1]])"},
      {R"({"x\u002ey": 1})", kNone, R"([["x\\.y", 1]])"},
      {R"({foo\"bar: baz})", kNone, R"([["foo\\\"bar", "baz"]])"},
      {R"({a\\b: 1})", kNone, R"([["a\\\\b", 1]])"},
      {R"({a\x: 1})", kNone, R"([["a\\x", 1]])"},
  };
  for (const auto& c : cases) expectOps(c);
}

TEST(ParseStructure, ObjectDetection) {
  const OpsCase cases[] = {
      {"a: 1", kDetect, R"([["a", 1]])"},
      {"{a: 1}", kDetect, R"([["a", 1]])"},
      {"a ^ b", kDetect, R"([[2, "a", "b"]])"},
      {"true", kDetect, R"([["", true]])"},
      {"two words", kDetect, R"([["", "two words"]])"},
      {R"("a: b")", kDetect, R"([["", "a: b"]])"},
      {"x // a: b", kDetect, R"([["", "x"]])"},
      {R"(a\: b)", kDetect, R"([["", "a: b"]])"},
      {"http://example.com", kDetect, R"([["http", ""]])"},
  };
  for (const auto& c : cases) expectOps(c);
}

// A second Parse appends to the operations of the first instead of replacing them, and Apply then
// runs them together. Starting from a null value, they build one map with both keys.
TEST(Parse, KeepsOperationsAcrossTexts) {
  Document doc(optionsFor(kDetect));
  ASSERT_FALSE(doc.Parse("a: 1"));
  ASSERT_FALSE(doc.Parse("b: 2"));
  EXPECT_EQ(Describe(doc.marshalOps()), R"([["a", 1], ["b", 2]])");
  auto [value, err] = doc.Apply(Value());
  ASSERT_FALSE(err);
  EXPECT_EQ(Describe(value), "{a: 1, b: 2}");
}

// One failing text and the error it must give. Offsets count from 0. The texts are std::string
// because the nesting test builds some of 100000 characters and more.
struct ErrorCase {
  std::string text;
  unsigned flags;
  std::string message;  // a prefix of the message
  std::size_t offset;
  std::size_t length;
};

void expectError(const ErrorCase& c) {
  Document doc(optionsFor(c.flags));
  Error err = doc.Parse(c.text);
  // Keeps the huge nesting texts from flooding the failure output.
  const std::string shown = c.text.size() > 40 ? c.text.substr(0, 40) + "…" : c.text;
  // The checks below read the error's fields, which mean something only if there is an error.
  ASSERT_TRUE(err) << shown;
  EXPECT_EQ(err.Message().substr(0, c.message.size()), c.message) << shown;
  EXPECT_EQ(err.Offset(), c.offset) << shown << ": " << err.Message();
  EXPECT_EQ(err.Length(), c.length) << shown << ": " << err.Message();
}

// Where an offset points depends on the error. Additional input is reported at its first
// character: `x` in `{a: 1} x` is at 7. The missing colon and missing `]` errors point one past
// the character they name: the brace in `{a b}` is at 4, the offset is 5. An unclosed quote is
// reported from just after the quote to the end of the text, and bad Base64 at the end of the
// value, with the value's length.
TEST(ParseErrors, MessagesAndPositions) {
  const ErrorCase cases[] = {
      {"{a: 1} x", kNone, "Expected EOF but found additional input: x", 7, 1},
      {"{a]", kNone, "Expected property or '}' while parsing object but got ']'", 2, 1},
      {"{ : 1 }", kNone, "expected at least one property name", 2, 1},
      {"{a[1}: 2}", kNone, "Expected ']' but found }", 5, 1},
      {"{a[1", kNone, "Expected ']' but found EOF", 4, 1},
      {"{a[1b: 1}", kNone, "Expected ']' but found b", 5, 1},
      {"{a[ 1]: 1}", kNone, "Expected ']' but found 1", 5, 1},
      {"{a b}", kNone, "Expected colon but got }", 5, 1},
      {"{a", kNone, "Expected colon but got EOF", 2, 1},
      {"{a: 1", kNone, "Expected '}' but found EOF", 5, 4},
      {"{b{c: 1}", kNone, "Expected '}' but found EOF", 8, 7},
      {"[1\n2]", kNone, "Expected ',' or ']' but found '2'", 3, 1},
      {"[[1] 2]", kNone, "Expected ',' or ']' but found '2'", 5, 1},
      {"[1, 2", kNone, "Expected ',' or ']' but found 'EOF'", 5, 1},
      {"\"hello", kNone, "Expected quote but found EOF", 1, 5},
      {"{\"ab: 1}", kNone, "Expected quote but found EOF", 2, 6},
      {"{a: %notbase64}", kNone, "Unable to Base64 decode: ", 14, 10},
      {"a: %notbase64//foo", kDetect | kFiles, "Unable to Base64 decode: ", 19, 15},
      // With object detection the text is wrapped, so offsets are one greater.
      {"a: 1}x", kDetect, "Expected EOF but found additional input: x", 6, 1},
  };
  for (const auto& c : cases) expectError(c);
}

// Errors in text that object detection wrapped say so; errors in text as written do not.
TEST(ParseErrors, SayWhenObjectDetectionWrappedTheText) {
  // Detection is on for every row, yet text that already opens with a brace or bracket is parsed
  // as written and must not be flagged.
  const std::pair<const char*, bool> cases[] = {
      {"a: 1}x", true},
      {"a: [1, 2", true},
      {"{a: 1", false},
      {"[1, 2", false},
  };
  for (const auto& [text, wrapped] : cases) {
    Document doc(optionsFor(kDetect));
    const Error err = doc.Parse(text);
    ASSERT_TRUE(err) << text;
    EXPECT_EQ(err.WrappedInBraces(), wrapped) << text;
    // Source must return the text with the added braces, since that is the text the offsets refer
    // to.
    if (wrapped) {
      EXPECT_EQ(err.Source(), "{" + std::string(text) + "}");
    }
  }
}

// The parser must stop at the first bracket beyond the limit, long before these texts end. The
// offset is the length of the first 1000 levels: one character each for lists, four for objects,
// and in the mixed text 500 pairs of 4 + 1 characters, which makes 2500.
TEST(ParseErrors, NestingIsBounded) {
  const std::string lists(100000, '[');
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += "{a: ";
  std::string mixed;
  for (int i = 0; i < 100000; ++i) mixed += i % 2 ? "[" : "{a: ";
  const ErrorCase cases[] = {
      {lists, kNone, "notation nests deeper than 1000 levels", 1000, 1},
      {objects, kNone, "notation nests deeper than 1000 levels", 4 * 1000, 1},
      {mixed, kNone, "notation nests deeper than 1000 levels", 2500, 1},
  };
  for (const auto& c : cases) expectError(c);

  // The deepest nesting allowed still parses.
  std::string deep = std::string(1000, '[') + "1" + std::string(1000, ']');
  Document doc;
  ASSERT_FALSE(doc.Parse(deep));
  ASSERT_EQ(doc.Operations.size(), 1u);
  // Each of the 1000 lists adds `[0]` to the path of the single value, three characters a level.
  EXPECT_EQ(doc.Operations[0].Path.size(), 3000u);
}

// A failed Parse does not roll back: `a` and `b` were recorded before the bad index in `c[x]` was
// reached, and they stay in the document.
TEST(ParseErrors, OperationsBeforeTheErrorStay) {
  Document doc;
  EXPECT_TRUE(doc.Parse("{a: 1, b: 2, c[x]: 3}"));
  EXPECT_EQ(Describe(doc.marshalOps()), R"([["a", 1], ["b", 2]])");
}

// The trace lines that parsing `text` emits, formatted.
std::vector<std::string> traceOfParse(std::string_view text) {
  // The logger captures this vector by reference, so it is declared before the options and the
  // document that use the logger.
  std::vector<std::string> lines;
  ParseOptions o;
  // Both parameters are views that own nothing, so each line is formatted into a string during the
  // call rather than stored for later.
  o.DebugLogger = [&](std::string_view format, std::span<const Value> args) {
    lines.push_back(FormatMessage(format, args));
  };
  Document doc(o);
  // ASSERT macros return without a value and so cannot be used in a function that returns a
  // vector; EXPECT can.
  EXPECT_FALSE(doc.Parse(text));
  return lines;
}

// The order is part of the check: a key is traced before its value is parsed, and the nested list
// reports that it is done before key `b` begins.
TEST(Parse, Traces) {
  const std::vector<std::string> want = {
      "Parsing sub-object", "Setting key a", "Parsing sub-array", "Parse value: 1",
      "Sub-array done",     "Setting key b", "Parse value: x",    "Sub-object done"};
  EXPECT_EQ(traceOfParse("{a: [1], b: x}"), want);
  // Value text is an argument of the trace, never its format.
  EXPECT_EQ(traceOfParse("100%d done").back(), "Parse value: 100%d done");
}

}  // namespace
}  // namespace tavlo
