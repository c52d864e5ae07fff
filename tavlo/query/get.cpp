// GetPath: the pipe loop, the stage loop and the navigation steps (properties, recursive
// search, projections, flattening, indexes and slices).
#include "tavlo/get.hpp"

#include <algorithm>

#include "tavlo/notation/internal/coerce.hpp"
#include "tavlo/notation/internal/path_syntax.hpp"
#include "tavlo/query/internal/path_query.hpp"
#include "value/internal/nesting_level.hpp"
#include "value/print.hpp"

namespace tavlo {

GetResult GetPath(std::string_view path, const Value& input, const GetOptions& options) {
  return detail::getPathAtDepth(path, input, options, 0);
}

namespace detail {

namespace {

constexpr std::string_view kNameTerminators = ".[|,}]";
constexpr std::string_view kBracketTerminators = "|";

// The range check must come before the cast to char, which would otherwise fold larger code points
// onto ASCII: U+012E would become 0x2E, a dot, and end a name.
bool isTerminator(std::int32_t r, std::string_view terminators) noexcept {
  return r >= 0 && r < 0x80 && terminators.find(char(r)) != std::string_view::npos;
}

void appendRune(std::string& out, std::int32_t r) {
  if (r >= 0 && r < 0x80) {
    out.push_back(char(r));
  } else {
    AppendRune(out, r);
  }
}

// The code-point length that indexes and slices count against.
std::int64_t indexLength(const Value& v) noexcept {
  // Bytes count in bytes and lists in items; only strings count in code points, which takes a pass
  // over the text. Other kinds have length 0, so getPathIndex finds any index on them out of
  // range.
  switch (v.kind()) {
    case Kind::Bytes:
      return static_cast<std::int64_t>(v.asString().size());
    case Kind::List:
      return static_cast<std::int64_t>(v.asList().size());
    case Kind::String:
      return static_cast<std::int64_t>(RuneCount(v.asString()));
    default:
      return 0;
  }
}

}  // namespace

GetResult getPathAtDepth(std::string_view path, const Value& input, const GetOptions& options,
                         std::size_t depth) {
  PathQuery query(path, options, depth);
  return query.run(input);
}

// A nested query is handed its parent's budget, so field queries add to the same totals as the
// query around them. Without one, budget_ points into this very object, which therefore has to
// stay where it is.
PathQuery::PathQuery(std::string_view path, const GetOptions& options, std::size_t depth,
                     QueryBudget* budget)
    : scan_(options.DebugLogger),
      depth_(depth),
      ownBudget_{options.MaxResults, options.MaxSteps},
      budget_(budget ? budget : &ownBudget_) {
  scan_.reset(path);
}

// The amounts are added first and compared afterwards, so reaching a limit exactly is allowed:
// with maxResults 10, the tenth item passes and the eleventh fails. Totals are not given back when
// items are later dropped.
Error PathQuery::spend(std::size_t steps, std::size_t results) {
  budget_->steps += steps;
  budget_->results += results;
  if (budget_->results > budget_->maxResults)
    return scan_.error(1, "query builds more than %d result items",
                       static_cast<std::int64_t>(budget_->maxResults));
  if (budget_->steps > budget_->maxSteps)
    return scan_.error(1, "query visits more than %d values",
                       static_cast<std::int64_t>(budget_->maxSteps));
  return {};
}

PathQuery::~PathQuery() = default;

// Field selection calls this once per input with the same query object. Only position and depth
// are reset; parsed filters, scanned selections and the budget carry over, so nothing is parsed
// twice but the costs add up.
GetResult PathQuery::rerun(const Value& input, std::size_t depth) {
  scan_.seek(0);
  depth_ = depth;
  return run(input);
}

GetResult PathQuery::run(const Value& input) { return runFrom(input, false); }

// Each stage's value is the next one's input, and found is that of the last stage. getPath stops
// in front of the pipe, so it is consumed here; otherwise the next stage would stop at once on the
// same character. An empty path returns the input with found false.
GetResult PathQuery::runFrom(Value current, bool found) {
  while (!scan_.atEnd()) {
    GetResult stage = getPath(current);
    if (stage.error) return {Value(), false, std::move(stage.error)};
    current = std::move(stage.value);
    found = stage.found;
    if (scan_.peek() == '|') scan_.next();
  }
  return {std::move(current), found, {}};
}

// project and getFiltered come back here for each item, so chained projections recurse; the level
// check turns excessive nesting into an error.
GetResult PathQuery::getPath(const Value& input) {
  const NestingLevel level(depth_);
  if (level.tooDeep()) return {Value(), false, scan_.nestingError("query")};
  return continueStage(input, false);
}

GetResult PathQuery::continueStage(Value current, bool found) {
  for (;;) {
    switch (scan_.peek()) {
      // Names end in front of these characters without taking them. If they were not skipped,
      // getProp would read an empty name at the same position forever.
      case ',':
      case ']':
      case '}':
        scan_.next();
        continue;
      case '|':
      case kEOF:
        return {std::move(current), found, {}};
      // On a list the dot hands the rest of the stage to project, which is why the loop returns
      // there. On anything else it is a mere separator. Recursive search yields a list, so it is
      // projected too, and a bare ..id therefore loses its null matches.
      case '.': {
        scan_.next();
        if (scan_.peek() == '.') {
          scan_.next();
          GetResult matches = getPropRecursive(current);
          if (matches.error) return matches;
          current = std::move(matches.value);
        }
        if (current.isList()) return project(current);
        continue;
      }
      case '[': {
        scan_.next();
        if (scan_.peek() == ']') {
          scan_.next();
          current = flatten(current);
          if (current.isList()) {
            // The size is known only once the list has been flattened, so here the charge comes
            // after the work.
            if (Error err = spend(0, current.asList().size())) return {Value(), false, err};
          }
        } else {
          GetResult indexed = getPathIndex(current);
          if (indexed.error) return indexed;
          current = std::move(indexed.value);
        }
        // An index counts as found even when it is out of range, so a projection keeps its place:
        // a.[5] over [[1],[2]] gives two nulls, whereas a missing key would drop the item.
        found = true;
        continue;
      }
      case '{': {
        scan_.next();
        GetResult fields = getFields(current);
        if (fields.error) return fields;
        current = std::move(fields.value);
        found = true;
        continue;
      }
      default: {
        GetResult prop = getProp(current);
        if (prop.error) return prop;
        current = std::move(prop.value);
        found = prop.found;
        continue;
      }
    }
  }
}

// Evaluates the same remaining path text once per item by seeking back to savedPos, and leaves the
// scanner where the last item ended. Items whose path is not found are dropped: .id over [{id: 1},
// {x: 2}] gives [1], while an id that is present but null is kept.
GetResult PathQuery::project(const Value& listValue) {
  const std::size_t savedPos = scan_.position();
  const List& items = listValue.asList();
  Value out = Value::NewList();
  List& outItems = out.asList();
  if (items.empty()) {
    // Nothing to evaluate against, but the scan must still reach the end of the stage.
    GetResult dry = getPath(Value());
    // The dry run uses a null, on which a valid step such as {a} fails because it needs a map.
    // That error says nothing about the path, so it is dropped and the end of the stage is found
    // by bracket counting.
    if (dry.error) skipStage(savedPos);
    return {std::move(out), true, {}};
  }
  // Charged at full size before the list is reserved, even if fewer items are kept in the end.
  if (Error err = spend(items.size(), items.size())) return {Value(), false, err};
  outItems.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    scan_.seek(savedPos);
    GetResult item = getPath(items[i]);
    if (item.error) return item;
    // If the scanner moved, there was a path to evaluate and found decides. If it did not, the
    // stage ended at the dot, and the items are copied without their nulls.
    if (scan_.position() > savedPos) {
      if (item.found) outItems.push_back(std::move(item.value));
    } else if (!items[i].isNull()) {
      outItems.push_back(items[i]);
    }
  }
  return {std::move(out), true, {}};
}

// Finds the end of the stage without evaluating it. A pipe inside brackets belongs to a nested
// path or expression and is passed over; the one that ends the stage is put back for runFrom. A
// closer without its opener makes the count negative, hence the test for open <= 0. buf_ serves
// only as scratch space.
void PathQuery::skipStage(std::size_t from) {
  scan_.seek(from);
  std::int64_t open = 0;
  for (;;) {
    const std::int32_t r = scan_.next();
    switch (r) {
      case kEOF:
        return;
      case '\\':
        scan_.parseEscape(buf_, false, false);
        break;
      case '"':
        if (scan_.parseQuoted(buf_, false)) return;
        break;
      case '[':
      case '{':
        ++open;
        break;
      case ']':
      case '}':
        --open;
        break;
      case '|':
        if (open <= 0) {
          scan_.back();
          return;
        }
        break;
      default:
        break;
    }
  }
}

PathQuery::Name PathQuery::parseGetProp() {
  scan_.skipWhitespace();
  Scan scan = parseUntil(0, kNameTerminators, true);
  if (scan.error) return {Value(), std::move(scan.error)};
  // An unquoted name may turn into a key of another type, which lets it match keys of an AnyMap
  // that are not text. Quoting any part of the name keeps it a string.
  if (!scan.quoted && canCoerce(buf_)) {
    Coerced c = coerceKey(buf_, false);
    if (c.ok) return {std::move(c.value), {}};
  }
  return {Value(buf_), {}, scan.quoted};
}

GetResult PathQuery::getProp(const Value& input) {
  Name name = parseGetProp();
  if (name.error) return {Value(), false, std::move(name.error)};
  scan_.trace("Getting key '%v'", name.value);
  // A quoted `"*"` is the key `*`.
  const bool wildcard = !name.quoted && name.value.isString() && name.value.asString() == "*";
  if (input.isMap()) {
    // Keys of a Map are text, so a name that was coerced to another type finds nothing here unless
    // it is quoted.
    if (!name.value.isString()) return {Value(), false, {}};
    const Map& map = input.asMap();
    if (wildcard) {
      if (Error err = spend(map.size(), map.size())) return {Value(), false, err};
      Value out = Value::NewList();
      out.asList().reserve(map.size());
      for (const Map::Entry* e : map.sorted()) out.asList().push_back(e->second);
      return {std::move(out), true, {}};
    }
    const Value* v = map.find(name.value.asString());
    if (!v) return {Value(), false, {}};
    return {*v, true, {}};
  }
  if (input.isAnyMap()) {
    const AnyMap& map = input.asAnyMap();
    if (wildcard) {
      if (Error err = spend(map.size(), map.size())) return {Value(), false, err};
      // Ordered by the keys' printed texts, the same texts key conversion produces.
      std::vector<std::pair<std::string, const Value*>> entries;
      entries.reserve(map.size());
      for (const AnyMap::Entry& e : map.entries())
        entries.emplace_back(ToString(e.first), &e.second);
      // The sort is stable, so keys that print alike keep the map's own order. Only pointers are
      // moved about; the values are copied once, afterwards.
      std::stable_sort(entries.begin(), entries.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      Value out = Value::NewList();
      out.asList().reserve(entries.size());
      for (const auto& e : entries) out.asList().push_back(*e.second);
      return {std::move(out), true, {}};
    }
    const Value* v = map.find(name.value);
    if (!v) return {Value(), false, {}};
    return {*v, true, {}};
  }
  // Looking up a key on a list or scalar is a miss, not an error, so a projection just drops that
  // item.
  scan_.trace("Cannot get key %v from input %v", name.value, input);
  return {Value(), false, {}};
}

// The name is compared literally, so an asterisk is no wildcard here. No match at all still counts
// as found, with an empty list.
GetResult PathQuery::getPropRecursive(const Value& input) {
  Name name = parseGetProp();
  if (name.error) return {Value(), false, std::move(name.error)};
  scan_.trace("Recursive getting key '%v'", name.value);
  Value out = Value::NewList();
  if (Error err = findPropRecursive(name.value, input, out.asList())) {
    return {Value(), false, std::move(err)};
  }
  return {std::move(out), true, {}};
}

// Matches are added before their own contents are searched, and a match does not stop the descent:
// looking for a in {"a": {"a": 1}} gives [{"a": 1}, 1]. Every value visited costs a step, scalars
// included, but only matches cost a result.
Error PathQuery::findPropRecursive(const Value& key, const Value& input, List& out) {
  if (Error err = spend(1, 0)) return err;
  if (!input.isList() && !input.isMap() && !input.isAnyMap()) return {};
  // The levels of the data, not of the query: a search reaches as deep as a document may
  // nest, wherever in the query it stands.
  const NestingLevel level(dataDepth_);
  if (level.tooDeep()) return scan_.nestingError("data");
  switch (input.kind()) {
    case Kind::Map: {
      // A key that is not text cannot match in this map, but the values are still searched, since
      // an AnyMap may lie deeper.
      const bool textKey = key.isString();
      for (const Map::Entry* e : input.asMap().sorted()) {
        if (textKey && e->first == key.asString()) {
          if (Error err = spend(0, 1)) return err;
          out.push_back(e->second);
        }
        if (Error err = findPropRecursive(key, e->second, out)) return err;
      }
      return {};
    }
    case Kind::AnyMap:
      // Sorted so that results come in a fixed order.
      for (const AnyMap::Entry* e : input.asAnyMap().sorted()) {
        if (AnyMap::KeyEqual(e->first, key)) {
          if (Error err = spend(0, 1)) return err;
          out.push_back(e->second);
        }
        if (Error err = findPropRecursive(key, e->second, out)) return err;
      }
      return {};
    case Kind::List: {
      const List& items = input.asList();
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (Error err = findPropRecursive(key, items[i], out)) return err;
      }
      return {};
    }
    default:
      return {};
  }
}

// Removes one level only: [1, [2, [3]], []] becomes [1, 2, [3]], the empty list leaving no trace.
// Anything but a list gives a default Value.
Value PathQuery::flatten(const Value& input) {
  scan_.trace("Flattening %v", input);
  if (!input.isList()) return Value();
  const List& items = input.asList();
  Value out = Value::NewList();
  List& flat = out.asList();
  flat.reserve(items.size());
  for (const Value& item : items) {
    if (item.isList()) {
      for (const Value& inner : item.asList()) flat.push_back(inner);
    } else {
      flat.push_back(item);
    }
  }
  return out;
}

PathQuery::IndexSpec PathQuery::parsePathIndex() {
  IndexSpec spec;
  scan_.skipWhitespace();
  const std::size_t start = scan_.position();
  // Starting with one open bracket makes nested pairs part of the content, so the scan stops at
  // the bracket that closes this one.
  Scan scan = parseUntil(1, kBracketTerminators);
  if (scan.error) {
    spec.error = std::move(scan.error);
    return spec;
  }
  std::string_view content = scan_.text().substr(start, scan_.position() - start);
  if (!scan.canSlice) {
    spec.ownedFilter = buf_;
    content = spec.ownedFilter;
  }
  // A pipe or the end of the path also stops the scan above, and both are reported here. The
  // length is at least 1 so that the error always marks something.
  if (!scan_.expect(']')) {
    spec.error = scan_.error(std::max<std::size_t>(1, scan_.position() - start),
                             "expected ']' after index or filter");
    return spec;
  }
  // Projections replay the same text, so this position is the same each time and serves
  // parseFilter as the key of its cache.
  spec.closePos = scan_.position() - 1;

  if (content.empty()) return spec;  // `[ ]` reads as index 0
  const std::size_t colon = content.find(':');
  if (colon == std::string_view::npos) {
    if (const std::optional<std::int64_t> index = ParseIndexNumber(content)) {
      spec.start = spec.stop = *index;
      return spec;
    }
  } else {
    const std::string_view first = content.substr(0, colon);
    std::string_view second = content.substr(colon + 1);
    second = second.substr(0, second.find(':'));  // parts after a second `:` are ignored
    // A missing start means 0 and a missing stop means -1, the last item; stops are inclusive. If
    // either part is not a number, the whole content is a filter, as with name == "a:b", where a
    // colon stands inside a string.
    const std::optional<std::int64_t> from =
        first.empty() ? std::optional<std::int64_t>(0) : ParseIndexNumber(first);
    const std::optional<std::int64_t> to =
        second.empty() ? std::optional<std::int64_t>(-1) : ParseIndexNumber(second);
    if (from && to) {
      spec.isSlice = true;
      spec.start = *from;
      spec.stop = *to;
      return spec;
    }
  }
  spec.isFilter = true;
  if (!content.empty() && content.front() == '?') content.remove_prefix(1);
  spec.filter = content;
  return spec;
}

GetResult PathQuery::getPathIndex(const Value& input) {
  IndexSpec spec = parsePathIndex();
  if (spec.error) return {Value(), false, std::move(spec.error)};
  scan_.trace("Getting index %v:%v %v", spec.start, spec.stop, spec.filter);
  if (spec.isFilter) return getFiltered(spec.filter, spec.closePos, input);

  const std::int64_t length = indexLength(input);
  std::int64_t start = spec.start;
  std::int64_t stop = spec.stop;
  // Negative positions count from the end: with five items, -2: becomes 3 to 4. A single index has
  // start equal to stop and passes through the same checks. With length 0, any start is refused.
  if (start < 0) start += length;
  if (start < 0 || start > length - 1) return {Value(), true, {}};
  if (stop < 0) stop += length;
  // Only the stop is clamped, so 1:10 over three items gives items 1 and 2, while a start past the
  // end gives no list at all.
  if (stop > length - 1) stop = length - 1;
  if (stop < 0 || start > stop) return {Value(), true, {}};

  const auto from = static_cast<std::size_t>(start);
  const auto to = static_cast<std::size_t>(stop);
  switch (input.kind()) {
    case Kind::List: {
      const List& items = input.asList();
      if (!spec.isSlice) return {items[from], true, {}};
      if (Error err = spend(0, to + 1 - from)) return {Value(), false, err};
      Value out = Value::FromList(List::WithCapacity(to + 1 - from));
      for (std::size_t i = from; i <= to; ++i) out.asList().push_back(items[i]);
      return {std::move(out), true, {}};
    }
    case Kind::Bytes: {
      const std::string_view bytes = input.asString();
      if (!spec.isSlice)
        return {
            // Going through unsigned char keeps bytes from 0x80 up in the range 128 to 255 where
            // char is signed.
            Value(static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[from]))), true, {}};
      return {Value::FromBytes(bytes.substr(from, to - from + 1)), true, {}};
    }
    case Kind::String:
      return {Value(stringRuneSlice(input.asString(), from, to)), true, {}};
    default:
      return {Value(), true, {}};
  }
}

// Both ends are inclusive and counted in code points; the result is a view into s. For "aéb" with
// 1 and 1, begin is 1 and end is 3, the two bytes of é. A stop past the end takes the rest, and a
// start past the end gives an empty view.
std::string_view stringRuneSlice(std::string_view s, std::size_t start, std::size_t stop) {
  std::size_t pos = 0;
  std::size_t rune = 0;
  std::size_t begin = std::string_view::npos;
  std::size_t end = s.size();
  while (pos < s.size()) {
    if (rune == start) begin = pos;
    std::size_t width = 1;
    if (static_cast<unsigned char>(s[pos]) >= 0x80) DecodeRune(s, pos, width);
    pos += width;
    if (rune == stop) {
      end = pos;
      break;
    }
    ++rune;
  }
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, end - begin);
}

PathQuery::Scan PathQuery::parseUntil(std::int32_t open, std::string_view terminators,
                                      bool unescapeQuoted) {
  buf_.clear();
  return parseUntilNoReset(open, terminators, unescapeQuoted);
}

// Appends to buf_ without clearing it, because scanFields has part of a field's path in there
// already. The character that ends the scan is left unread for the caller.
PathQuery::Scan PathQuery::parseUntilNoReset(std::int32_t open, std::string_view terminators,
                                             bool unescapeQuoted) {
  Scan scan;
  for (;;) {
    const std::int32_t r = scan_.peek();
    if (r == '[' || r == '{') {
      ++open;
    } else if (r == ']' || r == '}') {
      if (open == 1) return scan;
      --open;
    }
    // Terminators count at any bracket depth, so a pipe ends the scan even inside nested brackets.
    if (r == kEOF || isTerminator(r, terminators)) return scan;
    scan_.next();
    if (r == '\\') {
      if (scan_.parseEscape(buf_, false, false)) {
        // Once an escape is resolved, buf_ no longer equals the path's own text, so the caller may
        // not take a slice of the path instead.
        scan.canSlice = false;
      } else {
        buf_.push_back('\\');
      }
    } else if (r == '"') {
      const std::size_t quote = scan_.position() - 1;
      const std::size_t from = buf_.size();
      if (Error err = scan_.parseQuoted(buf_, false)) {
        scan.error = std::move(err);
        return scan;
      }
      scan.quoted = true;
      if (!unescapeQuoted) {
        // Filter text: the expression reads its strings itself, so they stay as written.
        buf_.resize(from);
        // Copying from the opening quote on keeps buf_ equal to the path text, so canSlice can
        // stay as it is.
        buf_.append(scan_.text().substr(quote, scan_.position() - quote));
      } else if (buf_.find('\\', from) != std::string::npos) {
        // A quoted name reads `\.` and its kin literally, as quoted keys are written in paths.
        std::string plain = unescapePropPath(std::string_view(buf_).substr(from));
        buf_.resize(from);
        buf_ += plain;
      }
    } else {
      appendRune(buf_, r);
    }
  }
}

}  // namespace detail
}  // namespace tavlo
