// Reading notation text into operations: scalar and quoted values, objects, lists, property
// names with their paths, swaps and file includes. Nested structure is flattened into one
// operation per leaf; the applier rebuilds it from the paths.
#include <array>
#include <string>
#include <string_view>

#include "tavlo/document.hpp"
#include "tavlo/input.hpp"
#include "tavlo/internal/coerce.hpp"
#include "tavlo/internal/include.hpp"
#include "value/limits.hpp"

namespace tavlo {

namespace {

// Bytes at which an unquoted value needs a closer look; every other byte is plain text.
constexpr std::array<bool, 256> kValueStops = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("\\/\n}],")) t[c] = true;
  return t;
}();

// Characters that would be read back as path syntax when written into a path bare.
bool needsPathEscape(char c) noexcept {
  switch (c) {
    case '"':
    case '\\':
    case '.':
    case ':':
    case '[':
    case ']':
    case '^':
    case '{':
      return true;
    default:
      return false;
  }
}

// When the last escape put exactly one such character into `buf` (from `\\`, `\"` outside
// quotes or a `\u` escape), precede it with a backslash so the key keeps it literally.
void escapeLiteralTail(std::string& buf, std::size_t mark) {
  if (buf.size() == mark + 1 && needsPathEscape(buf.back())) buf.insert(mark, 1, '\\');
}

// `path.key`, or `key` at the top.
void joinPath(std::string& out, std::string_view path, std::string_view key) {
  out.clear();
  if (!path.empty()) {
    out.reserve(path.size() + 1 + key.size());
    out.append(path);
    out.push_back('.');
  }
  out.append(key);
}

// Every `[]` (append) becomes `[-1]` (the item just appended).
std::string lastItemPath(std::string_view path) {
  std::string out;
  out.reserve(path.size() + 8);
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '[' && i + 1 < path.size() && path[i + 1] == ']') {
      out.append("[-1]");
      ++i;
    } else {
      out.push_back(path[i]);
    }
  }
  return out;
}

bool hasAppend(std::string_view path) noexcept { return path.find("[]") != std::string_view::npos; }

// Code points of `text` into `out`, invalid bytes as U+FFFD, the way next() reads them.
void appendDecoded(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(char(c));
      ++i;
      continue;
    }
    std::size_t w;
    AppendRune(out, DecodeRune(text, i, w));
    i += w;
  }
}

}  // namespace

Error Document::nestingError() const {
  return error(1, "Maximum nesting depth of %d exceeded", std::int64_t(kMaxNestingDepth));
}

Error Document::parseValue(std::string_view path, bool terminateComma) {
  skipWhitespace();
  buf.clear();
  std::size_t start = pos;
  bool first = true;
  // While no escape has been seen the value is a slice of the expression and buf stays
  // unused; the first escape copies the text so far into buf.
  bool canSlice = true;
  for (;;) {
    if (canSlice && !first) {
      while (pos < expression.size() && !kValueStops[static_cast<unsigned char>(expression[pos])])
        ++pos;
    }
    const std::size_t at = pos;
    const std::int32_t r = next();
    if (r == '\\') {
      const std::size_t mark = buf.size();
      if (parseEscape(false, false)) {
        if (canSlice) {
          std::string escaped = buf.substr(mark);
          buf.clear();
          appendDecoded(buf, expression.substr(start, at - start));
          buf.append(escaped);
        }
        first = false;
        canSlice = false;
        continue;
      }
    }
    if (first) {
      if (r == '{') return parseSubObject(path);
      if (r == '[') return parseList(path);
      if (r == '"') {
        if (Error err = parseQuoted(false)) return err;
        trace("Parse value: %v", std::string_view(buf));
        record(OpSet, path, Value(std::string_view(buf)));
        return {};
      }
    }
    if (r == '/' && peek() == '/') {
      const std::string_view raw =
          canSlice ? expression.substr(start, at - start) : std::string_view(buf);
      const std::string_view text = TrimSpace(raw);
      if (text.empty()) {
        // A comment before the value: the value starts afresh after it.
        skipComments(r);
        buf.clear();
        start = pos;
        first = true;
        canSlice = true;
        continue;
      }
      if (endsWithWhitespace(raw) || canEndValueBeforeComment(text, options_.ForceFloat64Numbers)) {
        skipComments(r);
        return storeValue(path, text);
      }
    }
    if (r == '\n') {
      skipWhitespace();
      break;
    }
    if (r == '}' || r == ']' || r == kEOF || (r == ',' && terminateComma)) {
      back();
      break;
    }
    if (!canSlice) AppendRune(buf, r);
    first = false;
  }
  // After a line feed the slice also holds it and the white space after it; trimming
  // removes them.
  if (canSlice) return storeValue(path, TrimSpace(expression.substr(start, pos - start)));
  return storeValue(path, TrimSpace(buf));
}

Error Document::storeValue(std::string_view path, std::string_view text) {
  if (!text.empty()) {
    if (options_.EnableFileInput && text[0] == '@' && text.size() >= 2)
      return includeFile(path, text);
    if (text[0] == '%') {
      Base64Result decoded = DecodeBase64(text.substr(1));
      if (!decoded.error.empty())
        return error(text.size(), "Unable to Base64 decode: %v", decoded.error);
      Value bytes = Value::FromBytes(decoded.bytes);
      trace("Parse value: %v", bytes);
      record(OpSet, path, std::move(bytes));
      return {};
    }
    if (text == "undefined") {
      trace("Unsetting value");
      record(OpDelete, path, Value());
      return {};
    }
    if (canCoerce(text)) {
      Coerced c = coerceValue(text, options_.ForceFloat64Numbers);
      if (c.ok) {
        trace("Parse value: %v", c.value);
        record(OpSet, path, std::move(c.value));
        return {};
      }
    }
  }
  // The text goes in as an argument, never as part of the format, so a `%` in a value is
  // printed as itself by a logger that formats.
  trace("Parse value: %s", text);
  record(OpSet, path, Value(text));
  return {};
}

Error Document::parseSubObject(std::string_view path) {
  if (depth >= kMaxNestingDepth) {
    back();
    return nestingError();
  }
  trace("Parsing sub-object");
  const std::size_t bodyStart = pos;
  ++depth;
  Error err = parseObject(path);
  --depth;
  if (err) return err;
  trace("Sub-object done");
  if (!expect('}')) return error(pos - bodyStart, "Expected '}' but found %s", "EOF");
  skipWhitespace();
  if (peek() == '/' && pos + 1 < expression.size() && expression[pos + 1] == '/')
    skipComments(next());
  return {};
}

Error Document::parseObject(std::string_view path) {
  skipWhitespace();
  if (peek() == '}') record(OpSet, path, Value::NewMap());
  std::string own;  // the object's path once `[]` has been turned into `[-1]`
  std::string_view objectPath = path;
  bool appendsLeft = hasAppend(path);
  std::string prop;
  for (;;) {
    skipWhitespace();
    const std::int32_t p = peek();
    if (p == ',') {
      next();
      continue;
    }
    // A comment line between properties, or after the last one.
    if (p == '/' && pos + 1 < expression.size() && expression[pos + 1] == '/') {
      skipComments(next());
      continue;
    }
    if (p == '}' || p == kEOF) return {};
    if (Error err = parseProp(objectPath, false, prop)) return err;
    const std::int32_t r = next();
    switch (r) {
      case ']':
        back();
        return error(1, "Expected property or '}' while parsing object but got ']'");
      case '{':
        back();
        [[fallthrough]];
      case ':':
        if (Error err = parseValue(prop, true)) return err;
        if (appendsLeft) {
          own = lastItemPath(objectPath);
          objectPath = own;
          appendsLeft = false;
        }
        break;
      case '^': {
        std::string right;
        if (Error err = parseProp("", true, right)) return err;
        record(OpSwap, prop, Value(std::string_view(right)));
        break;
      }
      default:
        return error(1, "Expected colon but got %v", runeStr(r));
    }
  }
}

Document::PropResult Document::parseProp(std::string_view path, bool commaStop) {
  PropResult result;
  result.error = parseProp(path, commaStop, result.path);
  return result;
}

// After a backslash in an unquoted name. Reserved characters keep their backslash; a quote
// or backslash that an escape stands for gets one too, so applying reads it literally.
bool Document::parseNameEscape() {
  const std::size_t mark = buf.size();
  if (!parseEscape(false, true)) return false;
  escapeLiteralTail(buf, mark);
  return true;
}

// After the opening quote of a property name: the content in path syntax. Every character
// the path reader would take as syntax (reserved characters, quotes, backslashes) is
// written with a backslash.
Error Document::parseQuotedKey() {
  trace("Parsing quoted string");
  const std::size_t start = pos;
  for (;;) {
    const std::int32_t r = next();
    if (r == '\\') {
      const std::size_t mark = buf.size();
      if (parseEscape(true, true)) {
        escapeLiteralTail(buf, mark);
      } else {
        buf.append("\\\\");
      }
      continue;
    }
    if (r == kEOF) return NewError(expression, start, pos - start, "Expected quote but found EOF");
    if (r == '"') return {};
    if (r < 0x80) {
      if (needsPathEscape(char(r))) buf.push_back('\\');
      buf.push_back(char(r));
    } else {
      AppendRune(buf, r);
    }
  }
}

Error Document::parseProp(std::string_view path, bool commaStop, std::string& out) {
  const std::size_t start = pos;
  skipWhitespace();
  buf.clear();
  for (;;) {
    const std::int32_t r = next();
    if (r == '[') {
      buf.push_back('[');
      if (Error err = parseIndex()) return err;
      continue;
    }
    if (r == kEOF || r == ':' || r == '{' || r == '}' || r == '^' || r == ']' ||
        (r == ',' && commaStop))
      break;
    if (r == '"') {
      const std::size_t content = buf.size();
      if (Error err = parseQuotedKey()) return err;
      if (buf.empty() || canCoerce(buf)) {
        buf.insert(buf.begin(), '"');
        buf.push_back('"');
      } else if (buf.find_first_of(",|}", content) != std::string::npos) {
        // Quoted, these stay inside the key when a swap reads the path as a query.
        buf.insert(content, 1, '"');
        buf.push_back('"');
      }
      joinPath(out, path, buf);
      // White space may stand between a quoted name and what follows it (`"a" : 1`).
      skipWhitespace();
      return {};
    }
    if (r == '\\' && parseNameEscape()) continue;
    if (skipComments(r)) continue;
    if (r < 0x80)
      buf.push_back(char(r));
    else
      AppendRune(buf, r);
  }
  back();
  joinPath(out, path, TrimSpace(buf));
  trace("Setting key %s", std::string_view(out));
  if (out.empty()) return error(pos - start, "expected at least one property name");
  return {};
}

Error Document::parseIndex() {
  for (;;) {
    const std::int32_t r = next();
    if (r == '-' || r == '^' || (r >= '0' && r <= '9')) {
      buf.push_back(char(r));
      continue;
    }
    back();
    break;
  }
  if (expect(']')) {
    buf.push_back(']');
    return {};
  }
  const std::int32_t r = next();
  return error(1, "Expected ']' but found %s", runeStr(r));
}

Error Document::parseList(std::string_view path) {
  if (depth >= kMaxNestingDepth) {
    back();
    return nestingError();
  }
  trace("Parsing sub-array");
  skipWhitespace();
  if (peek() == ']') {
    trace("Parse value: []");
    record(OpSet, path, Value::NewList());
    next();
    return {};
  }
  ++depth;
  std::string own;
  std::string_view listPath = path;
  bool appendsLeft = hasAppend(path);
  std::string item;
  for (std::size_t i = 0;; ++i) {
    if (i > 0 && appendsLeft) {
      own = lastItemPath(listPath);
      listPath = own;
      appendsLeft = false;
    }
    item.assign(listPath);
    item.push_back('[');
    item.append(std::to_string(i));
    item.push_back(']');
    if (Error err = parseValue(item, true)) {
      --depth;
      return err;
    }
    skipWhitespace();
    const std::int32_t p = peek();
    if (p == ']') {
      next();
      --depth;
      trace("Sub-array done");
      return {};
    }
    if (p != ',') {
      --depth;
      return error(1, "Expected ',' or ']' but found '%s'", runeStr(p));
    }
    next();
  }
}

Error Document::includeFile(std::string_view path, std::string_view text) {
  const std::string name(text.substr(1));
  trace("Found file %s", std::string_view(name));
  FileResult file = ReadWholeFile(name);
  if (!file.error.empty()) return error(text.size(), "Unable to read file: %v", file.error);
  const std::string_view content = file.content;
  if (name.ends_with(".json")) {
    DecodeResult decoded = DecodeJSON(content);
    if (!decoded.error.empty())
      return error(text.size(), "Unable to unmarshal JSON: %v", decoded.error);
    trace("Parse value: %v", decoded.value);
    record(OpSet, path, std::move(decoded.value));
    return {};
  }
  if (name.ends_with(".cbor")) {
    DecodeResult decoded = DecodeCBOR(content);
    if (!decoded.error.empty())
      return error(text.size(), "Unable to unmarshal CBOR: %v", decoded.error);
    if (options_.ForceStringKeys) decoded.value = ConvertMapString(std::move(decoded.value));
    trace("Parse value: %v", decoded.value);
    record(OpSet, path, std::move(decoded.value));
    return {};
  }
  if (!IsValidUTF8(content)) {
    Value bytes = Value::FromBytes(content);
    trace("Parse value: %v", bytes);
    record(OpSet, path, std::move(bytes));
    return {};
  }
  trace("Parse value: %s", content);
  record(OpSet, path, Value(content));
  return {};
}

}  // namespace tavlo
