// Rendering a Value back into notation text: one line for command lines (MarshalCLI) or
// indented (MarshalPretty). Text that the parser would read as something else (a number, a
// boolean, null, a deletion, a file include, Base64 bytes, a comment or structure) is quoted,
// so the output parses back into the same data.
//
//   tavlo::MarshalCLI(value)     // size: 2, tags: [a, x]
//   tavlo::MarshalPretty(value)  // {\n  size: 2\n  tags: [\n    a\n    x\n  ]\n}
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "tavlo/key_order.hpp"
#include "value/value.hpp"

namespace tavlo {

struct MarshalOptions {
  // Indentation unit. Empty: one-line output. Otherwise one item per line, indented by
  // Indent once per nesting level.
  std::string Indent;
  // Written after each `:`, and after each `,` between items in one-line output.
  std::string Spacer;
  // Strings longer than 50 bytes or holding a line feed print as the placeholder `@file`.
  bool UseFile = false;
  // Map entries by key (the stable form of the program's output); false: in the order the
  // map holds them.
  bool SortKeys = true;

  // Indent repeated `level` times.
  std::string GetIndent(std::size_t level) const;
  // What goes between the items of a container whose items sit at `level`: a line feed and
  // the indentation, or `,` and Spacer in one-line output.
  std::string GetSeparator(std::size_t level) const;
  // The same two, appended to `out`: the forms the renderer writes with.
  void AppendIndent(std::string& out, std::size_t level) const;
  void AppendSeparator(std::string& out, std::size_t level) const;
};

// Renders `input` at nesting level 0. Never fails: every kind prints something. Without
// options the output is one line with no spaces.
std::string Marshal(const Value& input, const MarshalOptions& options = {});
// One line, `key: value, ...`, without the outer braces of a map; long strings as `@file`.
std::string MarshalCLI(const Value& input);
// The same with map entries in `order`.
std::string MarshalCLI(const Value& input, KeyOrder order);
// Indented by two spaces, one item per line.
std::string MarshalPretty(const Value& input);

// The encoder that quoteString uses: the JSON string literal of `s`, or a failure message.
// Replace it only while no rendering is under way.
using StringEncoder = std::expected<std::string, std::string> (*)(std::string_view s);
extern StringEncoder marshalString;
// The default encoder: an HTML-safe JSON string literal.
std::expected<std::string, std::string> EncodeJSONString(std::string_view s);

// ---- Building blocks of the renderer ----

// Appends `value` rendered at `level`; `fromKey` when it is printed as the value of a key.
void renderValue(std::string& out, const MarshalOptions& options, std::size_t level, bool fromKey,
                 const Value& value);
std::string renderStringKey(std::string_view s);
// A key as the renderer writes it: a String key as renderStringKey; a key of another kind
// unquoted, so that it reads back as its kind, with a backslash before path syntax.
std::string renderMapKey(const Value& key);
bool shouldQuoteKey(std::string_view s);
bool shouldQuoteStringValue(std::string_view s);
// `s` as a double-quoted literal through marshalString, or the fallback escaping when the
// encoder fails.
std::string quoteString(std::string_view s);
// True when `s` contains any of the ASCII characters in `chars`.
bool containsAnyRune(std::string_view s, std::string_view chars) noexcept;

}  // namespace tavlo
