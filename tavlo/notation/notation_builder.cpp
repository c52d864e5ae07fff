// Building the value while reading the notation. The reading follows the parser step by step
// (the same scanner, the same value rules); where the parser would record an operation at a
// path, the builder stores the value at once, into the container of the object or list being
// read. A container is made only when its first value arrives, the way applying the first
// operation below it would make it, and it is found again by key when a later object names
// the same place, so repeated names merge exactly as applied operations do. Everything the
// builder does not follow ends the build, and the caller takes the recorded route.
#include "tavlo/notation/internal/notation_builder.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <deque>
#include <string>
#include <vector>

#include "tavlo/notation/internal/coerce.hpp"
#include "tavlo/notation/internal/parser.hpp"
#include "tavlo/notation/internal/scanner.hpp"
#include "tavlo/notation/internal/value_reader.hpp"
#include "value/internal/arena.hpp"
#include "value/internal/double_chars.hpp"
#include "value/limits.hpp"

namespace tavlo::detail {

namespace {

// Bytes that end an unquoted name, or that the builder leaves to the recorded route (an
// index, a quote inside the name, an escape, a possible comment).
constexpr std::array<bool, 256> kNameStops = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view(":{}^][\"\\/")) t[c] = true;
  return t;
}();

// Powers of ten that doubles hold exactly.
constexpr std::array<double, 23> kPowersOfTen = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Levels of path below which every walk stays: well inside the applier's depth limit, which
// counts one level per key and per index of the full path.
constexpr std::size_t kMaxBuiltLevels = kMaxNestingDepth - 8;

class Builder {
 public:
  Builder(std::string_view text, const ParseOptions& options, Arena* arena)
      : arena_(arena),
        forceFloat_(options.ForceFloat64Numbers),
        wideAsFloat_(options.WideNumbersAsFloats),
        forceStringKeys_(options.ForceStringKeys),
        fileInput_(options.EnableFileInput) {
    scan_.reset(text);
  }

  // With `detected`, the text is read as the body of an object, as if object detection had
  // wrapped it in braces. The closing brace it would add stands at the end of the text: where
  // the object would end at a brace of the text's own, the wrapped text has the added one
  // left over, an error.
  std::optional<Value> run(bool detected) {
    if (detected) {
      ++depth_;
      const Target whole;
      Scope s = scopeAt(whole, false);
      skipSpace();
      if (scan_.atEnd()) return Value::NewMap();
      if (!parseObject(whole, s) || !scan_.atEnd()) return std::nullopt;
      return std::move(result_);
    }
    if (!parseValue(Target{}, false)) return std::nullopt;
    scan_.skipWhitespace();
    if (!scan_.skipComments(scan_.next())) scan_.back();
    if (!scan_.atEnd()) return std::nullopt;
    return std::move(result_);
  }

 private:
  // The container that the values of one object or list go into, and how it is reached from
  // the container of the enclosing one. It is made (or found) when its first value arrives.
  struct Scope {
    enum class Reach { Whole, Name, Item };
    Scope* parent = nullptr;
    Reach reach = Reach::Whole;
    std::string_view name;   // Name: the key path, in the parent's map
    bool oneKey = false;     // Name: a single key (a quoted name keeps its dots)
    std::size_t index = 0;   // Item: the position in the parent's list
    bool list = false;       // the container is a List (else a Map)
    std::size_t levels = 0;  // levels of path walked to reach the container
    std::size_t depth = 0;   // the reading's nesting where the object or list starts
    bool made = false;
    Value container;
    // A new list's items, gathered until the list ends and then built at their exact count
    // into `slot`, the list's place (held empty meanwhile); a list found in place takes its
    // items directly.
    std::vector<Value>* items = nullptr;
    Value* slot = nullptr;
  };

  // The items of a list scope, gathered or in place.
  struct Items {
    List* list;
    std::vector<Value>* gathered;
    std::size_t size() const { return list ? list->size() : gathered->size(); }
    Value& operator[](std::size_t i) { return list ? (*list)[i] : (*gathered)[i]; }
    void push(Value v) {
      if (list)
        list->push_back(std::move(v));
      else
        gathered->push_back(std::move(v));
    }
  };
  static Items itemsOf(Scope& s) {
    return s.items ? Items{nullptr, s.items} : Items{&s.container.asList(), nullptr};
  }

  // A list scope takes the list in `slot` when there is one, the way applying an index
  // would, and otherwise gathers a new one for that place.
  void placeList(Scope& s, Value& slot) {
    if (slot.isList()) {
      s.container = slot;
      return;
    }
    slot = Value();
    while (gathered_.size() <= s.depth) gathered_.emplace_back();
    s.items = &gathered_[s.depth];
    s.items->clear();
    s.slot = &slot;
  }

  // Where one value goes: the whole result, a name in an object, or an item of a list.
  struct Target {
    Scope* scope = nullptr;  // null for the whole result
    std::string_view name;
    bool quoted = false;
    std::size_t index = 0;
    std::size_t segments = 0;  // keys in `name`
  };

  // A new container for entries at `levels`, with room for as many as the last one
  // finished there held: the records of a list tend to share one shape.
  Value newContainer(bool list, std::size_t levels) const {
    const std::size_t room = std::max<std::size_t>(sizeHint_[levels], list ? 2 : 4);
    if (list) return Value::FromList(List::WithCapacity(room, arena_));
    return Value::FromMap(Map::WithCapacity(room, arena_));
  }

  // The container of `kind` under `key` (its entries at `levels`), put in place of any other
  // value there.
  Value descend(Map& map, std::string_view key, bool list, std::size_t levels) const {
    if (Value* slot = map.find(key)) {
      if (list ? slot->isList() : slot->isMap()) return *slot;
    }
    Value made = newContainer(list, levels);
    map.set(key, made);
    return made;
  }

  // Walks all but the last key of `name` from `map` (its entries at `levels`), making maps on
  // the way; the map that holds the last key, and that key.
  Map* walkToLast(Map* map, std::string_view name, bool oneKey, std::size_t levels,
                  std::string_view& last) const {
    if (!oneKey) {
      for (std::size_t dot = name.find('.'); dot != std::string_view::npos; dot = name.find('.')) {
        Value next = descend(*map, name.substr(0, dot), false, ++levels);
        map = &next.asMap();
        name.remove_prefix(dot + 1);
      }
    }
    last = name;
    return map;
  }

  // The scope's container, made or found the way applying the first operation below it
  // would; false when the builder does not follow (a list would grow past its end).
  bool resolve(Scope& s) {
    if (s.made) return true;
    switch (s.reach) {
      case Scope::Reach::Whole:
        if (s.list) {
          placeList(s, result_);
          break;
        }
        if (!result_.isMap()) result_ = newContainer(false, s.levels);
        s.container = result_;
        break;
      case Scope::Reach::Name: {
        if (!resolve(*s.parent)) return false;
        std::string_view last;
        Map* map =
            walkToLast(&s.parent->container.asMap(), s.name, s.oneKey, s.parent->levels, last);
        if (s.list)
          placeList(s, map->at(last));
        else
          s.container = descend(*map, last, false, s.levels);
        break;
      }
      case Scope::Reach::Item: {
        if (!resolve(*s.parent)) return false;
        Items items = itemsOf(*s.parent);
        if (s.index > items.size()) return false;
        if (s.index == items.size()) items.push(Value());
        Value& slot = items[s.index];
        if (s.list) {
          placeList(s, slot);
          break;
        }
        if (!slot.isMap()) slot = newContainer(false, s.levels);
        s.container = slot;
        break;
      }
    }
    s.made = true;
    return true;
  }

  // Remembers the size of a finished container for the next one at its level.
  // Puts a gathered list in its place; remembers a map's size for the next one at its level.
  void finish(Scope& s) {
    if (!s.made) return;
    if (s.items) {
      List* list = List::WithCapacity(s.items->size(), arena_);
      list->reserve(s.items->size());
      for (Value& item : *s.items) list->push_back(std::move(item));
      s.items->clear();
      *s.slot = Value::FromList(list);
      return;
    }
    if (!s.list) sizeHint_[s.levels] = std::uint32_t(s.container.asMap().size());
  }

  // Stores `v` where `t` points, as an operation setting it there would.
  bool store(const Target& t, Value v) {
    if (t.scope == nullptr) {
      result_ = std::move(v);
      return true;
    }
    Scope& s = *t.scope;
    if (s.levels + t.segments + 2 > kMaxBuiltLevels || (!s.made && !resolve(s))) return false;
    if (s.list) {
      Items items = itemsOf(s);
      if (t.index > items.size()) return false;
      if (t.index == items.size())
        items.push(std::move(v));
      else
        items[t.index] = std::move(v);
      return true;
    }
    std::string_view last;
    Map* map = walkToLast(&s.container.asMap(), t.name, t.segments == 1, s.levels, last);
    map->set(last, std::move(v));
    return true;
  }

  // A scope for an object or list read at `t`, inside `t`'s scope.
  Scope scopeAt(const Target& t, bool list) const {
    Scope s;
    s.list = list;
    s.depth = depth_;
    if (t.scope == nullptr) {
      // A list at the top is reached through the empty key, a level of its own.
      s.levels = list ? 1 : 0;
      return s;
    }
    s.parent = t.scope;
    if (t.scope->list) {
      s.reach = Scope::Reach::Item;
      s.index = t.index;
      s.levels = t.scope->levels + 1;
    } else {
      s.reach = Scope::Reach::Name;
      s.name = t.name;
      s.oneKey = t.segments == 1;
      s.levels = t.scope->levels + t.segments;
    }
    return s;
  }

  // Whether an unquoted key is a non-empty text key: one that no coercion takes.
  bool textKey(std::string_view key) const {
    if (key.empty()) return false;
    if (forceStringKeys_) return true;
    const auto c = static_cast<unsigned char>(key[0] | 0x20);
    // A key that starts with a letter coerces only as one of three words.
    if (c >= 'a' && c <= 'z' && key != "null" && key != "true" && key != "false") return true;
    return !(canCoerce(key) && coerceKey(key, forceFloat_).ok);
  }

  // Whether every key of an unquoted name is a non-empty text key.
  bool textKeys(std::string_view name, std::size_t& segments) const {
    segments = 0;
    for (;;) {
      const std::size_t dot = name.find('.');
      if (!textKey(name.substr(0, dot))) return false;
      ++segments;
      if (dot == std::string_view::npos) return true;
      name.remove_prefix(dot + 1);
    }
  }

  void skipSpace() { SkipSpace(scan_); }

  // The next byte, or kEOF: compared only with ASCII characters, it tells what the next code
  // point would.
  std::int32_t peekByte() const {
    const std::string_view src = scan_.text();
    const std::size_t i = scan_.position();
    return i < src.size() ? static_cast<unsigned char>(src[i]) : kEOF;
  }

  void skipByte() { scan_.seek(scan_.position() + 1); }

  // The value of the most common coercible texts, read at once: `null`, `true`, `false`, a
  // decimal integer of up to 18 digits and a decimal with a fraction. The same value the
  // coercion rule gives; false for every other text, which that rule then decides.
  bool plainScalar(std::string_view text, Value& out) const {
    if (text == "null") return true;
    if (text == "true" || text == "false") {
      out = Value(text[0] == 't');
      return true;
    }
    const bool negative = text[0] == '-';
    const std::size_t from = negative ? 1 : 0;
    std::size_t i = from;
    std::uint64_t digits = 0;  // exact while there are at most 19 digits
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      digits = digits * 10 + (text[i++] - '0');
    const std::size_t whole = i - from;
    if (whole == 0) return false;
    if (i == text.size()) {
      if (forceFloat_ || whole > 18) return false;
      const auto n = static_cast<std::int64_t>(digits);
      out = Value(negative ? -n : n);
      return true;
    }
    if (text[i] != '.') return false;
    const std::size_t point = i++;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      digits = digits * 10 + (text[i++] - '0');
    const std::size_t fraction = i - point - 1;
    if (i != text.size() || fraction == 0) return false;
    double d;
    if (whole + fraction <= 15 && fraction < kPowersOfTen.size()) {
      // Both operands are exact doubles (the digits stay below 2^53), so the one rounding of
      // the division gives the correctly rounded value, as reading the text does.
      d = static_cast<double>(digits) / kPowersOfTen[fraction];
    } else {
      const auto [end, ec] = ReadDouble(text.data() + from, text.data() + text.size(), d);
      if (ec != std::errc() || end != text.data() + text.size()) return false;
    }
    out = Value(negative ? -d : d);
    return true;
  }

  bool storeText(const Target& t, std::string_view text) {
    if (!text.empty()) {
      // Text that starts with a letter other than those of `null`, `true`, `false` and
      // `undefined` stays text.
      const auto c = static_cast<unsigned char>(text[0] | 0x20);
      if (c >= 'a' && c <= 'z' && c != 'n' && c != 't' && c != 'f' && c != 'u')
        return store(t, Value(text, arena_));
      if (Value plain; plainScalar(text, plain)) return store(t, std::move(plain));
      if (fileInput_ && text[0] == '@' && text.size() >= 2) return false;
      if (text[0] == '%') {
        Base64Result decoded = DecodeBase64(text.substr(1));
        if (!decoded) return false;
        return store(t, Value::FromBytes(*decoded));
      }
      if (text == "undefined") return false;
      if (canCoerce(text)) {
        Coerced c = coerceValue(text, forceFloat_, wideAsFloat_);
        if (c.ok) return store(t, std::move(c.value));
        // The parser reports it.
        if (c.outOfRange) return false;
      }
    }
    return store(t, Value(text, arena_));
  }

  // After the opening quote of a quoted value.
  bool parseQuotedValue(const Target& t) {
    const std::string_view src = scan_.text();
    const std::size_t from = scan_.position();
    std::size_t i = from;
    while (i < src.size() && src[i] != '"' && src[i] != '\\') ++i;
    if (i < src.size() && src[i] == '"') {
      scan_.seek(i + 1);
      return store(t, Value(src.substr(from, i - from), arena_));
    }
    buf_.clear();
    if (scan_.parseQuoted(buf_, false)) return false;
    return store(t, Value(std::string_view(buf_), arena_));
  }

  bool parseValue(const Target& t, bool terminateComma) {
    // What the builder does with a value: it stores it at `t`.
    struct Sink {
      static constexpr bool validUTF8() { return true; }
      Builder& builder;
      const Target& t;
      bool forceFloat() const { return builder.forceFloat_; }
      bool subObject() { return builder.parseSubObject(t); }
      bool list() { return builder.parseList(t); }
      bool quoted() { return builder.parseQuotedValue(t); }
      bool text(std::string_view text) { return builder.storeText(t, text); }
    };
    Sink sink{*this, t};
    return ReadValue(scan_, buf_, terminateComma, sink);
  }

  bool parseSubObject(const Target& t) {
    if (++depth_ >= kMaxNestingDepth) return false;
    Scope s = scopeAt(t, false);
    if (!parseObject(t, s)) return false;
    if (!scan_.expect('}')) return false;
    skipSpace();
    if (scan_.atLineComment()) scan_.skipComments(scan_.next());
    finish(s);
    --depth_;
    return true;
  }

  // A property name, as the parser reads one; false for the forms the builder leaves alone.
  bool parseName(Target& t) {
    skipSpace();
    const std::string_view src = scan_.text();
    std::size_t i = scan_.position();
    if (i < src.size() && src[i] == '"') {
      const std::size_t from = i + 1;
      std::size_t end = from;
      while (end < src.size() && src[end] != '"' && src[end] != '\\') ++end;
      if (end >= src.size() || src[end] != '"') return false;
      t.name = src.substr(from, end - from);
      t.quoted = true;
      t.segments = 1;
      scan_.seek(end + 1);
      skipSpace();
      return true;
    }
    const std::size_t from = i;
    bool dotted = false;
    for (; i < src.size(); ++i) {
      const auto c = static_cast<unsigned char>(src[i]);
      dotted |= c == '.';
      if (!kNameStops[c]) continue;
      if (c == '[' || c == '"' || c == '\\') return false;
      if (c == '/') {
        if (i + 1 < src.size() && src[i + 1] == '/') return false;
        continue;
      }
      break;
    }
    scan_.seek(i);
    t.name = TrimValue(src.substr(from, i - from));
    t.quoted = false;
    if (!dotted) {
      t.segments = 1;
      return textKey(t.name);
    }
    return textKeys(t.name, t.segments);
  }

  bool parseObject(const Target& at, Scope& s) {
    skipSpace();
    if (peekByte() == '}') {
      if (!store(at, Value::NewMap())) return false;
    }
    for (;;) {
      skipSpace();
      const std::int32_t p = peekByte();
      if (p == ',') {
        skipByte();
        continue;
      }
      if (scan_.atLineComment()) {
        scan_.skipComments(scan_.next());
        continue;
      }
      if (p == '}' || p == kEOF) return true;
      Target t;
      t.scope = &s;
      if (!parseName(t)) return false;
      const std::int32_t r = peekByte();
      if (r == ':')
        skipByte();
      else if (r != '{')
        return false;
      if (!parseValue(t, true)) return false;
    }
  }

  bool parseList(const Target& at) {
    if (++depth_ >= kMaxNestingDepth) return false;
    skipSpace();
    if (peekByte() == ']') {
      skipByte();
      --depth_;
      return store(at, Value::NewList());
    }
    Scope s = scopeAt(at, true);
    Target item;
    item.scope = &s;
    for (std::size_t i = 0;; ++i) {
      item.index = i;
      if (!parseValue(item, true)) return false;
      skipSpace();
      const std::int32_t p = peekByte();
      if (p == ']') {
        skipByte();
        finish(s);
        --depth_;
        return true;
      }
      if (p != ',') return false;
      skipByte();
    }
  }

  Scanner scan_;
  Arena* arena_;
  // The size of the last container finished at each level of path.
  std::array<std::uint32_t, kMaxBuiltLevels + 1> sizeHint_{};
  std::string buf_;
  Value result_;
  // Item buffers of the lists being gathered, one per nesting; elements never move.
  std::deque<std::vector<Value>> gathered_;
  std::size_t depth_ = 0;
  bool forceFloat_;
  bool wideAsFloat_;
  bool forceStringKeys_;
  bool fileInput_;
};

}  // namespace

std::optional<Value> BuildNotation(std::string_view input, const ParseOptions& options) {
  if (options.DebugLogger || !IsValidUTF8(input)) return std::nullopt;
  // Large texts are built in an arena: no allocator call per value, and one step to drop.
  std::optional<ArenaBuilder> arena;
  if (input.size() >= kArenaMinInput) arena.emplace();
  Arena* room = arena ? &arena->get() : nullptr;
  Document scratch(options);
  const bool detected = options.EnableObjectDetection && Parser(scratch).findsProperty(input);
  return Builder(input, options, room).run(detected);
}

}  // namespace tavlo::detail
