// A patch applied on the skeleton of a JSON text (PatchJSONText) against the tree: a
// generated document (numbers of every length, escapes, white space between all tokens),
// laid out compact, one entry a line (LF or CRLF and tabs) or with comments, and generated
// operations on paths that exist in it and below them (set to scalars and containers, delete,
// append, insert, new keys, kind changes, swaps, steps the skeleton builds in full). Where the
// skeleton serves the patch, its text reads back as the value the operations give on the tree
// (kind for kind when it is to be converted), the bytes around the document stay, and a patch
// that the tree refuses for a kind change is refused too; the text is checked on threads at
// small cuts too.
#include <cctype>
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
#include "tavlo/json_patch.hpp"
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

// A key as a path part: plain when it is letters and digits (the skeleton follows such
// steps), else quoted (never coerced, reserved characters kept; the skeleton builds the
// container it stands on in full).
std::string quotedKey(std::string_view key) {
  bool plain = !key.empty();
  for (char c : key)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') plain = false;
  if (plain) return std::string(key);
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
  // At least one level down: a patch that replaces the whole document is the tree's.
  for (std::size_t depth = 0; depth < 6 && (depth == 0 || choices.flag()); ++depth) {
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
  switch (choices.below(7)) {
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
    case 5:
      // Below the value: a new nested key (a kind change on a list or scalar), or the last
      // item of a list.
      if (at->isList() && choices.flag())
        return op(choices.flag() ? OpDelete : OpSet, path + "[-1]", newValue(choices));
      return op(OpSet,
                (path.empty() ? "" : path + ".") + "d" + std::to_string(choices.below(3)) + ".e",
                newValue(choices));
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

// Whether a map with keys other than text lies in `v`: JSON writes its keys as text.
bool holdsAnyMap(const Value& v) {
  if (v.isAnyMap()) return true;
  if (const List* list = v.tryList()) {
    for (const Value& item : *list)
      if (holdsAnyMap(item)) return true;
  } else if (const Map* map = v.tryMap()) {
    for (const auto& [key, item] : map->entries())
      if (holdsAnyMap(item)) return true;
  }
  return false;
}

// The operations again, each with its own copy of its value.
std::vector<Operation> copies(const std::vector<Operation>& ops) {
  std::vector<Operation> out;
  for (const Operation& op : ops) out.push_back({op.Kind, op.Path, DeepCopy(op.Value)});
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ByteReader choices(bytes);
  GeneratedJSON generated = GenerateJSON(choices);
  JSONReadResult read = JSONReader(JSONReadOptions{}).Read(PaddedText(generated.text));
  if (!read.error.picture.empty()) return 0;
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
    if (layout == 1 && choices.flag()) generated.text = withComments(generated.text);
  }
  const BlankedJSONC blanked = BlankJSONC(generated.text);
  const std::string_view plain = blanked.changed ? blanked.withoutComments : generated.text;
  const PaddedText text(blanked.changed ? blanked.strict : generated.text);
  read = JSONReader(JSONReadOptions{}).Read(text);
  Require(read.error.picture.empty(), "the laid out text is not JSON", generated.text);
  const Value before = read.value;

  JSONPatchOptions how;
  how.strict = true;
  how.threads = 1 + choices.below(3);
  how.checkPieceBytes = how.threads > 1 ? 1 + choices.below(64) : 0;
  how.pieceBytes = how.threads > 1 ? 1 + choices.below(48) : 0;

  // No operations: every byte stays.
  if (const auto none = PatchJSONText(text, generated.text, plain, {}, how))
    Require(none->joined() == generated.text, "a patch without operations changed the text",
            generated.text);

  std::deque<std::string> paths;
  std::vector<Operation> ops;
  for (std::size_t n = 1 + choices.below(4); n > 0; --n)
    ops.push_back(newOperation(choices, before, paths));
  Document tree = NewDocument(ParseOptions{});
  tree.Operations = copies(ops);
  const UnmarshalResult applied = tree.Apply(DeepCopy(before));

  for (const bool faithful : {false, true}) {
    how.faithful = faithful;
    const std::optional<SplicedText> spliced =
        PatchJSONText(text, generated.text, plain, copies(ops), how);
    if (!spliced) continue;
    Require(!applied.error, "the skeleton served a patch the tree fails: " + applied.error.Pretty(),
            generated.text);
    // A key that became a number is written as text, as the tree route writes it; only a
    // conversion of the text, which must be faithful, refuses it.
    Require(!(faithful && holdsAnyMap(applied.value)), "a map with number keys was converted",
            generated.text);
    if (holdsAnyMap(applied.value)) continue;
    const std::string out = spliced->joined();
    const BlankedJSONC again = BlankJSONC(out);
    const JSONReadResult back =
        JSONReader(JSONReadOptions{}).Read(PaddedText(again.changed ? again.strict : out));
    Require(back.error.picture.empty(),
            "the patched text is not JSON: " + out + "\n" + back.error.picture, generated.text);
    // Numbers by value, unless the text is to be converted: the tree writes an integral Float
    // as an integer.
    const bool same = faithful ? SameValueInOrder(back.value, applied.value)
                               : sameData(back.value, applied.value);
    Require(same,
            "the patched text reads back as another value: " + out + "\nwant " +
                Show(applied.value) + "\ngot  " + Show(back.value),
            generated.text);
    detail::JSONSpans spans(text);
    const std::optional<detail::SpanNode> root = spans.root();
    Require(root.has_value(), "no span tree for a text the reader took", generated.text);
    const std::string_view written = out;
    const std::string_view given = generated.text;
    Require(written.starts_with(given.substr(0, root->begin)) &&
                written.ends_with(given.substr(root->end)),
            "the text around the document changed: " + out, generated.text);
  }

  // A kind change that the tree refuses is refused.
  Document guarded = NewDocument(ParseOptions{});
  guarded.Operations = copies(ops);
  std::optional<KindChange> change;
  const UnmarshalResult kept = guarded.ApplyKeepingKinds(DeepCopy(before), change);
  how.faithful = false;
  how.keepKinds = true;
  if (PatchJSONText(text, generated.text, plain, copies(ops), how))
    Require(!kept.error && !change, "a kind change the tree refuses was spliced", generated.text);
  return 0;
}
