// The YAML writer, the one place of YAML's block layout: `- ` items, `name: value` entries,
// block values on the lines below their name, two spaces per level, empty containers as
// `[]` and `{}`, the explicit `? ` form of long keys, and the `-S` order. The scalars' text
// (quoting, floats) is yaml_scalar.hpp's. The events are json_event_writer.hpp's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "tavlo/formats/internal/json_tokens.hpp"
#include "tavlo/formats/internal/valid_text.hpp"
#include "tavlo/formats/internal/yaml_scalar.hpp"
#include "value/print.hpp"
#include "value/value.hpp"

namespace tavlo::detail {

template <class Out>
class YAMLEventWriter {
 public:
  static constexpr bool kCounts = false;

  // The writer holds its Out, made from `outArgs`.
  template <class... OutArgs>
  explicit YAMLEventWriter(OutArgs&&... outArgs) : out_(std::forward<OutArgs>(outArgs)...) {}
  Out& out() noexcept { return out_; }

  // Sorted (-S) members go in byte-wise order of their names; keys of any kind in that of
  // their printed text.
  static bool NameBefore(std::string_view a, std::string_view b) noexcept { return a < b; }
  static std::string_view SortName(std::string_view name, std::string&) noexcept { return name; }
  static void AnyKeyText(const Value& key, bool sorted, std::string& text) {
    if (sorted) text = ToString(key);
  }

  // A container at `depth` has its lines at column 2 * depth. A non-empty one starts on the
  // line of its `- ` (or at the start of the document), or on the line below its name.
  void startDocument() { after_ = After::Nothing; }
  void beginList(std::size_t depth, std::size_t size) { begin(depth, size, "[]"); }
  void beginMap(std::size_t depth, std::size_t size) { begin(depth, size, "{}"); }
  [[gnu::always_inline]] void item(std::size_t depth, bool first) {
    lineStart(depth, first);
    out_.put("- ");
    after_ = After::Dash;
  }
  // A name of any bytes (those not valid UTF-8 are written as U+FFFD).
  void name(std::size_t depth, bool first, std::string_view text) {
    validName(depth, first, ValidText(text, repaired_));
  }
  void validName(std::size_t depth, bool first, std::string_view text) {
    if (!YAMLPlainIsSafe(text))
      return key(depth, first, [&](std::string& s) { AppendYAMLText(s, text); });
    lineStart(depth, first);
    keyEnd(depth, text);
  }
  void anyName(std::size_t depth, bool first, const Value& k, std::string_view) {
    key(depth, first, [&](std::string& s) { AppendYAMLScalar(s, k, repaired_); });
  }
  void jsonName(std::size_t depth, bool first, const JSONStringToken& t) {
    validName(depth, first, t.text(decoded_));
  }
  void end(std::size_t, bool, bool) {}
  // As null; an empty container is still itself.
  void beyondLimit(std::size_t depth, const Value& v) {
    const bool empty = v.isList()  ? v.asList().empty()
                       : v.isMap() ? v.asMap().empty()
                                   : v.asAnyMap().empty();
    begin(depth, empty ? 0 : 1, v.isList() ? "[]" : "{}");
    if (!empty) out_.put("null");
  }
  void flush() { out_.flush(); }

  void scalar(const Value& v) {
    valueStart();
    out_.encode([&](std::string& s) { AppendYAMLScalar(s, v, repaired_); });
  }
  void jsonString(const JSONStringToken& t) {
    valueStart();
    validText(t.text(decoded_));
  }
  [[gnu::always_inline]] void jsonNumber(const JSONNumberToken& t) {
    valueStart();
    // Integers and decimals the JSON float writer writes as they stand (with a `.`, so
    // YAML's float text is the same) are copied.
    if (t.plain()) {
      out_.put(t.text == "-0" ? std::string_view("0") : t.text);
      return;
    }
    const double f = t.read().f;
    out_.encode([&](std::string& s) { AppendYAMLFloat(s, f); });
  }
  [[gnu::always_inline]] void jsonWord(const char* p, std::size_t n) {
    valueStart();
    out_.copy(p, p + n);
  }

 private:
  // Text that needs no quotes goes out as it stands, without a copy on the way.
  void validText(std::string_view text) {
    if (YAMLPlainIsSafe(text))
      out_.put(text);
    else
      out_.encode([&](std::string& s) { AppendYAMLText(s, text); });
  }

  // What the next value follows.
  enum class After { Nothing, Dash, Name };

  [[gnu::always_inline]] void begin(std::size_t depth, std::size_t size, std::string_view empty) {
    if (size == 0) {
      valueStart();
      out_.put(empty);
      return;
    }
    if (after_ == After::Name) {
      out_.put('\n');
      out_.spaces(2 * depth);
    }
    after_ = After::Nothing;
  }
  [[gnu::always_inline]] void valueStart() {
    if (after_ == After::Name) out_.put(' ');
    after_ = After::Nothing;
  }
  [[gnu::always_inline]] void lineStart(std::size_t depth, bool first) {
    if (first) return;
    out_.put('\n');
    out_.spaces(2 * depth);
  }
  // `name:`, or `? name` and `:` on a line of its own for a name longer than readers take.
  template <class Append>
  void key(std::size_t depth, bool first, Append&& append) {
    lineStart(depth, first);
    keyText_.clear();
    append(keyText_);
    keyEnd(depth, keyText_);
  }
  void keyEnd(std::size_t depth, std::string_view text) {
    if (text.size() > kLongestImplicitYAMLKey) {
      out_.put("? ");
      out_.put(text);
      out_.put('\n');
      out_.spaces(2 * depth);
    } else {
      out_.put(text);
    }
    out_.put(':');
    after_ = After::Name;
  }

  Out out_;
  After after_ = After::Nothing;
  std::string keyText_;
  std::string decoded_;
  std::string repaired_;
};

}  // namespace tavlo::detail
