/*
 * Checks the JSON string escaping against a table that gives, for each input, the whole expected
 * literal in both modes, and then that the function appends instead of overwriting. The rows cover
 * short escapes, control characters, HTML characters, line separators and malformed UTF-8.
 */
#include "tavlo/formats/internal/json_string.hpp"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

struct Case {
  std::string_view input;
  std::string_view minimal;
  std::string_view html;
};

TEST(AppendJSONString, EscapesWhatEachModeRequires) {
  using namespace std::string_view_literals;
  // The input with an embedded NUL needs its `sv` suffix, since a view made from a bare literal
  // would stop at the NUL. 0x7f is expected to come out raw in both modes.
  const Case cases[] = {
      {"", R"("")", R"("")"},
      {"plain text", R"("plain text")", R"("plain text")"},
      {"q\"b\\", R"("q\"b\\")", R"("q\"b\\")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
      {"\x01\x1f\x7f"sv, "\"\\u0001\\u001f\x7f\"", "\"\\u0001\\u001f\x7f\""},
      {"\0x"sv, R"("\u0000x")", R"("\u0000x")"},
      {"<a&b>", R"("<a&b>")", R"("\u003ca\u0026b\u003e")"},
      {"\u2028\u2029", "\"\u2028\u2029\"", R"("\u2028\u2029")"},
      {"é€😀", "\"é€😀\"", "\"é€😀\""},
      // Each invalid byte on its own: stray continuation, truncated sequence, overlong form,
      // surrogate, beyond U+10FFFF.
      {"a\x80z", R"("a\ufffdz")", R"("a\ufffdz")"},
      {"\xe2\x82", R"("\ufffd\ufffd")", R"("\ufffd\ufffd")"},
      {"\xc0\xaf", R"("\ufffd\ufffd")", R"("\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")", R"("\ufffd\ufffd\ufffd")"},
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")", R"("\ufffd\ufffd\ufffd\ufffd")"},
  };
  for (const Case& c : cases) {
    // Fresh strings for each case, because the function adds to what its output already holds.
    std::string minimal, html;
    AppendJSONString(minimal, c.input, JSONEscaping::Minimal);
    AppendJSONString(html, c.input, JSONEscaping::HTMLSafe);
    EXPECT_EQ(minimal, c.minimal) << c.input;
    EXPECT_EQ(html, c.html) << c.input;
  }
}

TEST(AppendJSONString, AppendsToWhatIsThere) {
  std::string out = "[";
  AppendJSONString(out, "x", JSONEscaping::Minimal);
  EXPECT_EQ(out, "[\"x\"");
}

}  // namespace
}  // namespace tavlo
