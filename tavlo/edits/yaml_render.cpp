/*
 * Writes values as YAML text appended to a string, in block or flow form. Block rendering recurses
 * through nested collections and passes each leaf to the scalar writer, which tries a literal
 * block for strings and otherwise falls back to the inline form. The caller has already brought
 * the output to the starting column, and no final line break is written, so the text can be set
 * into the middle of a line.
 */
#include "tavlo/edits/internal/yaml_render.hpp"

#include "tavlo/formats/internal/valid_text.hpp"
#include "tavlo/formats/internal/yaml_scalar.hpp"
#include "tavlo/notation/internal/coerce.hpp"
#include "value/time.hpp"
#include "value/utf8.hpp"

namespace tavlo::detail {

namespace {

// Whether `s` can stand between single quotes as it is: nothing a reader would need an
// escape for, and no line break (a quoted scalar over lines is folded).
bool singleQuotable(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t width = 1;
    // DecodeRune sets `width`, so the loop steps by whole characters, not bytes.
    const std::int32_t r = DecodeRune(s, i, width);
    if (YAMLNeedsEscape(r)) return false;
    i += width;
  }
  return true;
}

// Whether the lines of `s` can stand in a literal block scalar as they are: valid UTF-8 and
// nothing but tabs that a reader would need an escape for.
bool literalLines(std::string_view s) {
  if (!IsValidUTF8(s)) return false;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t width = 1;
    const std::int32_t r = DecodeRune(s, i, width);
    if (r != '\n' && r != '\t' && YAMLNeedsEscape(r)) return false;
    i += width;
  }
  return true;
}

bool hasFlowIndicator(std::string_view s) {
  return s.find_first_of(",[]{}") != std::string_view::npos;
}

void renderText(std::string_view raw, YAMLStyle style, bool flow, std::string& out) {
  // `s` may point into `storage`, which therefore has to live as long as it does.
  std::string storage;
  const std::string_view s = ValidText(raw, storage);
  // The wanted style is only a preference: text that it cannot carry falls through to double
  // quotes. In flow context `a, b` may not stay plain, since its comma would end the item.
  if (style == YAMLStyle::Plain && YAMLPlainIsSafe(s) && !(flow && hasFlowIndicator(s))) {
    out += s;
  } else if (style == YAMLStyle::SingleQuoted && singleQuotable(s)) {
    out.push_back('\'');
    for (char c : s) {
      // A quote inside single quotes is written twice: `it's` becomes `'it''s'`.
      if (c == '\'') out.push_back('\'');
      out.push_back(c);
    }
    out.push_back('\'');
  } else {
    AppendYAMLDoubleQuoted(out, s);
  }
}

void indent(std::string& out, std::size_t n) { out.append(n, ' '); }

}  // namespace

// Empty collections are not block values, because only the inline `[]` and `{}` can show them.
bool IsYAMLBlock(const Value& v) {
  return (v.isList() && !v.asList().empty()) || (v.isMap() && !v.asMap().empty()) ||
         (v.isAnyMap() && !v.asAnyMap().empty());
}

void RenderYAMLKey(std::string_view key, const YAMLQuoting& quoting, bool flow, std::string& out) {
  renderText(key, quoting.keys, flow, out);
}

void RenderYAMLInline(const Value& v, const YAMLLayout& layout, const YAMLQuoting& quoting,
                      bool flow, std::string& out) {
  switch (v.kind()) {
    case Kind::Null:
    case Kind::Function:
      out += "null";
      return;
    case Kind::Bool:
      out += v.asBool() ? "true" : "false";
      return;
    case Kind::Int:
      out += std::to_string(v.asInt());
      return;
    case Kind::Uint:
      out += std::to_string(v.asUint());
      return;
    case Kind::Float:
      AppendYAMLFloat(out, v.asFloat());
      return;
    case Kind::String:
      renderText(v.asString(), quoting.strings, flow, out);
      return;
    case Kind::Bytes:
      out += "!!binary \"";
      AppendBase64(out, v.asString());
      out.push_back('"');
      return;
    case Kind::Time:
      AppendRFC3339(out, v.asTime());
      return;
    case Kind::List: {
      out.push_back('[');
      bool first = true;
      for (const Value& item : v.asList()) {
        if (!first) out += ", ";
        first = false;
        // Whatever `flow` was outside, the items now stand between brackets, so commas and
        // brackets in their text need quoting.
        RenderYAMLInline(item, layout, quoting, true, out);
      }
      out.push_back(']');
      return;
    }
    case Kind::Map: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, value] : v.asMap().entries()) {
        if (!first) out += ", ";
        first = false;
        RenderYAMLKey(key, quoting, true, out);
        out += ": ";
        RenderYAMLInline(value, layout, quoting, true, out);
      }
      out.push_back('}');
      return;
    }
    case Kind::AnyMap: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, value] : v.asAnyMap().entries()) {
        if (!first) out += ", ";
        first = false;
        RenderYAMLInline(key, layout, quoting, true, out);
        out += ": ";
        RenderYAMLInline(value, layout, quoting, true, out);
      }
      out.push_back('}');
      return;
    }
  }
}

void RenderYAMLBlock(const Value& v, std::size_t column, const YAMLLayout& layout,
                     const YAMLQuoting& quoting, std::string& out) {
  // Writes one `key: value` entry. The first one continues the line the caller began; later ones
  // start their own at `column`.
  const auto entry = [&](const auto& writeKey, const Value& value, bool first) {
    if (!first) {
      out += layout.lineEnd;
      indent(out, column);
    }
    writeKey();
    out.push_back(':');
    if (!IsYAMLBlock(value)) {
      out.push_back(' ');
      RenderYAMLScalar(value, column + layout.unit, layout, quoting, out);
      return;
    }
    // With a unit of 2, a mapping under a key at column 0 starts at column 2, while a list may put
    // its `-` right under the key, at column 0.
    const std::size_t inner =
        value.isList() && layout.indentlessLists ? column : column + layout.unit;
    out += layout.lineEnd;
    indent(out, inner);
    RenderYAMLBlock(value, inner, layout, quoting, out);
  };
  if (v.isList()) {
    bool first = true;
    for (const Value& item : v.asList()) {
      if (!first) {
        out += layout.lineEnd;
        indent(out, column);
      }
      first = false;
      out += "- ";
      if (IsYAMLBlock(item))
        RenderYAMLBlock(item, column + 2, layout, quoting, out);
      else
        RenderYAMLScalar(item, column + 2, layout, quoting, out);
    }
  } else if (v.isMap()) {
    bool first = true;
    for (const auto& [key, value] : v.asMap().entries()) {
      entry([&] { RenderYAMLKey(key, quoting, false, out); }, value, first);
      first = false;
    }
  } else if (v.isAnyMap()) {
    bool first = true;
    for (const auto& [key, value] : v.asAnyMap().entries()) {
      entry([&] { RenderYAMLInline(key, layout, quoting, false, out); }, value, first);
      first = false;
    }
  } else {
    RenderYAMLInline(v, layout, quoting, false, out);
  }
}

void RenderYAMLScalar(const Value& v, std::size_t column, const YAMLLayout& layout,
                      const YAMLQuoting& quoting, std::string& out) {
  // A refused literal has written nothing to `out`, so the inline form can follow directly.
  if (layout.literals && v.isString() && RenderYAMLLiteral(v.asString(), column, layout, out))
    return;
  RenderYAMLInline(v, layout, quoting, false, out);
}

// Tries to write `s` as a literal block with its lines at `column`. Every check comes before the
// first write, so false leaves `out` as it was.
bool RenderYAMLLiteral(std::string_view s, std::size_t column, const YAMLLayout& layout,
                       std::string& out) {
  std::size_t trailing = 0;
  while (trailing < s.size() && s[s.size() - 1 - trailing] == '\n') ++trailing;
  // More than one final line break would take in the blank lines that follow in the text.
  if (trailing > 1 || trailing == s.size() || s.find('\n') == std::string_view::npos) return false;
  // Leading white space on the first line would be taken for part of the block's indentation. An
  // empty `s` has already been turned away, so front() has a character to read.
  if (s.front() == ' ' || s.front() == '\t' || !literalLines(s)) return false;
  const std::string_view body = s.substr(0, s.size() - trailing);
  // A line of white space only would be read as a shorter, empty one.
  std::size_t from = 0;
  // The bound is inclusive so that the last line, which has no break after it, is looked at too;
  // `from` then becomes size + 1 and ends the loop.
  while (from <= body.size()) {
    std::size_t to = body.find('\n', from);
    if (to == std::string_view::npos) to = body.size();
    const std::string_view line = body.substr(from, to - from);
    if (!line.empty() && line.find_first_not_of(" \t") == std::string_view::npos) return false;
    from = to + 1;
  }
  // `|` gives back one final line break and `|-` none, so `a\nb\n` takes the first and `a\nb` the
  // second.
  out += trailing == 1 ? "|" : "|-";
  from = 0;
  while (from <= body.size()) {
    std::size_t to = body.find('\n', from);
    if (to == std::string_view::npos) to = body.size();
    out += layout.lineEnd;
    // An empty line gets no indentation, which leaves no trailing spaces and still reads back as
    // empty.
    if (to > from) {
      indent(out, column);
      out += body.substr(from, to - from);
    }
    from = to + 1;
  }
  return true;
}

}  // namespace tavlo::detail
