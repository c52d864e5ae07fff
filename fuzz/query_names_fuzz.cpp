// Names and string literals inside path queries, against what they must mean. The input is
// a choice byte, then up to six names of any text separated by NUL bytes; each name's first
// byte chooses how the name is written (escapes for path syntax, \u escapes, short escapes).
// - On a map {name0: 0, name1: 1, ...}, a quoted name alone finds its own value; a field
//   selection of all the quoted names gives exactly that map; and a quoted output key
//   (`{"name1": "name0"}`) stores name0's value under name1. So `,`, `|`, `*`, quotes and
//   white space in a quoted field never split it or turn into syntax.
// - On {items: [name0, name1, ...]}, `items[@ == "name0" or @ == "name1"]` keeps exactly the
//   items equal to those two, also when the filter's plain text is written with escapes
//   (`\u0040` for `@`), which the query resolves before the expression reads it.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/testing/check.hpp"
#include "fuzz/testing/fuzz_input.hpp"
#include "tavlo/get.hpp"
#include "value/print.hpp"
#include "value/utf8.hpp"

using namespace std::string_literals;

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = {
    "\x01\x00a,b\x00\x01a|b"s,
    "\x00\x00*\x00\x02 sp \x00\x01x y"s,
    "\x03\x01.5\x00\x00a.b\x00\x01\\.\x00\x02a[0]"s,
    "\x01\x02\"q\"\x00\x00\\\x00\x06\xc3\xa9\xf0\x9f\x98\x80"s,
    "\x00\x04\n\t\x01\x00\x00\x00{x}\x00\x01^:"s,
    "\x02\x00\x00\x00..\x00\x01@"s,
    ",",
    "|",
    "\"",
    "\\",
    ".",
    ":",
    "[",
    "]",
    "{",
    "}",
    "^",
    "*",
    "@",
    " ",
    "or",
    "é",
    "\x01",
    "\x7f",
    std::string(1, '\0'),
};

namespace {

bool isPathSyntax(char c) {
  return c == '.' || c == ':' || c == '[' || c == ']' || c == '^' || c == '{';
}

void appendU4(std::string& out, std::uint32_t unit) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "\\u%04x", unsigned(unit));
  out += hex;
}

// `name` as a quoted name of a path. `how` bit 0: a backslash before path syntax (always
// when the name holds a backslash, which the quoted name would otherwise read with the
// next character); bit 1: non-ASCII and control characters as \u escapes; bit 2: control
// characters as short escapes where there is one.
std::string quotedName(std::string_view name, std::uint8_t how) {
  const bool escapeSyntax = (how & 1) || name.find('\\') != std::string_view::npos;
  std::string out = "\"";
  for (std::size_t i = 0; i < name.size();) {
    std::size_t width = 1;
    const std::int32_t r = tavlo::DecodeRune(name, i, width);
    const char c = name[i];
    i += width;
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (escapeSyntax && isPathSyntax(c)) {
      out.push_back('\\');
      out.push_back(c);
    } else if ((how & 4) && (c == '\n' || c == '\t' || c == '\r' || c == '\b' || c == '\f')) {
      out.push_back('\\');
      out.push_back(c == '\n' ? 'n' : c == '\t' ? 't' : c == '\r' ? 'r' : c == '\b' ? 'b' : 'f');
    } else if ((how & 2) && (r < 0x20 || r >= 0x7f)) {
      if (r >= 0x10000) {
        const std::uint32_t v = std::uint32_t(r) - 0x10000;
        appendU4(out, 0xd800 + (v >> 10));
        appendU4(out, 0xdc00 + (v & 0x3ff));
      } else {
        appendU4(out, std::uint32_t(r));
      }
    } else {
      out.append(name.substr(i - width, width));
    }
  }
  out.push_back('"');
  return out;
}

// `name` as a string literal of the expression language, which knows one escape, `\"`.
std::string literal(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tavlo::Value;
  using tavlo::fuzzing::Require;
  using tavlo::fuzzing::RequireSame;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  const std::uint8_t choice = std::uint8_t(input[0]);
  const auto parts = tavlo::fuzzing::SplitInput(input.substr(1), 6);

  // The names (valid text, each once) and how each is written.
  std::vector<std::string> names;
  std::vector<std::uint8_t> hows;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    const std::uint8_t how = std::uint8_t(part[0]);
    const std::string name(part.substr(1));
    if (!tavlo::IsValidUTF8(name)) continue;
    bool seen = false;
    for (const std::string& n : names) seen = seen || n == name;
    if (seen) continue;
    names.push_back(name);
    hows.push_back(how);
  }
  if (names.empty()) return 0;

  Value doc = Value::NewMap();
  for (std::size_t i = 0; i < names.size(); ++i) doc.asMap().set(names[i], Value(std::int64_t(i)));

  // Each quoted name alone.
  std::string selection = "{";
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string q = quotedName(names[i], hows[i]);
    auto [value, found, err] = tavlo::GetPath(q, doc);
    Require(!err, "a quoted name did not read: " + q + " " + err.Message(), input);
    RequireSame(found && tavlo::SameValue(value, Value(std::int64_t(i))),
                "a quoted name did not find its value: " + q, input, Value(std::int64_t(i)), value);
    if (i) selection += (choice & 1) ? ", " : ",";
    selection += q;
  }
  selection += "}";

  // All of them selected, in order.
  {
    auto [value, found, err] = tavlo::GetPath(selection, doc);
    Require(!err, "a field selection did not read: " + selection + " " + err.Message(), input);
    RequireSame(found && tavlo::SameValue(value, doc),
                "a field selection of quoted names gave other fields: " + selection, input, doc,
                value);
  }

  // A quoted output key.
  if (names.size() >= 2) {
    const std::string query =
        "{" + quotedName(names[1], hows[1] ^ 2) + ": " + quotedName(names[0], hows[0]) + "}";
    Value expected = Value::NewMap();
    expected.asMap().set(names[1], Value(std::int64_t(0)));
    auto [value, found, err] = tavlo::GetPath(query, doc);
    Require(!err, "a field selection did not read: " + query + " " + err.Message(), input);
    RequireSame(found && tavlo::SameValue(value, expected),
                "a quoted output key was not kept: " + query, input, expected, value);
  }

  // Filters with string literals, written plainly and with escapes in their plain text. The
  // expression reads backslashes in its strings differently from a query's quoted names, so
  // names holding one stay out of the literals.
  std::vector<std::size_t> wanted;
  for (std::size_t i = 0; i < names.size() && wanted.size() < 2; ++i)
    if (names[i].find('\\') == std::string::npos) wanted.push_back(i);
  if (wanted.empty()) return 0;
  Value items = Value::NewList();
  Value kept = Value::NewList();
  for (std::size_t i = 0; i < names.size(); ++i) {
    items.asList().push_back(Value(names[i]));
    for (std::size_t w : wanted)
      if (names[w] == names[i]) kept.asList().push_back(Value(names[i]));
  }
  Value listDoc = Value::NewMap();
  listDoc.asMap().set("items", items);
  const std::string at = (choice & 2) ? "\\u0040" : "@";
  const std::string orWord = (choice & 4) ? "\\u006fr" : "or";
  const std::string space = (choice & 8) ? "\\u0020" : " ";
  std::string filter = at + space + "==" + space + literal(names[wanted[0]]);
  if (wanted.size() > 1) filter += space + orWord + space + at + " == " + literal(names[wanted[1]]);
  const std::string query = "items[" + std::string((choice & 16) ? "?" : "") + filter + "]";
  auto [value, found, err] = tavlo::GetPath(query, listDoc);
  Require(!err, "a filter did not read: " + query + " " + err.Message(), input);
  RequireSame(found && tavlo::SameValue(value, kept), "a filter kept other items: " + query, input,
              kept, value);
  return 0;
}
