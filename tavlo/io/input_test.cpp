/*
 * Checks how piped data and argument text become one value, and which error comes back when they
 * cannot. The GetInput tests mostly feed the stream overload from memory through piped(), while
 * the AssembleInput tests send their data through a real pipe. getInput sets only the parse
 * options, so a lone pipe stays raw bytes there; the AssembleInput tests pick the format and
 * LonePipe::Parsed themselves. Results are unpacked as value, structured flag and error, and
 * expected values are written as JSON and compared with SameValue. The last test also runs the
 * lazy query and the streamed conversion over the same texts, since those routes must decline what
 * the assembly keeps as bytes.
 */
#include "tavlo/input.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "tavlo/json/internal/plain_json_stream.hpp"
#include "tavlo/output_sink.hpp"
#include "tavlo/query/internal/lazy_query.hpp"
#include "tavlo/testing/json_test_value.hpp"
#include "value/print.hpp"

namespace tavlo {
namespace {

using testing::J;

// An empty `args` reaches the assembly as no text at all, not as an empty text, and that
// difference decides whether the piped data is parsed.
InputResult piped(const std::string& data, std::vector<std::string> args,
                  const ParseOptions& options = {}) {
  std::istringstream stream(data);
  return getInput(false, stream, args, options);
}

// Without text and without LonePipe::Parsed, assemble returns before the UTF-8 check and the
// parser, so invalid bytes and JSON come back alike. The rule that an empty pipe is no data does
// not apply here either: "" gives empty bytes, not null.
TEST(GetInput, PipedDataAloneStaysRawBytes) {
  for (const std::string data : {"a text file", "{\"foo\":\"bar\"}", "\xff\xfe", ""}) {
    auto [value, structured, err] = piped(data, {});
    ASSERT_FALSE(err) << err.message();
    EXPECT_FALSE(structured);
    ASSERT_TRUE(value.isBytes());
    EXPECT_EQ(value.asString(), data);
  }
}

// One leading byte order mark is not data, whatever follows it; a second one is.
TEST(GetInput, SkipsOneLeadingByteOrderMark) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string piped;
    std::vector<std::string> args;
    std::string want;  // JSON
  };
  const Case cases[] = {
      {bom + R"({"a": 1})", {"b: 2"}, R"({"a": 1, "b": 2})"},
      {bom + R"([1, 2])", {"[]: 3"}, "[1, 2, 3]"},
      {bom + "a: 1", {"b: 2"}, R"({"a": 1, "b": 2})"},
      {bom + "  {\"a\": 1}", {"b: 2"}, R"({"a": 1, "b": 2})"},
      {bom + bom + "a: 1", {"b: 2"}, R"({"\ufeffa": 1, "b": 2})"},
  };
  ParseOptions options;
  options.EnableObjectDetection = true;
  for (const Case& c : cases) {
    auto [value, structured, err] = piped(c.piped, c.args, options);
    ASSERT_FALSE(err) << c.piped << ": " << err.message();
    EXPECT_TRUE(SameValue(value, J(c.want))) << c.piped << " gave " << ToString(value);
    // Both overloads share one template. As the text starts with a mark, the padded one also has
    // to parse the view past the mark instead of the padded text in place, and must still give the
    // same value.
    const InputResult padded = ParsePipedText(PaddedText(c.piped), options);
    const InputResult plain = ParsePipedText(std::string_view(c.piped), options);
    ASSERT_FALSE(padded.error || plain.error) << c.piped;
    EXPECT_TRUE(SameValue(padded.value, plain.value)) << c.piped;
    // The name in the doubled case is the mark followed by "a", so a member named by the mark
    // alone would mean that the mark was read as data.
    EXPECT_FALSE(padded.value.isMap() && padded.value.asMap().contains(bom)) << c.piped;
  }
}

TEST(GetInput, TerminalWithoutArgumentsIsNullStructured) {
  std::istringstream stream("never read");
  // The terminal flag is tested before the stream is read, and with no text the untouched null
  // value is returned as structured.
  auto [value, structured, err] = getInput(true, stream, {}, {});
  EXPECT_FALSE(err);
  EXPECT_TRUE(structured);
  EXPECT_TRUE(value.isNull());
  // A position still at 0 shows that nothing was taken from the stream.
  EXPECT_EQ(stream.tellg(), 0);
}

TEST(GetInput, InvalidUtf8WithArgumentsIsErrInvalidFile) {
  ParseOptions options;
  options.EnableObjectDetection = true;
  // The same byte without arguments would come back as bytes; here there is text to apply, so the
  // piped side has to parse and its error is returned.
  auto [value, structured, err] = piped("\xff", {"a: 1"}, options);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.code(), ErrInvalidFile);
  // This error carries a code, as a failed read does, but must not be taken for one.
  EXPECT_FALSE(err.isReadError());
  EXPECT_EQ(err.message(),
            "file cannot be parsed as structured data as it contains invalid UTF-8 characters");
  EXPECT_FALSE(structured);
  EXPECT_TRUE(value.isNull());
}

// Throws as soon as the stream asks for bytes. istream::read catches the exception and sets
// badbit, which readAll turns into an error code.
class FailingBuffer : public std::streambuf {
 protected:
  int_type underflow() override { throw std::runtime_error("device gone"); }
};

TEST(GetInput, ReadFailureIsAnIoError) {
  FailingBuffer buffer;
  std::istream stream(&buffer);
  // With badbit in this mask, read would throw the exception on to the caller instead of only
  // recording it.
  stream.exceptions(std::ios::goodbit);
  const std::vector<std::string> args = {"a: 1"};
  auto [value, structured, err] = getInput(false, stream, args, {});
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.isReadError());
  EXPECT_FALSE(structured);
  EXPECT_TRUE(value.isNull());
}

TEST(GetInput, ReadsFileDescriptors) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "raw", 3), 3);
  ::close(fds[1]);
  EXPECT_FALSE(IsCharDevice(fds[0]));
  auto [value, structured, err] = getInput(fds[0], {}, {});
  ::close(fds[0]);
  ASSERT_FALSE(err);
  ASSERT_TRUE(value.isBytes());
  EXPECT_EQ(value.asString(), "raw");

  // /dev/null is no terminal but is a character device, so the file mode alone has to give the
  // answer.
  const int devnull = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(devnull, 0);
  EXPECT_TRUE(IsCharDevice(devnull));
  ::close(devnull);
}

}  // namespace
}  // namespace tavlo

namespace tavlo {
namespace {

ParseOptions detect() {
  ParseOptions options;
  options.EnableObjectDetection = true;
  return options;
}

TEST(GetInput, AppliesArgumentsToPipedJson) {
  // The assignments apply in order: existing: null first replaces [1, 2, 3], then existing[]: 1
  // appends to null and gives [1], not [1, 2, 3, 1].
  auto [value, structured, err] =
      piped(R"({"foo": [1], "bar": {"baz": true}, "existing": [1, 2, 3]})",
            {"foo[]: 2, bar.another: false, existing: null, existing[]: 1"}, detect());
  ASSERT_FALSE(err) << err.message();
  EXPECT_TRUE(structured);
  EXPECT_TRUE(SameValue(
      value, J(R"({"foo": [1, 2], "bar": {"another": false, "baz": true}, "existing": [1]})")))
      << ToString(value);
}

TEST(GetInput, TerminalWithArgumentsParsesArgumentsAlone) {
  std::istringstream stream("{\"ignored\": true}");
  // The same text as for the piped document, now applied to null: foo[] starts a new list, and bar
  // holds only what the text sets.
  const std::vector<std::string> args = {
      "foo[]: 2, bar.another: false, existing: null, existing[]: 1"};
  auto [value, structured, err] = getInput(true, stream, args, detect());
  ASSERT_FALSE(err) << err.message();
  EXPECT_TRUE(structured);
  EXPECT_TRUE(SameValue(value, J(R"({"foo": [2], "bar": {"another": false}, "existing": [1]})")))
      << ToString(value);
}

TEST(GetInput, JoinsArgumentsWithSpaces) {
  // Joining adds one space and nothing else, giving "a: 1, b: 2"; the comma has to come from the
  // arguments.
  auto [value, structured, err] = piped("{}", {"a: 1,", "b: 2"}, detect());
  ASSERT_FALSE(err) << err.message();
  EXPECT_TRUE(SameValue(value, J(R"({"a": 1, "b": 2})"))) << ToString(value);
}

TEST(GetInput, SameOptionsGovernBothParses) {
  // The piped parse works on a changed copy of the options, so this checks that a setting it does
  // not override reaches both sides.
  ParseOptions options = detect();
  options.ForceFloat64Numbers = true;
  auto [value, structured, err] = piped(R"({"count": 1})", {"value: 2"}, options);
  ASSERT_FALSE(err) << err.message();
  ASSERT_TRUE(value.isMap());
  const Value* count = value.asMap().find("count");
  const Value* v = value.asMap().find("value");
  ASSERT_TRUE(count && v);
  EXPECT_TRUE(count->isFloat());
  EXPECT_TRUE(v->isFloat());
}

TEST(GetInput, ParseFailuresKeepTheirPositionedError) {
  // Piped text that does not parse: not structured.
  auto [pv, ps, pe] = piped("[1, 2", {"a: 1"}, detect());
  ASSERT_TRUE(pe);
  // The parser's error is carried whole and no code is set, which tells it apart from
  // ErrInvalidFile.
  EXPECT_TRUE(pe.notation());
  EXPECT_FALSE(pe.code());
  EXPECT_FALSE(ps);
  EXPECT_TRUE(pv.isNull());
  // Arguments that do not parse: structured, with the notation error.
  auto [av, as, ae] = piped("{}", {"{a: 1} x"}, detect());
  ASSERT_TRUE(ae);
  EXPECT_TRUE(ae.notation());
  EXPECT_TRUE(as);
}

// Piped data is outside input: a file reference arriving on the stream stays text, even
// with file input enabled, while the typed arguments may still include files.
TEST(GetInput, PipedDataNeverIncludesFiles) {
  // A writable array, because mkstemp replaces the X characters in place.
  char name[] = "/tmp/tavlo_input_test_XXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "secret", 6), 6);
  ::close(fd);
  const std::string file = name;

  ParseOptions options = detect();
  options.EnableFileInput = true;
  // One call shows both rules: the copy of the options used for the pipe has file input off, so
  // `a` keeps its "@", while the arguments use the caller's options and `b` becomes the file's
  // content.
  for (const std::string& data :
       {std::string("a: @/etc/hostname"), "a: @" + file, "{\"a\": @" + file + "}"}) {
    auto [value, structured, err] = piped(data, {"b: @" + file}, options);
    ASSERT_FALSE(err) << data << ": " << err.message();
    ASSERT_TRUE(value.isMap()) << ToString(value);
    const Value* a = value.asMap().find("a");
    ASSERT_TRUE(a) << ToString(value);
    ASSERT_TRUE(a->isString()) << ToString(value);
    EXPECT_EQ(a->asString().front(), '@') << data;
    const Value* b = value.asMap().find("b");
    ASSERT_TRUE(b && b->isString()) << ToString(value);
    EXPECT_EQ(b->asString(), "secret");
  }
  // ParsePipedText turns file input off itself, so the rule also holds for callers that skip
  // getInput, and for a text that is nothing but a reference.
  auto [value, structured, err] = ParsePipedText("@/etc/hostname", options);
  ASSERT_FALSE(err);
  EXPECT_TRUE(SameValue(value, Value("@/etc/hostname")));
  ::unlink(name);
}

}  // namespace
}  // namespace tavlo

namespace tavlo {
namespace {

// AssembleInput over a pipe holding `data`.
InputResult assembleFromPipe(const std::string& data, std::optional<std::string_view> text,
                             const InputOptions& options) {
  int fds[2];
  // Setup failures throw because the ASSERT macros need a function that returns void.
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  // All data is written before anything reads it, so it must fit the pipe's buffer or this call
  // blocks. The write end is then closed, as the reader goes on until it sees the end.
  if (::write(fds[1], data.data(), data.size()) != static_cast<ssize_t>(data.size()))
    throw std::runtime_error("write");
  ::close(fds[1]);
  InputResult result = AssembleInput(fds[0], text, options);
  ::close(fds[0]);
  return result;
}

TEST(AssembleInput, ParsedLonePipesAndCBOR) {
  ParseOptions detectKeys;
  detectKeys.EnableObjectDetection = true;
  // The lone CBOR case needs this: its map has the integer key 1, which must come out as the name
  // "1".
  detectKeys.ForceStringKeys = true;
  const InputOptions notation{detectKeys, PipedFormat::Notation, LonePipe::Parsed};
  const InputOptions cbor{detectKeys, PipedFormat::CBOR, LonePipe::Parsed};
  const InputOptions json{detectKeys, PipedFormat::JSON, LonePipe::Parsed};
  const InputOptions yaml{detectKeys, PipedFormat::YAML, LonePipe::Parsed};
  // In the second CBOR case the literal is split because a hex escape takes all hex digits after
  // it, so "\x61a" would be one escape. The JSON case uses 2^64 - 1, which does not fit a signed
  // 64-bit integer.
  const struct {
    const char* name;
    std::string data;
    std::optional<std::string_view> text;
    InputOptions options;
    const char* json;  // the expected value as JSON, or nullptr for the raw piped bytes
    bool structured;
  } cases[] = {
      {"lone notation is parsed", "a: 1, b: [x]", std::nullopt, notation, R"({"a": 1, "b": ["x"]})",
       true},
      {"lone bytes that are not text stay bytes", "\xff\xfe", std::nullopt, notation, nullptr,
       false},
      {"an empty pipe is no data", "", std::nullopt, notation, "null", true},
      {"an empty pipe under text", "", "a: 1", notation, R"({"a": 1})", true},
      {"lone CBOR is decoded with text keys", "\xa1\x01\x61x", std::nullopt, cbor, R"({"1": "x"})",
       true},
      {"text applies to CBOR",
       "\xa1\x61"
       "a\x61"
       "x",
       "b: 2", cbor, R"({"a": "x", "b": 2})", true},
      {"strict JSON keeps member names as text", R"({"1": [18446744073709551615]})", "b: 2", json,
       R"({"1": [18446744073709551615], "b": 2})", true},
      {"YAML", "a: [1, x]\n", "b: 2", yaml, R"({"a": [1, "x"], "b": 2})", true},
  };
  for (const auto& c : cases) {
    auto [value, structured, err] = assembleFromPipe(c.data, c.text, c.options);
    ASSERT_FALSE(err) << c.name << ": " << err.message();
    EXPECT_EQ(structured, c.structured) << c.name;
    if (c.json == nullptr) {
      ASSERT_TRUE(value.isBytes()) << c.name;
      EXPECT_EQ(value.asString(), c.data) << c.name;
    } else {
      EXPECT_TRUE(SameValue(value, J(c.json))) << c.name << ": " << ToString(value);
    }
  }

  // These readers report a ready-made message, of which only the start is compared. In the JSON
  // text column 9 is the quote that opens "b", where a comma was due.
  for (const auto& [data, options, message] :
       {std::tuple{"{\"a\": 1 \"b\": 2}", json,
                   "Expected ',' or '}' but found '\"' at line 1 col 9"},
        std::tuple{"a: 1\na: 2\n", yaml, "duplicate key \"a\" at line 2 col 1"}}) {
    auto [value, structured, err] = assembleFromPipe(data, std::nullopt, options);
    ASSERT_TRUE(err) << data;
    EXPECT_FALSE(structured);
    EXPECT_TRUE(err.message().starts_with(message)) << err.message();
  }

  auto [value, structured, err] = assembleFromPipe("\xff", "a: 1", cbor);
  ASSERT_TRUE(err);
  // A CBOR failure is kept as plain text, so it has neither a notation error nor a code, unlike
  // invalid UTF-8 in notation text.
  EXPECT_FALSE(err.notation());
  EXPECT_FALSE(err.code());
  EXPECT_TRUE(err.message().starts_with("Unable to unmarshal CBOR: ")) << err.message();
  EXPECT_TRUE(value.isNull());
}

// Piped notation text that is not valid UTF-8 stays bytes when nothing is applied to it. The
// routes the program takes over such text (the lazy query, the streamed conversion) check
// UTF-8 on their own, so an invalid sequence anywhere (in a name, a string, a number, white
// space, across the lazy query's chunks, after what a query needs) must make them decline.
TEST(AssembleInput, InvalidUTF8AnywhereStaysBytesAndTheTextRoutesDecline) {
  // Holds an escape, a raw two-byte character, nested values, a number with an exponent and a
  // quoted name of 22 bytes, longer than the small chunk used below.
  const std::string document =
      "{\"a\": [1, \"x\\u00e9\", {\"id\": 2}], \"b\": {\"c\": \"\xC3\xA9\"}, " +
      std::string(20, 'z').insert(0, "\"").append("\"") + ": -1.5e3}";
  const char* const invalid[] = {
      "\xFF",
      "\x80",
      "\xC3",  // a lead byte without its continuation
      "\xE2\x82",
      "\xED\xA0\x80",      // an encoded surrogate
      "\xC0\xAF",          // overlong
      "\xF4\x90\x80\x80",  // past U+10FFFF
  };
  const auto lazy = [](const char* path, std::size_t chunk) {
    // Only whether the query took the text matters; its result is dropped.
    return [path, chunk](const PaddedText& text) {
      return QueryPlainJSON(path, text, ParseOptions{}, {}, chunk).has_value();
    };
  };
  const auto streamed = [](const PaddedText& text) {
    OutputSink sink(-1);
    return StreamPlainJSON(text, ParseOptions{}, {}, sink);
  };
  std::vector<std::function<bool(const PaddedText&)>> routes = {streamed};
  // Five paths with two chunk sizes make ten lazy routes beside the streamed one. A path such as
  // "a" is answered by the first member, yet bad bytes after it must still count; chunks of 8
  // bytes put boundaries inside strings and names.
  for (const char* path : {"a", "b.c", "*", "..id", "a[2].id"})
    for (std::size_t chunk : {kQueryChunkBytes, std::size_t{8}})
      routes.push_back(lazy(path, chunk));

  const InputOptions options{ParseOptions{}, PipedFormat::Notation, LonePipe::Parsed};
  // Without this check, a route that declined everything would pass the loops below.
  for (const auto& route : routes)
    ASSERT_TRUE(route(PaddedText(document))) << "the route must take the valid document";
  for (const char* bad : invalid) {
    // The bound includes the size itself, so the bytes are also put after the closing brace.
    for (std::size_t at = 0; at <= document.size(); ++at) {
      // The result is invalid even where the insertion splits the two-byte character: 80 put into
      // C3 A9 gives C3 80 A9, where C3 80 is a character and A9 is left without a lead byte.
      const std::string data = std::string(document).insert(at, bad);
      const PaddedText text(data);
      for (const auto& route : routes)
        ASSERT_FALSE(route(text)) << "took text with invalid UTF-8 at " << at << ": " << data;
      // Here the parse does fail with ErrInvalidFile, but with no text to apply assemble turns
      // that into the raw bytes, unstructured and without an error.
      auto [value, structured, err] = assembleFromPipe(data, std::nullopt, options);
      ASSERT_FALSE(err) << data << ": " << err.message();
      EXPECT_FALSE(structured) << data;
      ASSERT_TRUE(value.isBytes()) << data;
      EXPECT_EQ(value.asString(), data);
    }
  }
}

}  // namespace
}  // namespace tavlo
