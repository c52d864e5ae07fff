// Splicing an edit into a JSON text against the tree route: a generated document (numbers of
// every length, escapes, white space between all tokens) and generated operations on paths
// that exist in it (set to scalars and containers, delete, append, insert, swap). The spliced
// text read back is the value the operations give on the tree; the text before and after the
// document and every top-level entry the edit left alone keep their bytes; an edit that
// changes nothing gives the text back as it was. Some documents are laid out one entry a line,
// some with comments on every line and trailing commas.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/testing/check.hpp"
#include "fuzz/testing/fuzz_input.hpp"
#include "fuzz/testing/json_generator.hpp"
#include "tavlo/document.hpp"
#include "tavlo/edits/internal/span_tree.hpp"
#include "tavlo/json_edit.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/json_writer.hpp"
#include "value/containers.hpp"

using namespace tavlo;
using namespace tavlo::fuzzing;

using namespace std::string_literals;

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = {
    "\x05\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c"s,
    "\x10\x20\x30\x40\x50\x60\x70\x80\x90\xa0\xb0\xc0\xd0\xe0\xf0"s,
    "\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\xf7\xf6\xf5\xf4\xf3\xf2\xf1\xf0"s,
    std::string(40, '\x03'),
    std::string(40, '\x07'),
    std::string(64, '\x11'),
};

namespace {

// A key as a quoted path part: never coerced, reserved characters kept.
std::string quotedKey(std::string_view key) {
  std::string out = "\"";
  for (char c : key) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// A path to a value inside `v`, chosen by `choices`, with the value found there.
std::string pickPath(ByteReader& choices, const Value& root, const Value*& at) {
  std::string path;
  at = &root;
  for (std::size_t depth = 0; depth < 6 && choices.flag(); ++depth) {
    if (const Map* map = at->tryMap(); map && !map->empty()) {
      std::size_t k = choices.below(map->size());
      for (const auto& [key, value] : map->entries()) {
        if (k-- != 0) continue;
        path += (path.empty() ? "" : ".") + quotedKey(key);
        at = &value;
        break;
      }
    } else if (const List* list = at->tryList(); list && !list->empty()) {
      const std::size_t i = choices.below(list->size());
      path += "[" + std::to_string(i) + "]";
      at = &(*list)[i];
    } else {
      break;
    }
  }
  return path;
}

Value newValue(ByteReader& choices) {
  switch (choices.below(9)) {
    case 0:
      return Value();
    case 1:
      return Value(choices.flag());
    case 2:
      return Value(std::int64_t(choices.byte()) - 100);
    case 3:
      return Value(double(choices.byte()) / 8.0);
    case 4:
      return Value(std::string("new \"\n\u00e9 ") + std::to_string(choices.byte()));
    case 5: {
      Value list = Value::NewList();
      for (std::size_t i = choices.below(3); i > 0; --i) list.asList().push_back(newValue(choices));
      return list;
    }
    case 6: {
      Value map = Value::NewMap();
      for (std::size_t i = choices.below(3); i > 0; --i)
        map.asMap().set("k" + std::to_string(choices.below(4)), newValue(choices));
      return map;
    }
    default:
      return Value(std::string("s"));
  }
}

// One operation on `root`: at an existing path, or one key or item below it. An operation
// refers to its path texts, which `paths` keeps.
Operation newOperation(ByteReader& choices, const Value& root, std::deque<std::string>& paths) {
  const Value* at = nullptr;
  const std::string path = pickPath(choices, root, at);
  const auto op = [&](OpKind kind, const std::string& where, Value value) {
    return Operation{kind, paths.emplace_back(where), std::move(value)};
  };
  switch (choices.below(6)) {
    case 0:
      return op(OpDelete, path, Value());
    case 1:
      if (at->isList()) return op(OpSet, path + "[]", newValue(choices));
      break;
    case 2:
      if (const List* list = at->tryList())
        return op(OpSet, path + "[^" + std::to_string(choices.below(list->size() + 1)) + "]",
                  newValue(choices));
      break;
    case 3: {
      const Value* other = nullptr;
      const std::string second = pickPath(choices, root, other);
      if (!path.empty() && !second.empty() && path != second)
        return op(OpSwap, path, Value(second));
      break;
    }
    case 4:
      if (at->isMap())
        return op(
            OpSet,
            (path.empty() ? "" : path + ".") + quotedKey("n" + std::to_string(choices.below(5))),
            newValue(choices));
      break;
    default:
      break;
  }
  return op(OpSet, path, newValue(choices));
}

bool isNumber(const Value& v) { return v.isInt() || v.isUint() || v.isFloat(); }
double asDouble(const Value& v) {
  return v.isInt() ? double(v.asInt()) : v.isUint() ? double(v.asUint()) : v.asFloat();
}

// The same data, numbers by value, map entries in the same order.
bool sameData(const Value& a, const Value& b) {
  if (isNumber(a) && isNumber(b)) {
    if (a.isFloat() || b.isFloat()) return asDouble(a) == asDouble(b);
    return SameValue(a, b);
  }
  if (a.isList() && b.isList()) {
    const List& x = a.asList();
    const List& y = b.asList();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (!sameData(x[i], y[i])) return false;
    return true;
  }
  if (a.isMap() && b.isMap()) {
    if (a.asMap().size() != b.asMap().size()) return false;
    auto y = b.asMap().entries().begin();
    for (const auto& [key, value] : a.asMap().entries()) {
      if (key != y->first || !sameData(value, y->second)) return false;
      ++y;
    }
    return true;
  }
  return SameValue(a, b);
}

// `pretty` (JSON one entry a line, LF line ends) with a comment ending every line and a comma
// after the last entry of every container that has entries.
std::string withComments(const std::string& pretty) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < pretty.size();) {
    const std::size_t lf = pretty.find('\n', from);
    lines.push_back(pretty.substr(from, lf - from));
    from = lf + 1;
  }
  const auto closes = [](const std::string& line) {
    const std::size_t at = line.find_first_not_of(' ');
    return at != std::string::npos && (line[at] == '}' || line[at] == ']');
  };
  std::string out = "// a file with comments\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    const char last = line.empty() ? ' ' : line.back();
    if (i + 1 < lines.size() && closes(lines[i + 1]) && last != '{' && last != '[') line += ',';
    out += line + (i % 3 == 0 ? " /* a * / b */\n" : " // note\n");
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ByteReader choices(bytes);
  GeneratedJSON generated = GenerateJSON(choices);
  JSONReadResult read = JSONReader(JSONReadOptions{}).Read(PaddedText(generated.text));
  if (!read.error.picture.empty()) return 0;
  // Or the same data laid out one entry a line, by tabs and with CRLF line ends or by two
  // spaces, as files are.
  if (const std::uint8_t layout = choices.below(3); layout != 0) {
    const auto pretty = ToJSON(read.value, JSONLayout::Indented);
    if (!pretty) return 0;
    generated.text.clear();
    for (std::size_t i = 0; i < pretty->size(); ++i) {
      const char c = (*pretty)[i];
      if (c == '\n' && layout == 2) {
        generated.text += "\r\n";
        for (; i + 2 < pretty->size() && (*pretty)[i + 1] == ' ' && (*pretty)[i + 2] == ' '; i += 2)
          generated.text += '\t';
        continue;
      }
      generated.text.push_back(c);
    }
    generated.text += layout == 2 ? "\r\n" : "\n";
    // With comments: one at the end of every line, and a comma after every last entry.
    if (layout == 1 && choices.flag()) generated.text = withComments(generated.text);
  }
  const BlankedJSONC blanked = BlankJSONC(generated.text);
  const std::string_view plain = blanked.changed ? blanked.withoutComments : generated.text;
  const PaddedText text(blanked.changed ? blanked.strict : generated.text);
  read = JSONReader(JSONReadOptions{}).Read(text);
  Require(read.error.picture.empty(), "the laid out text is not JSON", generated.text);
  const Value before = read.value;

  // An edit that changes nothing keeps every byte.
  {
    const std::optional<std::string> same =
        SpliceJSONText(text, generated.text, plain, before, DeepCopy(before));
    Require(same && *same == generated.text, "an edit that changes nothing changed the text",
            generated.text);
  }

  Document doc = NewDocument(ParseOptions{});
  std::deque<std::string> paths;
  for (std::size_t n = 1 + choices.below(4); n > 0; --n)
    doc.Operations.push_back(newOperation(choices, before, paths));
  UnmarshalResult applied = doc.Apply(DeepCopy(before));
  if (applied.error) return 0;
  const Value& after = applied.value;
  if (after.isScalar() && !before.isScalar()) return 0;

  const std::optional<std::string> spliced =
      SpliceJSONText(text, generated.text, plain, before, after);
  Require(spliced.has_value(), "the splice failed", generated.text);
  const BlankedJSONC again = BlankJSONC(*spliced);
  JSONReadResult back =
      JSONReader(JSONReadOptions{}).Read(PaddedText(again.changed ? again.strict : *spliced));
  Require(back.error.picture.empty(),
          "the spliced text is not JSON: " + *spliced + "\n" + back.error.picture, generated.text);
  // Numbers are compared by value: the spliced text keeps them as they were written, the
  // tree route writes a float with an integral value as an integer (and -0 as "-0", which
  // reads back as the integer 0).
  Require(sameData(back.value, after),
          "the spliced text reads back as another value: " + *spliced + "\nwant " + Show(after) +
              "\ngot  " + Show(back.value),
          generated.text);

  // Bytes outside what the edit touched stay: around the document, and each top-level entry
  // whose value is the same.
  detail::JSONSpans spans(text);
  const std::optional<detail::SpanNode> root = spans.root();
  Require(root.has_value(), "no span tree for a text the reader took", generated.text);
  const std::string_view out = *spliced;
  Require(out.starts_with(std::string_view(generated.text).substr(0, root->begin)) &&
              out.ends_with(std::string_view(generated.text).substr(root->end)),
          "the text around the document changed: " + *spliced, generated.text);
  const std::optional<std::vector<detail::SpanEntry>> entries = spans.entries(*root);
  Require(entries.has_value(), "no entries for a container the reader took", generated.text);
  if (before.isMap() && after.isMap() && entries->size() == before.asMap().size()) {
    std::size_t i = 0;
    for (const auto& [key, value] : before.asMap().entries()) {
      const detail::SpanEntry& e = (*entries)[i++];
      const Value* now = after.asMap().find(key);
      if (!now || !SameValueInOrder(*now, value)) continue;
      const std::string_view entry =
          std::string_view(generated.text).substr(e.begin, e.end() - e.begin);
      Require(out.find(entry) != std::string_view::npos,
              "an entry the edit left alone changed: " + std::string(entry) + "\nin " + *spliced,
              generated.text);
    }
  }
  return 0;
}
