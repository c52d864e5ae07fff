/*
 * Converts dynamic values to numbers, text, booleans and times, compares them, and cuts strings by
 * rune and lists by item. The type tests judge a lazy value by its declared result type without
 * calling it; conversions to number, text and time, and comparison, do call it, and look at its
 * result one level deep. Time conversion goes through the text form, and equality goes through
 * normalize for functions only. Failure shows in the return value: an error, an empty optional,
 * false or the zero time.
 */
#include "kesso/internal/conversions.hpp"

#include <cmath>
#include <limits>

#include "kesso/internal/utf8.hpp"
#include "value/internal/nesting_level.hpp"
#include "value/limits.hpp"
#include "value/print.hpp"

namespace kesso {

using tavlo::FuncType;
using tavlo::Kind;
using tavlo::Value;

namespace {

// The result type of a lazy value, or nothing for any other value.
std::optional<FuncType> lazyResultType(const Value& v) noexcept {
  if (!v.isFunction()) return std::nullopt;
  const tavlo::Function& f = v.asFunction();
  if (!f.isLazy()) return std::nullopt;
  // Needs a signature with at least one result, which isLazy() is relied on to ensure.
  return f.signature().results[0];
}

bool isNumericKind(Kind k) noexcept {
  return k == Kind::Int || k == Kind::Uint || k == Kind::Float;
}

// Callers check isNumericKind first, since every other kind is read as a float. Integers beyond
// 2^53 are rounded: 9007199254740993 becomes 9007199254740992.
double numericValue(const Value& v) noexcept {
  switch (v.kind()) {
    case Kind::Int:
      return static_cast<double>(v.asInt());
    case Kind::Uint:
      return static_cast<double>(v.asUint());
    default:
      return v.asFloat();
  }
}

}  // namespace

bool isNumber(const Value& v) noexcept {
  if (isNumericKind(v.kind())) return true;
  const auto t = lazyResultType(v);
  return t && (tavlo::IsIntegerType(*t) || tavlo::IsFloatType(*t));
}

bool isString(const Value& v) noexcept {
  if (v.isString() || v.isBytes()) return true;
  const auto t = lazyResultType(v);
  return t && *t == FuncType::String;
}

bool isSlice(const Value& v) noexcept { return v.isList(); }

bool isLazyBool(const Value& v) noexcept {
  const auto t = lazyResultType(v);
  return t && *t == FuncType::Bool;
}

// The value must hold a function. Only its first result is used, and a call that returns no
// results gives Null, not an error.
std::expected<Value, std::string> callLazy(const Value& v) {
  tavlo::CallResult r = v.asFunction().invoke({});
  if (!r) return std::unexpected(std::move(r.error()));
  if (r->empty()) return Value();
  return std::move(r->front());
}

NumberResult toNumber(const Node& ast, const Value& v) {
  if (isNumericKind(v.kind())) return {numericValue(v), {}};
  // Numeric kinds have returned by now, so only a lazy value with a numeric result type gets here.
  if (isNumber(v)) {
    auto r = callLazy(v);
    if (!r) return {0, NewError(ast.Offset, ast.Length, "lazy value failed: %s", r.error())};
    // The result is converted as it stands: a lazy value is read one level deep only.
    if (isNumericKind(r->kind())) return {numericValue(*r), {}};
    return {0, NewError(ast.Offset, ast.Length, "unable to convert to number: %v", *r)};
  }
  return {0, NewError(ast.Offset, ast.Length, "unable to convert to number: %v", v)};
}

// The view points into v or into scratch, so both must outlive it and stay unchanged while it is
// used.
std::string_view toStringView(const Value& v, std::string& scratch) {
  if (v.isString() || v.isBytes()) return v.asString();
  // AppendPrinted adds to what is there, so text left from an earlier use has to go first.
  scratch.clear();
  if (isString(v)) {
    auto r = callLazy(v);
    if (r && (r->isString() || r->isBytes())) {
      scratch.assign(r->asString());
      return scratch;
    }
    // A failing lazy text has nothing to offer but its printed form.
  }
  tavlo::AppendPrinted(scratch, v);
  return scratch;
}

std::string toString(const Value& v) {
  if (v.isString() || v.isBytes()) return std::string(v.asString());
  std::string out;
  // Text and bytes were handled above, so every path left writes into out and the returned view
  // can be ignored.
  toStringView(v, out);
  return out;
}

// Negative numbers and NaN are false, as are null, times and functions. A lazy value is not called
// here, whatever its result type; isLazyBool lets a caller spot one beforehand.
bool toBool(const Value& v) noexcept {
  switch (v.kind()) {
    case Kind::Bool:
      return v.asBool();
    case Kind::Int:
      return v.asInt() > 0;
    case Kind::Uint:
      return v.asUint() != 0;
    case Kind::Float:
      return v.asFloat() > 0;
    case Kind::String:
    case Kind::Bytes:
      return !v.asString().empty();
    case Kind::Map:
      return !v.asMap().empty();
    case Kind::AnyMap:
      return !v.asAnyMap().empty();
    case Kind::List:
      return !v.asList().empty();
    default:
      return false;
  }
}

tavlo::Time zeroTime() {
  tavlo::Time t;
  t.seconds = tavlo::DaysFromCivil(1, 1, 1) * 86400;
  t.zone = "UTC";
  return t;
}

// The zone is not compared, so this instant counts as zero in any zone.
bool isZeroTime(const tavlo::Time& t) noexcept {
  static const std::int64_t kZeroSeconds = tavlo::DaysFromCivil(1, 1, 1) * 86400;
  return t.seconds == kZeroSeconds && t.nanos == 0;
}

namespace {

// YYYY-MM-DD and nothing else.
bool isBareDate(std::string_view s) noexcept {
  // The length test guards the indexing. Only the shape is checked: 2020-99-99 passes and is left
  // to the RFC 3339 parser.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

}  // namespace

tavlo::Time toTime(const Value& v) {
  std::string scratch;
  const std::string_view text = toStringView(v, scratch);
  // The text is tried unchanged first, so a zone it carries is honoured. Values that are not text,
  // times included, arrive here in printed form.
  if (auto t = tavlo::ParseRFC3339(text)) return *t;
  // Without a zone the time is UTC; a date alone is midnight UTC. Both forms are read by
  // completing them to a full timestamp in UTC.
  std::string completed;
  if (isBareDate(text)) {
    completed.reserve(20);
    completed.append(text).append("T00:00:00Z");
  } else if (text.size() >= 19 && text[10] == 'T') {
    // 19 is the length of 2020-01-01T12:00:00, which becomes 2020-01-01T12:00:00Z.
    completed.reserve(text.size() + 1);
    completed.append(text).push_back('Z');
  }
  if (!completed.empty()) {
    if (auto t = tavlo::ParseRFC3339(completed)) return *t;
  }
  return zeroTime();
}

// Integers become floats, bytes become strings, and a lazy value becomes its result. A lazy value
// whose call fails is returned as the function it is, which recursiveDeepEqual then finds unequal
// to everything. Items inside a list or map are left as they are.
Value normalize(const Value& v) {
  switch (v.kind()) {
    case Kind::Int:
    case Kind::Uint:
      return Value(numericValue(v));
    case Kind::Bytes:
      return Value(v.asString());
    case Kind::Function: {
      const auto t = lazyResultType(v);
      if (!t) return v;
      auto r = callLazy(v);
      if (!r) return v;
      if (tavlo::IsIntegerType(*t) || tavlo::IsFloatType(*t)) {
        if (isNumericKind(r->kind())) return Value(numericValue(*r));
        return *r;
      }
      if (*t == FuncType::String && r->isBytes()) return Value(r->asString());
      return *r;
    }
    default:
      return v;
  }
}

bool recursiveDeepEqual(const Value& left, const Value& right, std::size_t& depth) {
  const tavlo::NestingLevel level(depth);
  // Past the limit containers count as unequal, even to themselves, which bounds the recursion;
  // scalars need no further descent and are still compared.
  if (level.tooDeep() && !left.isScalar()) return false;
  // Numbers and texts are compared through their views, so only lazy values need the full
  // normal form (which may call them).
  Value heldLeft, heldRight;
  // The pointers avoid copying operands that are not functions; the held values own the normalized
  // ones until the comparison ends.
  const Value* a = &left;
  const Value* b = &right;
  if (left.isFunction()) {
    heldLeft = normalize(left);
    a = &heldLeft;
  }
  if (right.isFunction()) {
    heldRight = normalize(right);
    b = &heldRight;
  }
  const Kind ka = a->kind(), kb = b->kind();
  // Int 1 equals Float 1.0. NaN equals nothing, so a list holding NaN is not equal to itself.
  if (isNumericKind(ka)) return isNumericKind(kb) && numericValue(*a) == numericValue(*b);
  if (ka == Kind::String || ka == Kind::Bytes)
    return (kb == Kind::String || kb == Kind::Bytes) && a->asString() == b->asString();
  if (ka == Kind::Bool) return kb == Kind::Bool && a->asBool() == b->asBool();
  if (ka == Kind::List) {
    if (kb != Kind::List) return false;
    const tavlo::List& x = a->asList();
    const tavlo::List& y = b->asList();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (!recursiveDeepEqual(x[i], y[i], depth)) return false;
    return true;
  }
  if (ka == Kind::Map) {
    if (kb != Kind::Map) return false;
    const tavlo::Map& x = a->asMap();
    const tavlo::Map& y = b->asMap();
    if (x.size() != y.size()) return false;
    for (const auto& [key, value] : x.entries()) {
      // With equal sizes and unique keys, finding each key of x in y shows that both have the same
      // keys, so y needs no walk of its own.
      const Value* other = y.find(key);
      if (!other || !recursiveDeepEqual(value, *other, depth)) return false;
    }
    return true;
  }
  if (ka == Kind::AnyMap) {
    if (kb != Kind::AnyMap) return false;
    const tavlo::AnyMap& x = a->asAnyMap();
    const tavlo::AnyMap& y = b->asAnyMap();
    if (x.size() != y.size()) return false;
    for (const auto& [key, value] : x.entries()) {
      const Value* other = y.find(key);
      if (!other || !recursiveDeepEqual(value, *other, depth)) return false;
    }
    return true;
  }
  if (ka == Kind::Null) return kb == Kind::Null;
  if (ka == Kind::Time) return kb == Kind::Time && a->asTime() == b->asTime();
  return false;  // functions are never equal, and no other pairing is
}

bool deepEqual(const Value& left, const Value& right) {
  std::size_t depth = 0;
  return recursiveDeepEqual(left, right, depth);
}

std::size_t stringLength(std::string_view v) noexcept { return utf8::count(v); }

// Turns the half-open rune range [startIdx, endIdx) into byte offsets by stepping over the text
// from its start. In "aéb", runes 1 to 2 give bytes 1 to 3, as é takes two bytes. A negative start
// counts as 0, and positions past the end stop at the end.
ByteRange runeRangeToByteOffsets(std::string_view v, std::int64_t startIdx,
                                 std::int64_t endIdx) noexcept {
  if (startIdx < 0) startIdx = 0;
  std::size_t pos = 0;
  for (std::int64_t i = 0; i < startIdx && pos < v.size(); ++i) pos += utf8::widthAt(v, pos);
  ByteRange r{pos, pos};
  // An end before the start gives zero steps and so an empty range.
  const std::int64_t steps = std::max(endIdx, startIdx) - startIdx;
  for (std::int64_t i = 0; i < steps && pos < v.size(); ++i) pos += utf8::widthAt(v, pos);
  r.end = pos;
  return r;
}

std::string_view stringIndex(std::string_view v, std::int64_t idx) noexcept {
  // The largest index is kept as it is, since adding 1 would overflow. A negative index gives an
  // empty view because its end is at most 0.
  const std::int64_t end = idx < std::numeric_limits<std::int64_t>::max() ? idx + 1 : idx;
  const ByteRange r = runeRangeToByteOffsets(v, idx, end);
  return v.substr(r.start, r.end - r.start);
}

std::string_view stringSlice(std::string_view v, std::int64_t start, std::int64_t end) noexcept {
  // The end is inclusive here, while the range below excludes it: runes 1 to 2 of "aéb" give "éb".
  if (end < std::numeric_limits<std::int64_t>::max()) ++end;
  const ByteRange r = runeRangeToByteOffsets(v, start, end);
  return v.substr(r.start, r.end - r.start);
}

std::optional<std::size_t> sliceLen(const Value& v) noexcept {
  if (!isSlice(v)) return std::nullopt;
  return v.asList().size();
}

std::optional<Value> sliceItem(const Value& v, std::size_t idx) {
  if (!isSlice(v)) return std::nullopt;
  // The index is not checked here; callers keep it below sliceLen.
  return v.asList()[idx];
}

std::optional<Value> sliceRange(const Value& v, std::int64_t start, std::int64_t end) {
  if (!isSlice(v)) return std::nullopt;
  const tavlo::List& items = v.asList();
  Value out = Value::NewList();
  tavlo::List& list = out.asList();
  if (start < 0) start = 0;
  // The end is inclusive and cut to the last item: 3 to 9 of five items gives items 3 and 4. The
  // size is made signed before subtracting, so an empty list gives -1 and an empty result rather
  // than a huge index.
  const auto last = std::min<std::int64_t>(end, static_cast<std::int64_t>(items.size()) - 1);
  if (last >= start) {
    list.reserve(static_cast<std::size_t>(last - start + 1));
    for (std::int64_t i = start; i <= last; ++i) list.push_back(items[std::size_t(i)]);
  }
  return out;
}

bool appendSliceItems(tavlo::List& dst, const Value& v) {
  if (!isSlice(v)) return false;
  const tavlo::List& items = v.asList();
  if (&items == &dst) {
    // Appending a list to itself: copy first, since growing would move the items read.
    const std::vector<Value> copy(items.begin(), items.end());
    for (const Value& item : copy) dst.push_back(item);
    return true;
  }
  dst.reserve(dst.size() + items.size());
  for (const Value& item : items) dst.push_back(item);
  return true;
}

std::optional<Value> concatSlices(const Value& left, const Value& right) {
  if (!isSlice(left) || !isSlice(right)) return std::nullopt;
  Value out = Value::NewList();
  tavlo::List& list = out.asList();
  list.reserve(left.asList().size() + right.asList().size());
  // Both were checked to be lists and the target is new, so neither call can fail or meet its own
  // target, even when left and right are the same value.
  appendSliceItems(list, left);
  appendSliceItems(list, right);
  return out;
}

// False means only that v is not a list; a walk that yield stops early still returns true.
bool iterateSlice(const Value& v, const std::function<bool(const Value&)>& yield) {
  if (!isSlice(v)) return false;
  for (const Value& item : v.asList())
    if (!yield(item)) break;
  return true;
}

std::int64_t truncToInt64(double f) noexcept {
  constexpr double kTwo63 = 9223372036854775808.0;
  if (std::isnan(f)) return 0;
  // Casting a double outside the target range is undefined, so it is clamped first. 2^63 itself
  // does not fit and is caught by >=, while -2^63 does fit, hence the strict < below.
  if (f >= kTwo63) return std::numeric_limits<std::int64_t>::max();
  if (f < -kTwo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(f);
}

std::uint64_t truncToUint64(double f) noexcept {
  constexpr double kTwo64 = 18446744073709551616.0;
  // Values between -1 and 0 truncate to 0 and can be cast, so only -1 and below need catching.
  if (std::isnan(f) || f <= -1) return 0;
  if (f >= kTwo64) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(f);
}

// An estimate one level deep: the list of "abc" and 1 counts two Value sizes plus 3 bytes, and a
// nested list adds only its own Value size.
std::size_t sliceBytes(const Value& v) {
  if (!isSlice(v)) return 0;
  std::size_t bytes = 0;
  for (const Value& item : v.asList()) {
    bytes += sizeof(Value);
    if (item.isString() || item.isBytes()) bytes += item.asString().size();
  }
  return bytes;
}

std::string valueTooLarge() {
  return "the expression builds a value larger than " +
         tavlo::ByteCountText(tavlo::kMaxExpressionValueBytes);
}

}  // namespace kesso
