/*
 * Converts a Value to lines of notation, normally one leaf with its full path, and builds a Value
 * back from such lines. Writing walks the tree depth first with one shared path buffer; reading
 * applies the lines in turn to the value built so far, so their order matters. RunLinesDocument
 * joins the reading half to the rest of the program: it reads the lines, applies an optional edit
 * and passes the value to RunSteps. KeysOf and WriteEachTo stand apart and take a container just
 * one level deep.
 */
#include "cli/line_format.hpp"

#include <string>
#include <utility>
#include <vector>

#include "cli/error_picture.hpp"
#include "cli/result_output.hpp"
#include "tavlo/input.hpp"
#include "tavlo/json_string.hpp"
#include "tavlo/notation_text.hpp"
#include "tavlo/render.hpp"
#include "value/containers.hpp"
#include "value/print.hpp"
#include "value/time.hpp"
#include "value/utf8.hpp"

namespace tavlo::cli {

namespace {

// Bytes a path key holds as they are (a space only inside, which pathCanHold sees to); any
// other ASCII byte is written as a `\uXXXX` escape,
// which the notation reads back inside a key without giving it a meaning.
bool plainKeyByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == ' ' || c >= 0x80;
}

// Whether a path can hold `key`: the notation trims white space at the ends of a key and
// has no escape for control characters.
bool pathCanHold(std::string_view key) {
  // An empty key would leave nothing between the separators of a path, so it is refused along with
  // keys that trimming would shorten.
  if (key.empty() || TrimSpace(key).size() != key.size()) return false;
  // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative and pass
  // for a control character.
  for (unsigned char c : key)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

void appendKey(std::string& out, std::string_view key) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned char c : key) {
    if (plainKeyByte(c)) {
      out.push_back(char(c));
    } else {
      out += "\\u00";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xf]);
    }
  }
}

const MarshalOptions kOneLine{"", " ", false};

// A leaf's value in notation that reads back as the same value.
void appendLeaf(std::string& out, const Value& v) {
  if (v.isTime()) {
    AppendRFC3339(out, v.asTime());
  } else if (v.isBytes()) {
    out.push_back('%');
    AppendBase64(out, v.asString());
  } else if (v.isList()) {
    // Both callers deal with containers that have members first, so only empty ones reach this
    // branch and the next. Without these texts an empty container would vanish from the output.
    out += "[]";
  } else if (v.isMap() || v.isAnyMap()) {
    out += "{}";
  } else {
    out += Marshal(v, kOneLine);
  }
}

// `v` as notation on one line that reads back as `v`: keys always quoted, leaves as above.
void appendNotation(std::string& out, const Value& v, KeyOrder order) {
  // Quoting lets this form hold the keys that pathCanHold refuses, such as an empty one. The value
  // goes back through appendNotation, so nested containers stay on the same line.
  const auto member = [&](std::string_view key, const Value& value, bool first) {
    if (!first) out += ", ";
    AppendJSONString(out, key, JSONEscaping::Minimal);
    out += ": ";
    appendNotation(out, value, order);
  };
  if (const List* list = v.tryList(); list && !list->empty()) {
    out.push_back('[');
    for (std::size_t i = 0; i < list->size(); ++i) {
      if (i > 0) out += ", ";
      appendNotation(out, (*list)[i], order);
    }
    out.push_back(']');
  } else if (const Map* map = v.tryMap(); map && !map->empty()) {
    out.push_back('{');
    // std::exchange hands out true for the first member and false afterwards, which puts the comma
    // before every member but the first.
    bool first = true;
    if (order == KeyOrder::Sorted) {
      for (const Map::Entry* e : map->sorted())
        member(e->first.view(), e->second, std::exchange(first, false));
    } else {
      for (const auto& [key, value] : map->entries())
        member(key.view(), value, std::exchange(first, false));
    }
    out.push_back('}');
  } else if (const AnyMap* map = v.tryAnyMap(); map && !map->empty()) {
    out.push_back('{');
    bool first = true;
    const auto anyMember = [&](const Value& key, const Value& value) {
      member(key.isString() ? std::string(key.asString()) : ToString(key), value,
             std::exchange(first, false));
    };
    if (order == KeyOrder::Sorted) {
      for (const AnyMap::Entry* e : map->sorted()) anyMember(e->first, e->second);
    } else {
      for (const auto& [key, value] : map->entries()) anyMember(key, value);
    }
    out.push_back('}');
  } else {
    appendLeaf(out, v);
  }
}

// Keeps in path_ the path from the root to the value being written. Whoever lengthens it cuts it
// back to the earlier size after the recursive call, so siblings start from the same prefix. For
// {a: {b: [1, 2]}} the path grows to a, a.b and a.b[0], which gives the lines a.b[0]: 1 and
// a.b[1]: 2.
class LeafWriter {
 public:
  LeafWriter(OutputSink& sink, KeyOrder order) : sink_(sink), order_(order) {}

  void write(const Value& v) {
    if (const List* list = v.tryList(); list && !list->empty()) {
      for (std::size_t i = 0; i < list->size(); ++i) {
        const std::size_t mark = path_.size();
        path_ += '[' + std::to_string(i) + ']';
        write((*list)[i]);
        path_.resize(mark);
      }
      return;
    }
    if (const Map* map = v.tryMap(); map && !map->empty()) {
      if (order_ == KeyOrder::Sorted) {
        for (const Map::Entry* e : map->sorted()) member(e->first.view(), e->second);
      } else {
        for (const auto& [key, value] : map->entries()) member(key.view(), value);
      }
      return;
    }
    if (const AnyMap* map = v.tryAnyMap(); map && !map->empty()) {
      // Keys of other kinds as their printed texts, as JSON output writes them.
      if (order_ == KeyOrder::Sorted) {
        for (const AnyMap::Entry* e : map->sorted()) anyMember(e->first, e->second);
      } else {
        for (const auto& [key, value] : map->entries()) anyMember(key, value);
      }
      return;
    }
    line(v);
  }

 private:
  void anyMember(const Value& key, const Value& value) {
    if (key.isString()) return member(key.asString(), value);
    // The temporary text lives until member returns, so the view passed on stays valid through the
    // whole recursion below it.
    member(ToString(key), value);
  }

  void member(std::string_view key, const Value& value) {
    if (!pathCanHold(key)) {
      // The rest goes on this line, as a map of this one member.
      std::string& out = sink_.buffer();
      // With path a and an empty key holding 1, the line becomes a{"": 1}. At the root there is no
      // path to attach braces to, so it is just "": 1.
      out += path_;
      if (!path_.empty()) out += '{';
      AppendJSONString(out, key, JSONEscaping::Minimal);
      out += ": ";
      appendNotation(out, value, order_);
      if (!path_.empty()) out += '}';
      out += '\n';
      sink_.maybeFlush();
      return;
    }
    const std::size_t mark = path_.size();
    // No dot at the root, so a path starts with its key. After an index the dot is needed, as in
    // [0].b.
    if (!path_.empty()) path_ += '.';
    appendKey(path_, key);
    write(value);
    path_.resize(mark);
  }

  void line(const Value& leaf) {
    std::string& out = sink_.buffer();
    // A value that is itself a leaf has no path: it is written alone.
    if (!path_.empty()) {
      out += path_;
      out += ": ";
    }
    appendLeaf(out, leaf);
    out += '\n';
    sink_.maybeFlush();
  }

  OutputSink& sink_;
  KeyOrder order_;
  std::string path_;
};

}  // namespace

void WriteLeafLines(OutputSink& sink, const Value& v, KeyOrder order) {
  LeafWriter(sink, order).write(v);
}

// One bad line fails the whole read, and the value built up to then is not returned. Text with no
// lines, or only blank ones, gives a default Value and no error.
StepResult ReadLeafLines(std::string_view text, const ParseOptions& textOptions) {
  // A copy, because RunLinesDocument uses the same textOptions again for its edit, where these
  // four settings are not forced.
  ParseOptions lines = textOptions;
  lines.EnableFileInput = false;
  lines.EnableObjectDetection = true;
  lines.ForceStringKeys = true;
  lines.WideNumbersAsFloats = true;
  StepResult result;
  if (!IsValidUTF8(text)) {
    result.error = "--input lines: the input is not UTF-8 text";
    return result;
  }
  Value value;
  std::size_t number = 0;
  while (!text.empty()) {
    // Counted before blank lines are skipped, so an error names the line as it stands in the
    // input.
    ++number;
    // Without a line feed, find returns npos and the minimum takes the rest of the text. For "b:
    // 2" end is 4, and the next step removes 4 bytes rather than 5, which ends the loop.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (TrimSpace(line).empty()) continue;
    UnmarshalResult applied = Unmarshal(line, lines, std::move(value));
    if (applied.error) {
      result.error = "line " + std::to_string(number) + ": " + NotationPicture(applied.error);
      return result;
    }
    value = std::move(applied.value);
  }
  result.value = std::move(value);
  return result;
}

// A list yields its indexes, so ["a", "b"] gives [0, 1]. An empty container gives an empty list;
// nullopt is kept for values that have no keys at all.
std::optional<Value> KeysOf(const Value& v, bool sorted) {
  Value keys = Value::NewList();
  List& out = keys.asList();
  if (const List* list = v.tryList()) {
    out.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) out.push_back(Value(i));
  } else if (const Map* map = v.tryMap()) {
    out.reserve(map->size());
    if (sorted) {
      for (const Map::Entry* e : map->sorted()) out.push_back(Value(e->first.view()));
    } else {
      for (const auto& entry : map->entries()) out.push_back(Value(entry.first.view()));
    }
  } else if (const AnyMap* map = v.tryAnyMap()) {
    out.reserve(map->size());
    if (sorted) {
      // Keys keep their own kind here, unlike in LeafWriter, which prints them as text.
      for (const AnyMap::Entry* e : map->sorted()) out.push_back(e->first);
    } else {
      for (const auto& entry : map->entries()) out.push_back(entry.first);
    }
  } else {
    return std::nullopt;
  }
  return keys;
}

// Returns an empty string on success, or the message of the first item that fails. Later items are
// then not written, while earlier ones are already in the sink. An empty container writes nothing.
std::string WriteEachTo(OutputSink& sink, const Value& v, const Options& options, bool colors) {
  Options one = options;
  one.each = false;
  one.compact = true;
  const auto item = [&](const Value& x) {
    std::string tooDeep = WriteResultTo(sink, x, one, colors);
    // Raw bytes end with no line feed of their own.
    if (tooDeep.empty() && options.raw && x.isBytes()) sink.buffer().push_back('\n');
    sink.maybeFlush();
    return tooDeep;
  };
  // Wraps a member as a map of its own, so {a: 1, b: 2} comes out as two maps. A key that is not a
  // string needs an AnyMap to keep its kind.
  const auto member = [&](const Value& key, const Value& value) {
    Value m;
    if (key.isString()) {
      m = Value::NewMap();
      m.asMap().set(key.asString(), value);
    } else {
      m = Value::NewAnyMap();
      m.asAnyMap().set(key, value);
    }
    return item(m);
  };
  const bool sorted = options.sortKeys;
  if (const List* list = v.tryList()) {
    for (const Value& x : *list)
      if (std::string tooDeep = item(x); !tooDeep.empty()) return tooDeep;
  } else if (const Map* map = v.tryMap()) {
    // Collecting copies of the members first lets one loop serve both orders.
    std::vector<std::pair<Value, Value>> members;
    if (sorted) {
      for (const Map::Entry* e : map->sorted())
        members.emplace_back(Value(e->first.view()), e->second);
    } else {
      for (const auto& [key, value] : map->entries())
        members.emplace_back(Value(key.view()), value);
    }
    for (const auto& [key, value] : members)
      if (std::string tooDeep = member(key, value); !tooDeep.empty()) return tooDeep;
  } else if (const AnyMap* map = v.tryAnyMap()) {
    std::vector<std::pair<Value, Value>> members;
    if (sorted) {
      for (const AnyMap::Entry* e : map->sorted()) members.emplace_back(e->first, e->second);
    } else {
      for (const auto& [key, value] : map->entries()) members.emplace_back(key, value);
    }
    for (const auto& [key, value] : members)
      if (std::string tooDeep = member(key, value); !tooDeep.empty()) return tooDeep;
  } else {
    return item(v);
  }
  return {};
}

DocumentOutcome RunLinesDocument(const PaddedText& piped, std::string_view name,
                                 const Options& options, const std::string* text,
                                 const ParseOptions& textOptions) {
  DocumentOutcome out;
  StepResult read = ReadLeafLines(WithoutByteOrderMark(piped.view()), textOptions);
  if (!read.error.empty()) {
    // Only errors from reading carry the input's name; an error in the edit text below is reported
    // without it, as it does not come from that input.
    out.error = name.empty() ? read.error : std::string(name) + ": " + read.error;
    return out;
  }
  Value value = std::move(read.value);
  // A null text means there is no edit, and the value goes on as it was read.
  if (text) {
    UnmarshalResult applied = Unmarshal(*text, textOptions, std::move(value));
    if (applied.error) {
      out.error = NotationPicture(applied.error);
      return out;
    }
    value = std::move(applied.value);
  }
  return RunSteps(std::move(value), options, textOptions.DebugLogger);
}

}  // namespace tavlo::cli
