#include "tavlo/render.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "tavlo/formats/internal/json_string.hpp"
#include "tavlo/notation/internal/coerce.hpp"
#include "value/internal/nesting_level.hpp"
#include "value/print.hpp"
#include "value/time.hpp"

namespace tavlo {

std::expected<std::string, std::string> EncodeJSONString(std::string_view s) {
  std::string out;
  AppendJSONString(out, s, JSONEscaping::HTMLSafe);
  return out;
}

StringEncoder marshalString = &EncodeJSONString;

void MarshalOptions::AppendIndent(std::string& out, std::size_t level) const {
  for (std::size_t i = 0; i < level; ++i) out += Indent;
}

void MarshalOptions::AppendSeparator(std::string& out, std::size_t level) const {
  if (Indent.empty()) {
    out.push_back(',');
    out += Spacer;
  } else {
    out.push_back('\n');
    AppendIndent(out, level);
  }
}

std::string MarshalOptions::GetIndent(std::size_t level) const {
  std::string out;
  AppendIndent(out, level);
  return out;
}

std::string MarshalOptions::GetSeparator(std::size_t level) const {
  std::string out;
  AppendSeparator(out, level);
  return out;
}

namespace {

// Longer strings (or any with a line feed) become `@file` when UseFile is set.
constexpr std::size_t kMaxInlineString = 50;

bool hasOuterSpace(std::string_view s) { return TrimSpace(s).size() != s.size(); }

// Go-style printability: letters, marks, numbers, punctuation, symbols and the ASCII space.
bool isPrintable(std::int32_t r) {
  if (r == ' ') return true;
  switch (utf8proc_category(r)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM:
    case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

void appendHex(std::string& out, std::uint32_t v, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out.push_back(kHex[(v >> shift) & 0xF]);
}

// Used when marshalString fails: invalid UTF-8 runs become one U+FFFD each, then the text is
// double-quoted with backslash escapes for everything that is not printable.
std::string fallbackQuote(std::string_view s) {
  std::string out = "\"";
  bool inInvalidRun = false;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t width = 1;
    const std::int32_t r = DecodeRune(s, i, width);
    const bool invalid = r == kReplacementChar && width == 1;
    i += width;
    if (invalid) {
      if (!inInvalidRun) AppendRune(out, kReplacementChar);
      inInvalidRun = true;
      continue;
    }
    inInvalidRun = false;
    switch (r) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\a':
        out += "\\a";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\v':
        out += "\\v";
        continue;
      default:
        break;
    }
    if (r < 0x20 || r == 0x7F) {
      out += "\\x";
      appendHex(out, std::uint32_t(r), 2);
    } else if (isPrintable(r)) {
      AppendRune(out, r);
    } else if (r < 0x10000) {
      out += "\\u";
      appendHex(out, std::uint32_t(r), 4);
    } else {
      out += "\\U";
      appendHex(out, std::uint32_t(r), 8);
    }
  }
  out.push_back('"');
  return out;
}

// Appends a text key; true when it had to be quoted.
bool appendStringKey(std::string& out, std::string_view key) {
  if (shouldQuoteKey(key)) {
    out += quoteString(key);
    return true;
  }
  out += key;
  return false;
}

// Appends a key of another kind, unquoted so that it reads back as its kind: a time in
// RFC 3339, null as `null`, anything else in its printed form, with a backslash before each
// character that the path reader would take as syntax (`2\.5` is the Float key 2.5, not 2
// then 5).
void appendOtherKey(std::string& out, const Value& key) {
  std::string printed;
  if (key.isTime())
    AppendRFC3339(printed, key.asTime());
  else if (key.isNull())
    printed = "null";
  else
    AppendPrinted(printed, key);
  for (const char c : printed) {
    if (containsAnyRune(std::string_view(&c, 1), "\".[]{}:^,\\")) out.push_back('\\');
    out.push_back(c);
  }
}

// Appends a key of any kind; true when it had to be quoted.
bool appendMapKey(std::string& out, const Value& key) {
  if (key.isString()) return appendStringKey(out, key.asString());
  appendOtherKey(out, key);
  return false;
}

class Renderer {
 public:
  Renderer(std::string& out, const MarshalOptions& options) : out_(out), options_(options) {}

  // Where a map sits decides whether a single entry may continue the key path.
  enum class Place { Plain, ListItem, AfterQuotedKey };

  void render(std::size_t level, bool fromKey, const Value& value, Place place = Place::Plain) {
    // Host-built data may nest without bound (even hold itself); stop where the printed
    // form stops too.
    const NestingLevel nesting(depth_);
    if (nesting.tooDeep() && !value.isScalar()) {
      if (fromKey) prefix();
      out_ += "...";
      return;
    }
    switch (value.kind()) {
      case Kind::Null:
        if (fromKey) prefix();
        out_ += "null";
        break;
      case Kind::Map:
        renderMap(level, fromKey, place, value.asMap());
        break;
      case Kind::AnyMap:
        renderAnyMap(level, fromKey, place, value.asAnyMap());
        break;
      case Kind::List:
        renderList(level, fromKey, value.asList());
        break;
      case Kind::String:
        renderString(fromKey, place, value.asString());
        break;
      default:
        if (fromKey) prefix();
        AppendPrinted(out_, value);
        break;
    }
  }

 private:
  void prefix() {
    out_.push_back(':');
    out_ += options_.Spacer;
  }
  void indent(std::size_t level) { options_.AppendIndent(out_, level); }
  void separator(std::size_t level) { options_.AppendSeparator(out_, level); }
  void open(char bracket, std::size_t level) {
    out_.push_back(bracket);
    if (!options_.Indent.empty()) {
      out_.push_back('\n');
      indent(level + 1);
    }
  }
  void close(char bracket, std::size_t level) {
    if (!options_.Indent.empty()) {
      out_.push_back('\n');
      indent(level);
    }
    out_.push_back(bracket);
  }

  void renderString(bool fromKey, Place place, std::string_view s) {
    if (fromKey) prefix();
    // A whole text that is just a string is read with object detection, which takes a `:`
    // or `^` in it for a property; quoting keeps it a string.
    const bool alone = !fromKey && place == Place::Plain;
    if (options_.UseFile && (s.size() > kMaxInlineString || s.find('\n') != s.npos)) {
      out_ += "@file";
    } else if (shouldQuoteStringValue(s) || (alone && containsAnyRune(s, ":^"))) {
      out_ += quoteString(s);
    } else {
      out_ += s;
    }
  }

  void renderList(std::size_t level, bool fromKey, const List& list) {
    if (fromKey) prefix();
    open('[', level);
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i) separator(level + 1);
      render(level + 1, false, list[i], Place::ListItem);
    }
    close(']', level);
  }

  // Whether a single-entry map can be written as a continuation of the key path
  // (`key.sub: value`, or `sub: value` on its own) and still read back as itself. Inside a
  // list `sub: value` would read back as one string. A quoted name ends at its closing
  // quote, so nothing may follow it but the value. After a dot, a key that must stay quoted
  // to remain text (empty, or coercible such as `1` or `null`) loses its quotes: the path
  // reader joins a quoted segment to the text before it. All of these print in braces.
  template <class Entry>
  static bool collapses(bool fromKey, Place place, const Entry& entry) {
    if (place != Place::Plain) return false;
    if constexpr (std::is_same_v<Entry, Map::Entry>) {
      return !fromKey || (!entry.first.empty() && !canCoerce(entry.first));
    } else {
      if (!fromKey || !entry.first.isString()) return true;
      const std::string_view key = entry.first.asString();
      return !key.empty() && !canCoerce(key);
    }
  }

  // `keyOf(entry)` appends the printed key of an entry and tells whether it was quoted.
  template <class Entries, class KeyOf>
  void renderFields(std::size_t level, bool fromKey, Place place, const Entries& entries,
                    KeyOf&& keyOf) {
    if (entries.empty() && fromKey) {
      // `key{}` is not read as a key with an empty map at the top of one-line text (object
      // detection looks for a colon), so an empty map takes the colon a scalar would.
      prefix();
    }
    if (entries.size() == 1 && collapses(fromKey, place, *entries[0])) {
      // A single entry continues the key path: foo.bar: 1, or key: value on its own.
      if (fromKey) out_.push_back('.');
      const bool quoted = keyOf(*entries[0]);
      render(level, true, entries[0]->second, quoted ? Place::AfterQuotedKey : Place::Plain);
      return;
    }
    open('{', level);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i) separator(level + 1);
      const bool quoted = keyOf(*entries[i]);
      render(level + 1, true, entries[i]->second, quoted ? Place::AfterQuotedKey : Place::Plain);
    }
    close('}', level);
  }

  void renderMap(std::size_t level, bool fromKey, Place place, const Map& map) {
    const auto keyOf = [&](const Map::Entry& e) { return appendStringKey(out_, e.first); };
    if (options_.SortKeys) return renderFields(level, fromKey, place, map.sorted(), keyOf);
    std::vector<const Map::Entry*> entries;
    entries.reserve(map.size());
    for (const Map::Entry& e : map.entries()) entries.push_back(&e);
    renderFields(level, fromKey, place, entries, keyOf);
  }

  void renderAnyMap(std::size_t level, bool fromKey, Place place, const AnyMap& map) {
    // Ordered by the printed text of each key, not by kind.
    std::vector<const AnyMap::Entry*> entries;
    entries.reserve(map.size());
    const auto keyOf = [&](const AnyMap::Entry& e) { return appendMapKey(out_, e.first); };
    if (!options_.SortKeys) {
      for (const AnyMap::Entry& e : map.entries()) entries.push_back(&e);
      return renderFields(level, fromKey, place, entries, keyOf);
    }
    std::vector<std::pair<std::string, const AnyMap::Entry*>> keyed;
    keyed.reserve(map.size());
    for (const AnyMap::Entry& e : map.entries()) keyed.emplace_back(ToString(e.first), &e);
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& k : keyed) entries.push_back(k.second);
    renderFields(level, fromKey, place, entries, keyOf);
  }

  std::string& out_;
  const MarshalOptions& options_;
  std::size_t depth_ = 0;
};

}  // namespace

bool containsAnyRune(std::string_view s, std::string_view chars) noexcept {
  return s.find_first_of(chars) != std::string_view::npos;
}

namespace {
// C0 controls, NUL among them, print as escapes inside quotes: a command-line argument
// cannot hold a NUL, and the others are invisible or move the cursor.
bool hasControl(std::string_view s) noexcept {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}
}  // namespace

bool shouldQuoteKey(std::string_view s) {
  return s.empty() || canCoerce(s) || hasOuterSpace(s) || s.find("//") != s.npos ||
         containsAnyRune(s, "\".[]{}:^,\\") || hasControl(s);
}

bool shouldQuoteStringValue(std::string_view s) {
  return s.empty() || s == "undefined" || canCoerce(s) || hasOuterSpace(s) || s[0] == '@' ||
         s[0] == '%' || s.find("//") != s.npos ||
         containsAnyRune(s, std::string_view("\"[],{}\\", 7)) || hasControl(s);
}

std::string quoteString(std::string_view s) {
  auto encoded = marshalString(s);
  if (encoded) return std::move(*encoded);
  return fallbackQuote(s);
}

std::string renderStringKey(std::string_view s) {
  std::string out;
  appendStringKey(out, s);
  return out;
}

std::string renderMapKey(const Value& key) {
  std::string out;
  appendMapKey(out, key);
  return out;
}

void renderValue(std::string& out, const MarshalOptions& options, std::size_t level, bool fromKey,
                 const Value& value) {
  Renderer(out, options).render(level, fromKey, value);
}

std::string Marshal(const Value& input, const MarshalOptions& options) {
  std::string out;
  renderValue(out, options, 0, false, input);
  return out;
}

std::string MarshalCLI(const Value& input) { return MarshalCLI(input, KeyOrder::Sorted); }

std::string MarshalCLI(const Value& input, KeyOrder order) {
  MarshalOptions options{"", " ", true};
  options.SortKeys = order == KeyOrder::Sorted;
  std::string out = Marshal(input, options);
  if (out.size() >= 2 && out.front() == '{' && out != "{}") {
    out.pop_back();
    out.erase(0, 1);
  }
  return out;
}

std::string MarshalPretty(const Value& input) {
  return Marshal(input, MarshalOptions{"  ", " ", false});
}

}  // namespace tavlo
