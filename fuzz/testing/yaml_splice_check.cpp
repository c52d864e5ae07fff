/*
 * Turns a fuzzer's bytes into a YAML text and a set of edits, then checks that splicing the edits
 * into the text gives the edited values and leaves untouched parts byte for byte. One ByteReader
 * feeds the layout, the JSON generator and the operations in turn, so the order of the draws
 * decides what an input means. The text is read twice, as values and as nodes with positions, and
 * both go to the splice together with the edited values. Inputs that yield no usable text or edit
 * end quietly; a broken expectation stops the run through Require.
 */
#include "fuzz/testing/yaml_splice_check.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/testing/check.hpp"
#include "fuzz/testing/fuzz_input.hpp"
#include "fuzz/testing/json_generator.hpp"
#include "tavlo/document.hpp"
#include "tavlo/edits/internal/yaml_render.hpp"
#include "tavlo/edits/internal/yaml_splice.hpp"
#include "tavlo/formats/internal/yaml_nodes.hpp"
#include "tavlo/formats/internal/yaml_scalar.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/nesting.hpp"
#include "tavlo/notation/internal/coerce.hpp"
#include "tavlo/yaml_reader.hpp"
#include "value/containers.hpp"
#include "value/limits.hpp"
#include "value/time.hpp"
#include "value/utf8.hpp"

namespace tavlo::fuzzing {

namespace {

// Writes a value as YAML in a layout the choices pick.
class Layout {
 public:
  // These choices are drawn once and hold for all documents of the text, so line ends and
  // indentation stay uniform within it. The unit is 2, 3 or 4 columns.
  explicit Layout(ByteReader& choices) : c_(choices) {
    lineEnd_ = c_.below(4) == 0 ? "\r\n" : "\n";
    unit_ = 2 + c_.below(3);
    indentless_ = c_.flag();
    comments_ = c_.flag();
    flowFirst_ = c_.below(4) == 0;
  }

  // A document; empty when the value cannot be laid out (a key too long for a plain line).
  std::string document(const Value& v) {
    out_.clear();
    if (comments_ && c_.flag()) out_ += "# a document" + lineEnd_;
    // Null may be written as nothing at all.
    if (v.isNull() && c_.flag()) return out_.empty() ? lineEnd_ : out_;
    if (isBlock(v) && !flowNow()) {
      block(v, 0, 0);
    } else {
      inline_(v, false);
    }
    out_ += lineEnd_;
    // The empty string is reserved for failure, which is why a null written as nothing still
    // returns a line end above. `failed_` is not reset by the next call; the caller gives up at
    // the first empty document.
    return failed_ ? std::string() : out_;
  }
  const std::string& lineEnd() const { return lineEnd_; }

 private:
  // Collections nested deeper than this go on one line, which bounds how far block indentation can
  // grow.
  static constexpr std::size_t kDeepest = 40;

  static bool isBlock(const Value& v) { return detail::IsYAMLBlock(v); }
  // Flow style wins two remainders out of three when `flowFirst_` is set and one out of five
  // otherwise. Each call uses up a choice, so callers test isBlock first and scalars draw nothing
  // here.
  bool flowNow() { return flowFirst_ ? c_.below(3) != 0 : c_.below(5) == 0; }
  void indent(std::size_t n) { out_.append(n, ' '); }
  void comment() {
    // The space before `#` is needed: directly after a plain scalar the sign would be part of its
    // text.
    if (comments_ && c_.below(3) == 0) out_ += c_.flag() ? "  # note" : " #x";
  }
  // Expects the cursor to stand at `column` already. The comment takes over that line, so the next
  // one is indented again for the entry to follow.
  void commentLine(std::size_t column) {
    if (comments_ && c_.below(5) == 0) {
      out_ += "# about the next one" + lineEnd_;
      indent(column);
    }
  }

  void text(std::string_view s, bool flow) {
    detail::YAMLQuoting q;
    const std::uint8_t style = c_.below(3);
    q.strings = style == 0   ? YAMLStyle::Plain
                : style == 1 ? YAMLStyle::SingleQuoted
                             : YAMLStyle::DoubleQuoted;
    // Keys and strings both come through here, so the two settings follow the same draw.
    q.keys = q.strings;
    detail::YAMLLayout layout;
    layout.lineEnd = lineEnd_;
    detail::RenderYAMLInline(Value(s), layout, q, flow, out_);
  }

  void key(std::string_view k, bool flow) {
    // YAML limits a key written on one line to 1024 characters, and 200 bytes stays well below
    // that. Writing goes on regardless; document() throws the result away at the end.
    if (k.size() > 200) failed_ = true;
    text(k, flow);
  }

  void scalar(const Value& v, bool flow) {
    if (v.isString()) {
      text(v.asString(), flow);
      return;
    }
    detail::YAMLLayout layout;
    layout.lineEnd = lineEnd_;
    detail::RenderYAMLInline(v, layout, {}, flow, out_);
  }

  // Everything nested in a flow collection is written in flow form too. No comments are placed
  // inside, since one would run to the end of the line and swallow the closing bracket.
  void inline_(const Value& v, bool flow) {
    if (const List* list = v.tryList()) {
      out_.push_back('[');
      bool first = true;
      for (const Value& item : *list) {
        if (!first) out_ += c_.flag() ? ", " : ",";
        first = false;
        inline_(item, true);
      }
      out_.push_back(']');
    } else if (const Map* map = v.tryMap()) {
      out_.push_back('{');
      bool first = true;
      for (const auto& [k, value] : map->entries()) {
        if (!first) out_ += ", ";
        first = false;
        key(k, true);
        out_ += ": ";
        inline_(value, true);
      }
      out_.push_back('}');
    } else {
      scalar(v, flow);
    }
  }

  // A value after `key:` (at `column`, the key's) or after `- ` (`item`).
  void value(const Value& v, std::size_t column, std::size_t depth, bool item) {
    // The cursor stands right after the colon or dash with no space written yet, so each branch
    // adds its own space or line break. `column` is where the key or dash began.
    if (depth > kDeepest || !isBlock(v) || flowNow()) {
      if (v.isNull() && !item && c_.below(3) == 0) {
        comment();  // `key:` alone holds null
        return;
      }
      // A text with line breaks may become a literal block, indented deeper than its key or dash.
      // If the renderer declines, the inline form below is used. No comment follows a literal,
      // because it could be read as part of its text.
      if (v.isString() && v.asString().find('\n') != std::string_view::npos && c_.flag()) {
        detail::YAMLLayout layout;
        layout.lineEnd = lineEnd_;
        std::string literal;
        if (detail::RenderYAMLLiteral(v.asString(), item ? column + 2 : column + unit_, layout,
                                      literal)) {
          out_ += " " + literal;
          return;
        }
      }
      out_.push_back(' ');
      if (depth > kDeepest)
        inline_(v, false);
      else if (isBlock(v))
        inline_(v, false);
      else
        scalar(v, false);
      comment();
      return;
    }
    // The nested collection starts right after "- ", two columns in, so its later lines must be
    // indented by `column + 2` to line up with the first.
    if (item && (v.isMap() || c_.flag()) && c_.below(4) != 0) {
      out_.push_back(' ');  // `- key: value` on the item's line
      block(v, column + 2, depth + 1);
      return;
    }
    // With a key at column 4 and a unit of 3, the content starts at column 7, or at 4 for a list
    // when `indentless_` is set. Only a list may do that: a map's keys at the same column would
    // read as siblings of the parent key.
    const std::size_t inner = item                        ? column + 2
                              : v.isList() && indentless_ ? column
                                                          : column + unit_;
    comment();
    out_ += lineEnd_;
    indent(inner);
    block(v, inner, depth + 1);
  }

  // A block collection whose first line continues the current one.
  void block(const Value& v, std::size_t column, std::size_t depth) {
    bool first = true;
    // The first entry gets no line break or indentation because the caller has already put the
    // cursor at `column`.
    const auto next = [&] {
      if (!first) {
        out_ += lineEnd_;
        indent(column);
        commentLine(column);
      }
      first = false;
    };
    if (const List* list = v.tryList()) {
      for (const Value& item : *list) {
        next();
        out_.push_back('-');
        value(item, column, depth, true);
      }
    } else if (const Map* map = v.tryMap()) {
      for (const auto& [k, item] : map->entries()) {
        next();
        key(k, false);
        out_.push_back(':');
        value(item, column, depth, false);
      }
    }
  }

  // Shared with the caller, which goes on drawing from it between documents, so it must outlive
  // the layout.
  ByteReader& c_;
  std::string out_;
  std::string lineEnd_;
  std::size_t unit_ = 2;
  bool indentless_ = false;
  bool comments_ = false;
  bool flowFirst_ = false;
  bool failed_ = false;
};

// A key as a quoted path part: never coerced, reserved characters kept.
std::string quotedKey(std::string_view key) {
  std::string out = "\"";
  for (char c : key) {
    // Only the quote and the backslash need escaping: the key a"b becomes "a\"b" with its outer
    // quotes.
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// A path to a value inside `v`, chosen by `choices`, with the value found there.
std::string pickPath(ByteReader& choices, const Value& root, const Value*& at) {
  std::string path;
  at = &root;
  // Goes down at most six levels, and a false flag ends it sooner. An empty path means the root
  // itself. `at` points into `root`, so it holds only as long as `root` is not changed.
  for (std::size_t depth = 0; depth < 6 && choices.flag(); ++depth) {
    if (const Map* map = at->tryMap(); map && !map->empty()) {
      std::size_t k = choices.below(map->size());
      for (const auto& [key, value] : map->entries()) {
        // `k` counts down to the chosen entry: with k = 2 the first two entries are skipped and
        // the third is taken.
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

Value newValue(ByteReader& choices, int depth = 0) {
  // From depth 3 on only the five scalar cases can be drawn, so at most three containers nest.
  // Once the bytes run out every draw is 0 and gives null.
  switch (choices.below(depth > 2 ? 5 : 10)) {
    case 0:
      return Value();
    case 1:
      return Value(choices.flag());
    case 2:
      return Value(std::int64_t(choices.byte()) - 100);
    case 3:
      // Eighths are exact in binary, so the numbers from 0 to 31.875 carry no rounding of their
      // own.
      return Value(double(choices.byte()) / 8.0);
    case 4:
      return Value(std::string("new '\"\n\u00e9 ") + std::to_string(choices.byte()));
    case 5: {
      Value list = Value::NewList();
      for (std::size_t i = choices.below(3); i > 0; --i)
        list.asList().push_back(newValue(choices, depth + 1));
      return list;
    }
    case 6: {
      Value map = Value::NewMap();
      // Only four names exist, so two draws may hit the same one and leave a smaller map.
      for (std::size_t i = choices.below(3); i > 0; --i)
        map.asMap().set("k" + std::to_string(choices.below(4)), newValue(choices, depth + 1));
      return map;
    }
    case 7:
      return Value(std::string("line one\nline two\n"));
    case 8:
      // Holds characters that mean something in YAML, such as a colon with a space and a space
      // before `#`, so writing it without quotes would change its meaning.
      return Value(std::string("a: b, [c] #d"));
    default:
      return Value(std::string("s"));
  }
}

Operation newOperation(ByteReader& choices, const Value& root, std::deque<std::string>& paths) {
  const Value* at = nullptr;
  const std::string path = pickPath(choices, root, at);
  const auto op = [&](OpKind kind, const std::string& where, Value value) {
    // A deque does not move its elements when it grows at the end, so an operation that refers to
    // its path text stays valid while more are added.
    return Operation{kind, paths.emplace_back(where), std::move(value)};
  };
  // A choice that does not fit the value found, such as an append to something other than a list,
  // falls through to a plain set at the same path.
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
      // A swap needs two different places below the root. The second path travels as the
      // operation's text value.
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

}  // namespace

void CheckYAMLSplice(std::string_view bytes) {
  ByteReader choices(bytes);
  Layout layout(choices);
  std::string text;
  if (choices.below(5) == 0) text = "\xEF\xBB\xBF";
  // One document in most cases; when the first draw is a multiple of 3, a second one adds 0, 1 or
  // 2 more.
  const std::size_t documents = 1 + (choices.below(3) == 0 ? choices.below(3) : 0);
  for (std::size_t d = 0; d < documents; ++d) {
    const GeneratedJSON generated = GenerateJSON(choices);
    const JSONReadResult json = JSONReader(JSONReadOptions{}).Read(PaddedText(generated.text));
    if (!json.error.picture.empty()) return;
    const std::string doc = layout.document(json.value);
    if (doc.empty()) return;
    // The marker is required between documents and optional before the first, so both forms of
    // opening are tried.
    if (d > 0 || choices.flag()) text += "---" + layout.lineEnd();
    text += doc;
  }
  // Every document ends with the line end, so exactly that much can be cut to get a text whose
  // last line is unfinished.
  if (choices.below(4) == 0) text.resize(text.size() - layout.lineEnd().size());

  // Taken from the text as the YAML reader sees it, not from the generator, so that the edits
  // start from the values the nodes describe.
  std::vector<Value> before;
  const ReadError error = ReadYAMLStream(text, [&](YAMLStreamDocument&& d) {
    before.push_back(std::move(d.value));
    return true;
  });
  Require(!error, "the laid out text is not YAML: " + error.picture, text);
  const YAMLNodesResult nodes = ReadYAMLNodes(text);
  Require(!nodes.error && nodes.documents.size() == before.size(),
          "the nodes of the text do not match its documents", text);

  {
    // With equal values before and after, the splice has nothing to do and must give back the same
    // bytes.
    const detail::YAMLSpliceResult same =
        detail::SpliceYAMLText(text, nodes, before, before, false);
    Require(same.problem.empty() && same.text == text,
            "an edit that changes nothing changed the text", text);
  }

  std::vector<Value> after;
  std::deque<std::string> paths;
  std::string done;  // the operations, for messages
  for (const Value& b : before) {
    done += "document " + std::to_string(after.size()) + ": ";
    if (choices.below(4) == 0) {
      after.push_back(b);
      continue;
    }
    Document doc = NewDocument(ParseOptions{});
    // One to four operations, all with paths picked in the unedited document. An earlier one may
    // already have removed or replaced what a later one names.
    for (std::size_t n = 1 + choices.below(4); n > 0; --n)
      doc.Operations.push_back(newOperation(choices, b, paths));
    for (const Operation& op : doc.Operations)
      done += std::string(op.Path) +
              (op.Kind == OpDelete ? " deleted"
               : op.Kind == OpSwap ? " ^ " + std::string(op.Value.asString())
                                   : " = " + Show(op.Value)) +
              "; ";
    // Works on a deep copy because `before` must keep the old values: a container shared with the
    // result would change on both sides and hide the edit from the splice.
    UnmarshalResult applied = doc.Apply(DeepCopy(b));
    // The program refuses to write what nests too deep (or holds itself) before any splice.
    if (applied.error || !NestsWithin(applied.value, kMaxNestingDepth)) return;
    after.push_back(std::move(applied.value));
  }

  const detail::YAMLSpliceResult spliced =
      detail::SpliceYAMLText(text, nodes, before, after, false);
  // Tested outside Require so that the long message is put together only on a failure.
  if (!spliced.problem.empty())
    Require(false, "the splice failed: " + spliced.problem + "\noperations: " + done, text);
  std::vector<Value> back;
  const ReadError again = ReadYAMLStream(spliced.text, [&](YAMLStreamDocument&& d) {
    back.push_back(std::move(d.value));
    return true;
  });
  Require(!again, "the spliced text is not YAML: " + again.picture + "\n" + spliced.text, text);
  // Equal counts are needed before the loop, which indexes both lists by the same number.
  Require(back.size() == after.size(), "the spliced text holds other documents", text);
  for (std::size_t i = 0; i < back.size(); ++i)
    if (!SameValueInOrder(back[i], after[i]))
      RequireSame(false, "the spliced text reads back as another value:\n" + spliced.text, text,
                  after[i], back[i]);

  // What the edit left alone keeps its bytes: the text before each document's value, and
  // every top-level entry whose value is the same.
  const std::string_view out = spliced.text;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const YAMLDocument& d = nodes.documents[i];
    if (d.root == kNoYAMLNode) continue;
    const YAMLNode& root = d.nodes[d.root];
    const std::string_view head =
        std::string_view(text).substr(d.span.begin, root.propertiesBegin - d.span.begin);
    // Searched for anywhere in the output, since edits in earlier documents shift the offsets.
    // This shows that the bytes survive, not where they stand.
    Require(out.find(head) != std::string_view::npos,
            "the text before a document's value changed:\n" + spliced.text, text);
    // Entries can be followed by key only when the document was a map and still is one; an edit
    // that replaced the root leaves nothing to compare.
    if (root.kind != YAMLNodeKind::Mapping || !before[i].isMap() || !after[i].isMap()) continue;
    for (std::uint32_t k = 0; k < root.size; ++k) {
      const YAMLNode& key = d.key(root, k);
      const YAMLNode& value = d.value(root, k);
      const Value* was = before[i].asMap().find(key.text);
      const Value* now = after[i].asMap().find(key.text);
      if (!was || !now || !SameValueInOrder(*was, *now)) continue;
      // A null written as nothing has no text after the key, so the larger of the two ends keeps
      // the slice from stopping before the key does.
      const std::size_t end = std::max(key.span.end, value.span.end);
      const std::string_view entry =
          std::string_view(text).substr(key.propertiesBegin, end - key.propertiesBegin);
      Require(
          out.find(entry) != std::string_view::npos,
          "an entry the edit left alone changed: " + std::string(entry) + "\nin\n" + spliced.text,
          text);
    }
  }
}

}  // namespace tavlo::fuzzing
