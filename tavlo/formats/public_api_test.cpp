// The library as a user meets it: the umbrella header alone gives everything its comment
// shows, and the errors of every reader have the same shape.
#include <gtest/gtest.h>

#include "tavlo/tavlo.hpp"

namespace tavlo {
namespace {

TEST(PublicAPI, TheUmbrellaHeaderGivesWhatItsCommentShows) {
  ParseOptions options;
  // The input below has no outer braces, yet the expected JSON shows it read as one object.
  options.EnableObjectDetection = true;
  auto [order, err] = Unmarshal("id: 7, items: [{name: pen, price: 2}]", options);
  ASSERT_FALSE(err) << err.Message();
  // The filter keeps the one item whose price is above 1; `[0]` after the pipe then indexes the
  // filtered list.
  auto [name, found, queryErr] = GetPath("items[price > 1]|[0].name", order);
  ASSERT_FALSE(queryErr);
  EXPECT_TRUE(found);
  EXPECT_EQ(ToJSON(order, JSONLayout::Compact).value(),
            R"({"id":7,"items":[{"name":"pen","price":2}]})");
  EXPECT_EQ(ToString(name), "pen");
}

TEST(PublicAPI, ReadCBORBesideReadJSONAndReadYAML) {
  // {"a": [1, -2]} and {1: true}.
  const std::string map("\xa1\x61\x61\x82\x01\x21", 6);
  // 0x21 is a CBOR negative integer holding 1, which means -1 - 1 = -2.
  const CBORReadResult read = ReadCBOR(map);
  ASSERT_FALSE(read.error) << read.error.picture;
  EXPECT_EQ(ToJSON(read.value, JSONLayout::Compact).value(), R"({"a":[1,-2]})");
  // The same data read from JSON must print the same text, whichever reader built the value.
  EXPECT_EQ(ToJSON(ReadJSON(R"({"a": [1, -2]})").value, JSONLayout::Compact).value(),
            ToJSON(read.value, JSONLayout::Compact).value());
  // An integer key cannot go into a string-keyed map, so the default result is an AnyMap; with
  // stringKeys the key becomes the text `1`.
  const std::string intKey("\xa1\x01\xf5", 3);
  EXPECT_TRUE(ReadCBOR(intKey).value.isAnyMap());
  const CBORReadResult keyed = ReadCBOR(intKey, {.stringKeys = true});
  ASSERT_TRUE(keyed.value.isMap());
  EXPECT_TRUE(keyed.value.asMap().find("1"));
  // The first input ends inside its key, which announces one byte of text that never comes; the
  // second has a byte left over after a complete value. Either way the value must be null and the
  // picture just the message.
  for (const std::string& bad : {std::string("\xa1\x61", 2), std::string("\x01\x01", 2)}) {
    const CBORReadResult failed = ReadCBOR(bad);
    EXPECT_TRUE(failed.error);
    EXPECT_TRUE(failed.value.isNull());
    EXPECT_EQ(failed.error.picture, failed.error.message);
  }
}

TEST(PublicAPI, ErrorsShareOneShape) {
  const JSONReadResult json = ReadJSON("{\"a\": 1,\n \"b\" 2}");
  ASSERT_TRUE(json.error);
  // The first line is 8 bytes and a line break, so the second starts at offset 9; the `2` found
  // where a colon belongs is at 14, which is column 14 - 9 + 1 = 6.
  EXPECT_EQ(json.error.offset, 14u);
  EXPECT_EQ(json.error.length, 1u);
  EXPECT_EQ(json.error.line, 2u);
  EXPECT_EQ(json.error.column, 6u);
  EXPECT_TRUE(json.error.picture.starts_with(json.error.message + " at line 2 col 6\n"))
      << json.error.picture;

  // The `x` after the complete `{a: 1}` causes the error, and the InputError must report the
  // notation error's own message, position and picture.
  const InputResult input = ParsePipedText(std::string_view("{a: 1} x"), ParseOptions{});
  ASSERT_TRUE(input.error);
  const Error& notation = input.error.notation();
  EXPECT_EQ(input.error.message(), notation.Message());
  EXPECT_EQ(input.error.offset(), notation.Offset());
  EXPECT_EQ(input.error.length(), notation.Length());
  EXPECT_EQ(input.error.picture(), notation.Pretty());
  // Built from an error without a position, it falls back to the message for its picture and to 0
  // for its offset.
  const InputError plain(ErrInvalidFile);
  EXPECT_EQ(plain.picture(), plain.message());
  EXPECT_EQ(plain.offset(), 0u);
}

}  // namespace
}  // namespace tavlo
