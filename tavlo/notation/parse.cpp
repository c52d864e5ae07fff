// Reading notation text into operations: scalar and quoted values, objects, lists, property
// names with their paths, swaps and file includes. Nested structure is flattened into one
// operation per leaf; the applier rebuilds it from the paths.
#include <string>
#include <string_view>

#include "tavlo/input.hpp"
#include "tavlo/notation/internal/coerce.hpp"
#include "tavlo/notation/internal/include.hpp"
#include "tavlo/notation/internal/parser.hpp"
#include "tavlo/notation/internal/path_syntax.hpp"
#include "tavlo/notation/internal/value_reader.hpp"
#include "value/internal/nesting_level.hpp"

namespace tavlo::detail {

namespace {

// Characters that would be read back as path syntax when written into a path bare.
bool needsPathEscape(char c) noexcept { return c == '"' || c == '\\' || IsPathSyntax(c); }

// When the last escape put exactly one such character into `buf_` (from `\\`, `\"` outside
// quotes or a `\u` escape), precede it with a backslash so the key keeps it literally.
void escapeLiteralTail(std::string& buf_, std::size_t mark) {
  if (buf_.size() == mark + 1 && needsPathEscape(buf_.back())) buf_.insert(mark, 1, '\\');
}

// Whether a quoted name, written in path syntax in `escaped`, keeps its quotes in the path.
// The test looks at the name itself, not at its escaped form (`.5` is written `\.5`).
// Unquoted, the applier would coerce it (`.5`, `1`, `true`), and a query (a swap reads its
// sides as queries) would trim its white space, take `*` for every key or read `,`, `|` and
// `}` as syntax.
bool keepsQuotes(std::string_view escaped) {
  if (escaped.empty()) return true;
  std::string name;
  name.reserve(escaped.size());
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\\' && i + 1 < escaped.size()) ++i;
    name.push_back(escaped[i]);
  }
  return canCoerce(name) || name == "*" || TrimSpace(name).size() != name.size() ||
         name.find_first_of(",|}") != std::string::npos;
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

}  // namespace

Parser::Parser(Document& doc)
    : doc_(doc), options_(doc.options()), scan_(doc.options().DebugLogger) {}

void Parser::record(OpKind kind, std::string_view path, Value value) {
  doc_.addOperation(kind, path, std::move(value));
}

bool Parser::findsProperty(std::string_view input) {
  scan_.reset(input);
  for (;;) {
    auto prop = parseProp("", false);
    if (prop.error) return false;
    const std::int32_t r = scan_.next();
    if (r == ':' || r == '^') return true;
  }
}

Error Parser::run(std::string_view input) {
  scan_.reset(input);
  wrappedInBraces_ = false;
  if (options_.EnableObjectDetection) {
    if (findsProperty(input)) {
      wrapped_.clear();
      wrapped_.reserve(input.size() + 2);
      wrapped_.push_back('{');
      wrapped_.append(input);
      wrapped_.push_back('}');
      wrappedInBraces_ = true;
      scan_.trace("Detected object, wrapping in { and }");
    }
    scan_.reset(wrappedInBraces_ ? std::string_view(wrapped_) : input, wrappedInBraces_);
  }
  Error err = parseText();
  // Errors in the wrapped text (not those of included files) say so, so that a picture can
  // show the text as it was given.
  if (err && wrappedInBraces_ && err.Source() == wrapped_) return MarkWrappedInBraces(err);
  return err;
}

Error Parser::parseText() {
  if (Error err = parseValue("", false)) return err;
  scan_.skipWhitespace();
  if (!scan_.skipComments(scan_.next())) scan_.back();
  if (scan_.atEnd()) return {};
  return scan_.error(1, "Expected EOF but found additional input: %s",
                     Scanner::runeStr(scan_.peek()));
}

Error Parser::parseValue(std::string_view path, bool terminateComma) {
  // What the parser does with a value: it records an operation at `path`.
  struct Sink {
    static constexpr bool validUTF8() { return false; }
    Parser& parser;
    std::string_view path;
    bool forceFloat() const { return parser.options_.ForceFloat64Numbers; }
    Error subObject() { return parser.parseSubObject(path); }
    Error list() { return parser.parseList(path); }
    Error quoted() {
      parser.buf_.clear();
      if (Error err = parser.scan_.parseQuoted(parser.buf_, false)) return err;
      parser.scan_.trace("Parse value: %v", std::string_view(parser.buf_));
      parser.record(OpSet, path, Value(std::string_view(parser.buf_)));
      return {};
    }
    Error text(std::string_view text) { return parser.storeValue(path, text); }
  };
  Sink sink{*this, path};
  return ReadValue(scan_, buf_, terminateComma, sink);
}

Error Parser::storeValue(std::string_view path, std::string_view text) {
  if (!text.empty()) {
    if (options_.EnableFileInput && text[0] == '@' && text.size() >= 2)
      return includeFile(path, text);
    if (text[0] == '%') {
      Base64Result decoded = DecodeBase64(text.substr(1));
      if (!decoded) return scan_.error(text.size(), "Unable to Base64 decode: %v", decoded.error());
      Value bytes = Value::FromBytes(*decoded);
      scan_.trace("Parse value: %v", bytes);
      record(OpSet, path, std::move(bytes));
      return {};
    }
    if (text == "undefined") {
      scan_.trace("Unsetting value");
      record(OpDelete, path, Value());
      return {};
    }
    if (canCoerce(text)) {
      Coerced c = coerceValue(text, options_.ForceFloat64Numbers, options_.WideNumbersAsFloats);
      if (c.ok) {
        scan_.trace("Parse value: %v", c.value);
        record(OpSet, path, std::move(c.value));
        return {};
      }
      if (c.outOfRange) {
        // Marked where the number stands in the source, when `text` is a view of it.
        const std::string_view source = scan_.text();
        if (text.data() >= source.data() &&
            text.data() + text.size() <= source.data() + source.size())
          return scan_.errorAt(std::size_t(text.data() - source.data()), text.size(),
                               "Number out of range: %s", text);
        return scan_.error(text.size(), "Number out of range: %s", text);
      }
    }
  }
  // The text goes in as an argument, never as part of the format, so a `%` in a value is
  // printed as itself by a logger that formats.
  scan_.trace("Parse value: %s", text);
  record(OpSet, path, Value(text));
  return {};
}

Error Parser::parseSubObject(std::string_view path) {
  const NestingLevel level(depth_);
  if (level.tooDeep()) {
    scan_.back();
    return scan_.nestingError("notation");
  }
  scan_.trace("Parsing sub-object");
  const std::size_t bodyStart = scan_.position();
  if (Error err = parseObject(path)) return err;
  scan_.trace("Sub-object done");
  if (!scan_.expect('}'))
    return scan_.error(scan_.position() - bodyStart, "Expected '}' but found %s", "EOF");
  scan_.skipWhitespace();
  if (scan_.atLineComment()) scan_.skipComments(scan_.next());
  return {};
}

Error Parser::parseObject(std::string_view path) {
  scan_.skipWhitespace();
  if (scan_.peek() == '}') record(OpSet, path, Value::NewMap());
  std::string own;  // the object's path once `[]` has been turned into `[-1]`
  std::string_view objectPath = path;
  bool appendsLeft = hasAppend(path);
  std::string prop;
  for (;;) {
    scan_.skipWhitespace();
    const std::int32_t p = scan_.peek();
    if (p == ',') {
      scan_.next();
      continue;
    }
    // A comment line between properties, or after the last one.
    if (scan_.atLineComment()) {
      scan_.skipComments(scan_.next());
      continue;
    }
    if (p == '}' || p == kEOF) return {};
    if (Error err = parseProp(objectPath, false, prop)) return err;
    const std::int32_t r = scan_.next();
    switch (r) {
      case ']':
        scan_.back();
        return scan_.error(1, "Expected property or '}' while parsing object but got ']'");
      case '{':
        scan_.back();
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
        return scan_.error(1, "Expected colon but got %v", Scanner::runeStr(r));
    }
  }
}

Parser::PropResult Parser::parseProp(std::string_view path, bool commaStop) {
  PropResult result;
  result.error = parseProp(path, commaStop, result.path);
  return result;
}

// After a backslash in an unquoted name. Reserved characters keep their backslash; a quote
// or backslash that an escape stands for gets one too, so applying reads it literally.
bool Parser::parseNameEscape() {
  const std::size_t mark = buf_.size();
  if (!scan_.parseEscape(buf_, false, true)) return false;
  escapeLiteralTail(buf_, mark);
  return true;
}

// After the opening quote of a property name: the content in path syntax. Every character
// the path reader would take as syntax (reserved characters, quotes, backslashes) is
// written with a backslash.
Error Parser::parseQuotedKey() {
  scan_.trace("Parsing quoted string");
  const std::size_t start = scan_.position();
  for (;;) {
    const std::int32_t r = scan_.next();
    if (r == '\\') {
      const std::size_t mark = buf_.size();
      if (scan_.parseEscape(buf_, true, true)) {
        escapeLiteralTail(buf_, mark);
      } else {
        buf_.append("\\\\");
      }
      continue;
    }
    if (r == kEOF)
      return scan_.errorAt(start, scan_.position() - start, "Expected quote but found EOF");
    if (r == '"') return {};
    if (r < 0x80) {
      if (needsPathEscape(char(r))) buf_.push_back('\\');
      buf_.push_back(char(r));
    } else {
      AppendRune(buf_, r);
    }
  }
}

Error Parser::parseProp(std::string_view path, bool commaStop, std::string& out) {
  const std::size_t start = scan_.position();
  scan_.skipWhitespace();
  buf_.clear();
  for (;;) {
    const std::int32_t r = scan_.next();
    if (r == '[') {
      buf_.push_back('[');
      if (Error err = parseIndex()) return err;
      continue;
    }
    if (r == kEOF || r == ':' || r == '{' || r == '}' || r == '^' || r == ']' ||
        (r == ',' && commaStop))
      break;
    if (r == '"') {
      const std::size_t content = buf_.size();
      if (Error err = parseQuotedKey()) return err;
      if (keepsQuotes(std::string_view(buf_).substr(content))) {
        buf_.insert(content, 1, '"');
        buf_.push_back('"');
      }
      joinPath(out, path, buf_);
      // White space may stand between a quoted name and what follows it (`"a" : 1`).
      scan_.skipWhitespace();
      return {};
    }
    if (r == '\\' && parseNameEscape()) continue;
    if (scan_.skipComments(r)) continue;
    if (r < 0x80)
      buf_.push_back(char(r));
    else
      AppendRune(buf_, r);
  }
  scan_.back();
  joinPath(out, path, TrimSpace(buf_));
  scan_.trace("Setting key %s", std::string_view(out));
  if (out.empty())
    return scan_.error(scan_.position() - start, "expected at least one property name");
  return {};
}

Error Parser::parseIndex() {
  for (;;) {
    const std::int32_t r = scan_.next();
    if (r == '-' || r == '^' || (r >= '0' && r <= '9')) {
      buf_.push_back(char(r));
      continue;
    }
    scan_.back();
    break;
  }
  if (scan_.expect(']')) {
    buf_.push_back(']');
    return {};
  }
  const std::int32_t r = scan_.next();
  return scan_.error(1, "Expected ']' but found %s", Scanner::runeStr(r));
}

Error Parser::parseList(std::string_view path) {
  const NestingLevel level(depth_);
  if (level.tooDeep()) {
    scan_.back();
    return scan_.nestingError("notation");
  }
  scan_.trace("Parsing sub-array");
  scan_.skipWhitespace();
  if (scan_.peek() == ']') {
    scan_.trace("Parse value: []");
    record(OpSet, path, Value::NewList());
    scan_.next();
    return {};
  }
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
    if (Error err = parseValue(item, true)) return err;
    scan_.skipWhitespace();
    const std::int32_t p = scan_.peek();
    if (p == ']') {
      scan_.next();
      scan_.trace("Sub-array done");
      return {};
    }
    if (p != ',') return scan_.error(1, "Expected ',' or ']' but found '%s'", Scanner::runeStr(p));
    scan_.next();
  }
}

Error Parser::includeFile(std::string_view path, std::string_view text) {
  const std::string name(text.substr(1));
  scan_.trace("Found file %s", std::string_view(name));
  FileResult file = ReadWholeFile(name);
  if (!file) return scan_.error(text.size(), "Unable to read file: %v", file.error());
  const std::string_view content = *file;
  if (name.ends_with(".json")) {
    DecodeResult decoded = DecodeJSON(content);
    if (!decoded) return scan_.error(text.size(), "Unable to unmarshal JSON: %v", decoded.error());
    scan_.trace("Parse value: %v", *decoded);
    record(OpSet, path, std::move(*decoded));
    return {};
  }
  if (name.ends_with(".cbor")) {
    DecodeResult decoded = DecodeCBOR(content);
    if (!decoded) return scan_.error(text.size(), "Unable to unmarshal CBOR: %v", decoded.error());
    if (options_.ForceStringKeys) *decoded = ConvertMapString(std::move(*decoded));
    scan_.trace("Parse value: %v", *decoded);
    record(OpSet, path, std::move(*decoded));
    return {};
  }
  if (!IsValidUTF8(content)) {
    Value bytes = Value::FromBytes(content);
    scan_.trace("Parse value: %v", bytes);
    record(OpSet, path, std::move(bytes));
    return {};
  }
  scan_.trace("Parse value: %s", content);
  record(OpSet, path, Value(content));
  return {};
}

}  // namespace tavlo::detail
