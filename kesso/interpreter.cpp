/*
 * Evaluates an expression tree against a value by walking it recursively. Both Run methods make a
 * fresh Walk and hand the root to run, which counts the nesting level, answers simple nodes itself
 * and passes the rest to a method for their kind; those call run again for their operands. An
 * error goes back up unchanged, except that a non-strict where drops the item it came from. Names
 * and called functions both go through entry, which picks between the NameSource and an ordinary
 * map. Per-run state lives in the Walk, not in the Interpreter.
 */
#include "kesso/interpreter.hpp"

#include <utf8proc.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "kesso/internal/conversions.hpp"
#include "kesso/internal/integer_arithmetic.hpp"
#include "kesso/internal/utf8.hpp"
#include "value/internal/nesting_level.hpp"
#include "value/limits.hpp"

namespace kesso {

using tavlo::FuncType;
using tavlo::Value;

namespace {

// A call without format arguments picks this overload, since a non-template wins a tie with the
// template below. Text assembled by the caller, such as the host message in entry, arrives here
// whole.
Error at(const Node& ast, std::string_view message) {
  return NewError(ast.Offset, ast.Length, message);
}

template <class... Args>
Error at(const Node& ast, std::string_view format, const Args&... args) {
  return NewError(ast.Offset, ast.Length, format, args...);
}

// A value of the wrong type for what is done with it (ErrorKind::Type).
template <class... Args>
Error typeAt(const Node& ast, std::string_view format, const Args&... args) {
  return NewTypeError(ast.Offset, ast.Length, format, args...);
}

RunResult failed(Error err) { return {Value(), std::move(err)}; }

// A lazy number as the number it gives, called once, so that an integer it gives stays
// exact; any other value as it is (toNumber then reads it, and reports a lazy failure).
void resolveLazyNumber(Value& v) {
  if (!v.isFunction() || !isNumber(v)) return;
  std::expected<Value, std::string> r = callLazy(v);
  if (r && (r->isInt() || r->isUint() || r->isFloat())) v = std::move(*r);
}

// The node an operand's errors are reported at: the operand itself, or the operator when
// a hand-built tree leaves the operand out.
const Node& nodeOr(const NodePtr& operand, const Node& fallback) noexcept {
  return operand ? *operand : fallback;
}

// The isFunction test has to come first, because asFunction is meant for function values.
bool isLazy(const Value& v) noexcept { return v.isFunction() && v.asFunction().isLazy(); }

// Unicode simple case mapping, code point by code point; bytes that are no valid UTF-8 stay
// as they are.
Value mapCase(std::string_view text, bool upper) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Rune r = utf8::decode(text, i);
    // An invalid byte decodes as the replacement character with width 1. A genuine U+FFFD in the
    // text is three bytes long, so it fails the width test and takes the mapping branch like other
    // characters.
    if (r.cp == utf8::kReplacement && r.width == 1 && static_cast<unsigned char>(text[i]) >= 0x80) {
      out.push_back(text[i]);
    } else {
      const auto cp = static_cast<utf8proc_int32_t>(r.cp);
      // utf8proc upper-cases ß to ẞ, which the simple mappings of the Unicode data do not.
      const utf8proc_int32_t mapped =
          upper ? (cp == 0xDF ? cp : utf8proc_toupper(cp)) : utf8proc_tolower(cp);
      utf8::append(out, char32_t(mapped));
    }
    // The step is the width read from the source, not the size appended: a mapped character may
    // need a different number of bytes than the original.
    i += r.width;
  }
  return Value(out);
}

// A negative index counts from the end; fractions are cut toward zero.
std::int64_t resolveIndex(double x, std::int64_t n) noexcept {
  // The length is added before the fraction is cut. With n = 3, -1.5 becomes 1.5 and then 1;
  // cutting first would give -1 and then 2. An index too far back stays negative, as -4 gives -1,
  // and is left for the bounds checks to refuse.
  if (x < 0) x += static_cast<double>(n);
  return truncToInt64(x);
}

// The nearest float. Doubles past the float range round to the largest float or to infinity
// as IEEE rounding would, instead of the undefined behaviour of a plain cast.
float toFloat32(double x) noexcept {
  // Infinities and NaN are passed through the cast, which is defined for them; only finite values
  // beyond FLT_MAX need the rounding below.
  if (!std::isfinite(x) || std::fabs(x) <= double(FLT_MAX)) return static_cast<float>(x);
  // Half a unit in the last place of FLT_MAX is 2^103; from there on (ties to even, and
  // FLT_MAX is odd) the result is infinite.
  const float magnitude =
      std::fabs(x) < double(FLT_MAX) + 0x1p103 ? FLT_MAX : std::numeric_limits<float>::infinity();
  // The size was worked out on the absolute value, so the sign is put back here: -1e300 gives
  // negative infinity.
  return x < 0 ? -magnitude : magnitude;
}

// Finds a named entry in either kind of map, or gives null for other values, which callers treat
// as a missing name. The pointer leads into the subject, so it must not outlive it. In an any-map
// the name is looked up as a string key: with the keys "k" and 1, the name k finds the first.
const Value* lookupName(const Value& subject, std::string_view name) {
  if (subject.isMap()) return subject.asMap().find(name);
  if (subject.isAnyMap()) return subject.asAnyMap().find(Value(name));
  return nullptr;
}

// Seconds decide and nanoseconds break a tie. Equal instants give false in both directions, so
// neither counts as before the other.
bool instantBefore(const tavlo::Time& a, const tavlo::Time& b) noexcept {
  return a.seconds < b.seconds || (a.seconds == b.seconds && a.nanos < b.nanos);
}

}  // namespace

Interpreter NewInterpreter(NodePtr ast, const InterpreterOptions& options) {
  return Interpreter(std::move(ast), hasOption(options, StrictMode),
                     hasOption(options, UnquotedStrings));
}

// Gives three distinct outcomes: an empty result when v is not lazy, an error when its call fails,
// and ok with the value otherwise. Callers must test ok rather than the value, since a successful
// call may return null.
LazyResult resolveLazyValue(const Node& ast, const Value& v) {
  if (!isLazy(v)) return {};
  auto r = callLazy(v);
  if (!r) return {Value(), false, at(ast, "lazy value failed: %s", r.error())};
  return {std::move(*r), true, {}};
}

Error checkBounds(const Node& ast, const Value& input, std::int64_t idx) {
  if (isSlice(input)) {
    // The size is made signed so that a negative index compares as negative instead of wrapping to
    // a huge number. For a length of 3, the indexes 0 to 2 pass.
    const auto n = static_cast<std::int64_t>(input.asList().size());
    if (idx < 0 || idx >= n) return at(ast, "invalid index %d for slice of length %d", idx, n);
    return {};
  }
  if (input.isString())
    return checkStringBounds(ast, static_cast<std::int64_t>(stringLength(input.asString())), idx);
  return {};
}

Error checkStringBounds(const Node& ast, std::int64_t length, std::int64_t idx) {
  if (idx < 0 || idx >= length)
    return at(ast, "invalid index %d for string of length %d", idx, length);
  return {};
}

// Checks the kind of the argument first, then reads it as a number and narrows it to the
// parameter's width. Kind mismatches become type errors through expects, while a failure inside
// toNumber is handed on as it is.
ArgResult convertFunctionArg(const Node& ast, std::string_view funcName, std::size_t idx,
                             const Value& value, FuncType target) {
  const Value name(funcName);
  // Messages count parameters from 1, while idx counts from 0.
  const auto number = static_cast<std::int64_t>(idx) + 1;
  // A value of another kind is a type error; a negative number for an unsigned parameter
  // is a fault of the value.
  auto expects = [&](std::string_view what, ErrorKind kind = ErrorKind::Type) -> ArgResult {
    if (kind == ErrorKind::Type)
      return {Value(), typeAt(ast, "function %s parameter %d expects %s", name, number, what)};
    return {Value(), at(ast, "function %s parameter %d expects %s", name, number, what)};
  };
  switch (target) {
    case FuncType::Bool:
      // Truthiness plays no part here: a number such as 1 is refused for a Bool parameter.
      if (!value.isBool()) return expects("bool");
      return {value, {}};
    case FuncType::Int8:
    case FuncType::Int16:
    case FuncType::Int32:
    case FuncType::Int64: {
      if (!isNumber(value)) return expects("number");
      const NumberResult n = toNumber(ast, value);
      if (n.err) return {Value(), n.err};
      // Out-of-range floats saturate at the 64-bit ends, then the low-order bits are kept.
      const std::int64_t i = truncToInt64(n.value);
      // Narrowing keeps the low-order bits: 300 is 256 + 44, so Int8 receives 44, and 70000 is
      // 65536 + 4464, so Int16 receives 4464.
      switch (target) {
        case FuncType::Int8:
          return {Value(static_cast<std::int8_t>(i)), {}};
        case FuncType::Int16:
          return {Value(static_cast<std::int16_t>(i)), {}};
        case FuncType::Int32:
          return {Value(static_cast<std::int32_t>(i)), {}};
        default:
          return {Value(i), {}};
      }
    }
    case FuncType::Uint8:
    case FuncType::Uint16:
    case FuncType::Uint32:
    case FuncType::Uint64: {
      if (!isNumber(value)) return expects("number");
      const NumberResult n = toNumber(ast, value);
      if (n.err) return {Value(), n.err};
      // The sign is tested before the fraction is cut, so -0.5 is refused although it would cut to
      // 0. Negative zero and NaN pass, because neither compares as less than zero.
      if (n.value < 0) return expects("number", ErrorKind::Other);
      const std::uint64_t u = truncToUint64(n.value);
      // As with the signed widths, the low-order bits survive: 257 becomes 1 for Uint8.
      switch (target) {
        case FuncType::Uint8:
          return {Value(static_cast<std::uint8_t>(u)), {}};
        case FuncType::Uint16:
          return {Value(static_cast<std::uint16_t>(u)), {}};
        case FuncType::Uint32:
          return {Value(static_cast<std::uint32_t>(u)), {}};
        default:
          return {Value(u), {}};
      }
    }
    case FuncType::Float32:
    case FuncType::Float64: {
      if (!isNumber(value)) return expects("number");
      const NumberResult n = toNumber(ast, value);
      if (n.err) return {Value(), n.err};
      if (target == FuncType::Float32) return {Value(toFloat32(n.value)), {}};
      return {Value(n.value), {}};
    }
    case FuncType::String:
      if (!isString(value)) return expects("string");
      return {Value(toString(value)), {}};
    default:
      return {Value(), typeAt(ast, "unsupported function type for %s", name)};
  }
}

RunResult Interpreter::Run(const Value& value) const {
  if (!ast_) return {};
  // The Walk is local to this call, so concurrent runs on one interpreter have separate depth
  // counters.
  Walk walk;
  RunResult r = run(ast_.get(), value, false, walk);
  // Enforces the promise of RunResult in one place: whatever an inner method returned beside its
  // error, the caller sees null.
  if (r.err) r.value = Value();
  return r;
}

RunResult Interpreter::Run(NameSource& record) const {
  if (!ast_) return {};
  // The names of the record stand in for an empty map's; `top` tells the lookups of the
  // record itself from those in the values inside it.
  const Value top = Value::NewMap();
  Walk walk;
  // Recognition is by address, not content, so `top` has to outlive the run and must itself be
  // passed to run below. A copy of it would be treated as an ordinary empty map.
  walk.top = &top;
  walk.source = &record;
  RunResult r = run(ast_.get(), top, false, walk);
  if (r.err) r.value = Value();
  return r;
}

// Looks up a name for identifier and call. A null value without an error means the name is
// missing, which callers handle by mode; an error means the host could not deliver the entry.
Interpreter::Entry Interpreter::entry(const Node& ast, const Value& subject, std::string_view name,
                                      Walk& walk) const {
  if (&subject != walk.top) return {lookupName(subject, name), {}};
  std::expected<const Value*, std::string> got = walk.source->Entry(name);
  if (!got) return {nullptr, at(ast, "cannot read " + std::string(name) + ": " + got.error())};
  return {*got, {}};
}

// Evaluates one node and recurses for its operands. An absent node gives null rather than an
// error, so operators see a missing operand as a null value.
RunResult Interpreter::run(const Node* ast, const Value& value, bool fromSelect, Walk& walk) const {
  if (!ast) return {};
  // The level is held by this object for the rest of the call, covering the operands evaluated
  // below. It must stay a named local: a temporary would end at once and the depth would not build
  // up.
  const tavlo::NestingLevel level(walk.depth);
  if (level.tooDeep()) return failed(at(*ast, tavlo::NestingTooDeep("the expression")));
  switch (ast->Type) {
    case NodeIdentifier:
      return identifier(*ast, value, fromSelect, walk);
    case NodeLiteral:
      return {ast->Value, {}};
    case NodeAdd:
    case NodeSubtract:
    case NodeMultiply:
    case NodeDivide:
    case NodeModulus:
    case NodePower:
      return arithmetic(*ast, value, walk);
    case NodeEqual:
    case NodeNotEqual:
    case NodeLessThan:
    case NodeLessThanEqual:
    case NodeGreaterThan:
    case NodeGreaterThanEqual:
      return comparison(*ast, value, walk);
    case NodeAnd:
    case NodeOr: {
      RunResult l = run(ast->Left.get(), value, false, walk);
      if (l.err) return l;
      // One test serves both operators. For `and`, a false left differs from isAnd and gives
      // false; for `or`, a true left differs and gives true. Otherwise the right side decides, and
      // the result is a Bool rather than the operand itself.
      const bool isAnd = ast->Type == NodeAnd;
      // Short circuit: the right side is not evaluated once the left decides.
      if (toBool(l.value) != isAnd) return {Value(!isAnd), {}};
      RunResult r = run(ast->Right.get(), value, false, walk);
      if (r.err) return r;
      return {Value(toBool(r.value)), {}};
    }
    case NodeNot: {
      RunResult r = run(ast->Right.get(), value, false, walk);
      if (r.err) return r;
      return {Value(!toBool(r.value)), {}};
    }
    case NodeFieldSelect: {
      // The left result becomes the value the right side runs against, so in `obj.inner(x, 2)`
      // both inner and x are read from obj. Both sides pass fromSelect as true, which keeps
      // missing names from turning into text.
      RunResult l = run(ast->Left.get(), value, true, walk);
      if (l.err) return l;
      return run(ast->Right.get(), l.value, true, walk);
    }
    case NodeArrayIndex:
      return index(*ast, value, walk);
    case NodeSlice: {
      // Reached for a slice outside brackets, such as a function argument or `1:x`, and yields a
      // two-item list. The method index handles a slice node directly under it without coming
      // here.
      RunResult l = run(ast->Left.get(), value, false, walk);
      if (l.err) return l;
      RunResult r = run(ast->Right.get(), value, false, walk);
      if (r.err) return r;
      Value pair = Value::NewList();
      pair.asList().reserve(2);
      pair.asList().push_back(std::move(l.value));
      pair.asList().push_back(std::move(r.value));
      return {std::move(pair), {}};
    }
    case NodeSign: {
      RunResult r = run(ast->Right.get(), value, false, walk);
      if (r.err) return r;
      const bool negate = ast->Value.isString() && ast->Value.asString() == "-";
      // The exact integer route is tried before the double, so that a large integer keeps its
      // digits. Calling a lazy number first lets its integer result take that route too.
      resolveLazyNumber(r.value);
      if (std::optional<Value> exact = integerSign(negate, r.value)) return {std::move(*exact), {}};
      NumberResult n = toNumber(*ast, r.value);
      if (n.err) return failed(n.err);
      return {Value(negate ? -n.value : n.value), {}};
    }
    case NodeIn:
    case NodeContains:
    case NodeStartsWith:
    case NodeEndsWith:
      return membership(*ast, value, walk);
    case NodeBefore:
    case NodeAfter:
      return timeOrder(*ast, value, walk);
    case NodeWhere:
      return where(*ast, value, walk);
    case NodeFunctionCall:
      return call(*ast, value, walk);
    // A node type without a case evaluates to null, not to an error.
    default:
      return {};
  }
}

// Reads a name from the current value. The built-in names come first but apply to fitting kinds
// alone; otherwise the name is looked up as an entry, so a map with a key "length" still gives
// that entry. A name that is found nowhere is settled by the two modes at the end.
RunResult Interpreter::identifier(const Node& ast, const Value& value, bool fromSelect,
                                  Walk& walk) const {
  // Owns the result of a lazy value; subject points at it below, so it is declared for the whole
  // method.
  Value resolved;
  const Value* subject = &value;
  if (isLazy(value)) {
    LazyResult lazy = resolveLazyValue(ast, value);
    if (lazy.err) return failed(lazy.err);
    resolved = std::move(lazy.value);
    subject = &resolved;
  }
  const std::string_view name = ast.Value.isString() ? ast.Value.asString() : std::string_view();
  if (name == "length") {
    if (subject->isString())
      return {Value(static_cast<std::int64_t>(stringLength(subject->asString()))), {}};
    if (isSlice(*subject)) return {Value(static_cast<std::int64_t>(subject->asList().size())), {}};
  } else if (name == "lower" || name == "upper") {
    if (subject->isString()) return {mapCase(subject->asString(), name == "upper"), {}};
  } else if (name == "@") {
    // The test precedes the entry lookup, so `@` gives the whole value even when a map has a key
    // of that name.
    return {*subject, {}};
  }
  const Entry read = entry(ast, *subject, name, walk);
  if (read.err) return failed(read.err);
  if (const Value* entry = read.value) {
    // Keep the entry alive on our own: a lazy entry's function runs while we hold it.
    Value found = *entry;
    LazyResult lazy = resolveLazyValue(ast, found);
    if (lazy.err) return failed(lazy.err);
    if (lazy.ok) return {std::move(lazy.value), {}};
    return {std::move(found), {}};
  }
  // The order matters when both modes are on: a bare missing name reads as its own text, while one
  // after a dot goes on to the strict error.
  if (unquoted_ && !fromSelect) return {ast.Value, {}};
  if (strict_) return failed(at(ast, "cannot get %v from %v", ast.Value, *subject));
  return {};
}

// Evaluates both operands, left first, and then tries the meanings in a fixed order: text joining
// and list joining for `+`, then exact integers, then doubles. The order decides mixed cases, as
// when "s" + 1 gives "s1".
RunResult Interpreter::arithmetic(const Node& ast, const Value& value, Walk& walk) const {
  RunResult l = run(ast.Left.get(), value, false, walk);
  if (l.err) return l;
  RunResult r = run(ast.Right.get(), value, false, walk);
  if (r.err) return r;
  if (ast.Type == NodeAdd) {
    if (isString(l.value) || isString(r.value)) {
      // Buffers for operands that are not stored as text. The views a and b may point into them,
      // so they must live until the join is done.
      std::string left, right;
      std::string_view a = toStringView(l.value, left);
      std::string_view b = toStringView(r.value, right);
      // The size is tested before joining, so text beyond the limit is not built first and refused
      // afterwards.
      if (a.size() + b.size() > tavlo::kMaxExpressionValueBytes)
        return failed(at(ast, valueTooLarge()));
      return {Value::Joined(a, b), {}};
    }
    if (isSlice(l.value) && isSlice(r.value) &&
        sliceBytes(l.value) + sliceBytes(r.value) > tavlo::kMaxExpressionValueBytes)
      return failed(at(ast, valueTooLarge()));
    if (auto list = concatSlices(l.value, r.value)) return {std::move(*list), {}};
  }
  if (!isNumber(l.value) || !isNumber(r.value))
    return failed(typeAt(ast, "cannot operate on incompatible types %v and %v", l.value, r.value));
  resolveLazyNumber(l.value);
  resolveLazyNumber(r.value);
  // No value here means the integers have no exact integer answer to give, and the calculation
  // continues in doubles. Dividing 4 by 2 this way gives the Float 2.0.
  if (std::optional<Value> exact = integerArithmetic(ast.Type, l.value, r.value))
    return {std::move(*exact), {}};
  const NumberResult a = toNumber(nodeOr(ast.Left, ast), l.value);
  if (a.err) return failed(a.err);
  const NumberResult b = toNumber(nodeOr(ast.Right, ast), r.value);
  if (b.err) return failed(b.err);
  switch (ast.Type) {
    case NodeAdd:
      return {Value(a.value + b.value), {}};
    case NodeSubtract:
      return {Value(a.value - b.value), {}};
    case NodeMultiply:
      return {Value(a.value * b.value), {}};
    case NodeDivide:
      // Negative zero also equals 0 and is refused, where plain division would give an infinity.
      if (b.value == 0) return failed(at(ast, "cannot divide by zero"));
      return {Value(a.value / b.value), {}};
    case NodeModulus: {
      // Both sides are cut to 64-bit integers (NaN as 0, saturating at the ends).
      const std::int64_t x = truncToInt64(a.value);
      // Cutting comes before the zero test, so a divisor of 0.5 becomes 0 and is refused. With 7.9
      // and -2 the remainder is 7 % -2 = 1: the sign follows the left side.
      const std::int64_t y = truncToInt64(b.value);
      if (y == 0) return failed(at(ast, "cannot divide by zero"));
      // INT64_MIN % -1 overflows; every remainder by ±1 is 0.
      return {Value(y == -1 ? 0.0 : static_cast<double>(x % y)), {}};
    }
    default:
      return {Value(std::pow(a.value, b.value)), {}};
  }
}

RunResult Interpreter::comparison(const Node& ast, const Value& value, Walk& walk) const {
  RunResult l = run(ast.Left.get(), value, false, walk);
  if (l.err) return l;
  RunResult r = run(ast.Right.get(), value, false, walk);
  if (r.err) return r;
  // Equality is settled before numbers are resolved and accepts values of different kinds. The
  // orderings further down work on numbers alone, so comparing two texts with `<` ends in a
  // conversion error.
  if (ast.Type == NodeEqual) return {Value(deepEqual(l.value, r.value)), {}};
  if (ast.Type == NodeNotEqual) return {Value(!deepEqual(l.value, r.value)), {}};
  resolveLazyNumber(l.value);
  resolveLazyNumber(r.value);
  // Integers are ordered without passing through doubles, which would make 9007199254740993 and
  // 9007199254740992 equal. The sign of order tells which side is greater.
  if (const std::optional<int> order = compareIntegers(l.value, r.value)) {
    switch (ast.Type) {
      case NodeLessThan:
        return {Value(*order < 0), {}};
      case NodeLessThanEqual:
        return {Value(*order <= 0), {}};
      case NodeGreaterThan:
        return {Value(*order > 0), {}};
      default:
        return {Value(*order >= 0), {}};
    }
  }
  const NumberResult a = toNumber(nodeOr(ast.Left, ast), l.value);
  if (a.err) return failed(a.err);
  const NumberResult b = toNumber(nodeOr(ast.Right, ast), r.value);
  if (b.err) return failed(b.err);
  switch (ast.Type) {
    case NodeLessThan:
      return {Value(a.value < b.value), {}};
    case NodeLessThanEqual:
      return {Value(a.value <= b.value), {}};
    case NodeGreaterThan:
      return {Value(a.value > b.value), {}};
    default:
      return {Value(a.value >= b.value), {}};
  }
}

// Evaluates the container, then the index against the same outer value, so q in `items[q]` is a
// sibling of items. Both forms of range end in the range lambda, whose ends are inclusive.
RunResult Interpreter::index(const Node& ast, const Value& value, Walk& walk) const {
  RunResult c = run(ast.Left.get(), value, false, walk);
  if (c.err) return c;
  const Value& container = c.value;
  const bool list = isSlice(container);
  if (!list && !isString(container))
    return failed(typeAt(ast, "can only index strings or arrays but got %v", container));
  std::string scratch;
  std::string_view text;
  std::int64_t n = 0;
  if (list) {
    n = static_cast<std::int64_t>(container.asList().size());
  } else {
    // The view may point into scratch or into c.value, so both must outlive it. For text, n counts
    // code points, not bytes.
    text = toStringView(container, scratch);
    n = static_cast<std::int64_t>(stringLength(text));
  }

  // Both ends are included: [0:1] of [10, 20, 30] gives [10, 20]. Lists check both bounds before
  // their order, while strings check the order before the end, so an end resolved to -4 reports a
  // bounds error for a list but an order error for a string.
  auto range = [&](std::int64_t start, std::int64_t end) -> RunResult {
    if (list) {
      if (Error e = checkBounds(ast, container, start)) return failed(e);
      if (Error e = checkBounds(ast, container, end)) return failed(e);
      if (end < start) return failed(at(ast, "slice start cannot be greater than end"));
      // The result is dereferenced without a test, which relies on the container being a list and
      // on the checks above.
      return {*sliceRange(container, start, end), {}};
    }
    if (Error e = checkStringBounds(ast, n, start)) return failed(e);
    if (end < start) return failed(at(ast, "string slice start cannot be greater than end"));
    if (Error e = checkStringBounds(ast, n, end)) return failed(e);
    return {Value(stringSlice(text, start, end)), {}};
  };

  const Node* idx = ast.Right.get();
  // A slice written in the brackets is taken apart here instead of through run, so that a bound
  // that is no number is reported at its own node.
  if (idx && idx->Type == NodeSlice) {
    // The bounds lie one level further down, below the slice node.
    const tavlo::NestingLevel sliceLevel(walk.depth);
    RunResult s = run(idx->Left.get(), value, false, walk);
    if (s.err) return s;
    RunResult e = run(idx->Right.get(), value, false, walk);
    if (e.err) return e;
    const NumberResult start = toNumber(nodeOr(idx->Left, *idx), s.value);
    if (start.err) return failed(start.err);
    const NumberResult end = toNumber(nodeOr(idx->Right, *idx), e.value);
    if (end.err) return failed(end.err);
    return range(resolveIndex(start.value, n), resolveIndex(end.value, n));
  }

  RunResult iv = run(idx, value, false, walk);
  if (iv.err) return iv;
  // A computed two-item list works as a range, so p = [0, 1] makes `items[p]` the first two items.
  // A list of another size falls through to the type error.
  if (isSlice(iv.value) && iv.value.asList().size() == 2) {
    const Value first = iv.value.asList()[0];
    const Value second = iv.value.asList()[1];
    const NumberResult start = toNumber(ast, first);
    if (start.err) return failed(start.err);
    const NumberResult end = toNumber(ast, second);
    if (end.err) return failed(end.err);
    return range(resolveIndex(start.value, n), resolveIndex(end.value, n));
  }
  if (isNumber(iv.value)) {
    const NumberResult x = toNumber(ast, iv.value);
    if (x.err) return failed(x.err);
    const std::int64_t i = resolveIndex(x.value, n);
    if (list) {
      if (Error e = checkBounds(ast, container, i)) return failed(e);
      // The item is returned as stored: a lazy item is not called here.
      return {container.asList()[static_cast<std::size_t>(i)], {}};
    }
    if (Error e = checkStringBounds(ast, n, i)) return failed(e);
    return {Value(stringIndex(text, i)), {}};
  }
  return failed(typeAt(ast, "array index must be number or slice %v", iv.value));
}

RunResult Interpreter::membership(const Node& ast, const Value& value, Walk& walk) const {
  RunResult l = run(ast.Left.get(), value, false, walk);
  if (l.err) return l;
  RunResult r = run(ast.Right.get(), value, false, walk);
  if (r.err) return r;
  const Value& a = l.value;
  const Value& b = r.value;
  std::string scratchA, scratchB;
  switch (ast.Type) {
    case NodeIn:
    case NodeContains: {
      // `in` and `contains` are the same test with the sides exchanged; evaluation still runs left
      // to right for both.
      const bool in = ast.Type == NodeIn;
      const Value& container = in ? b : a;
      const Value& needle = in ? a : b;
      if (isSlice(container)) {
        const tavlo::List& items = container.asList();
        for (std::size_t i = 0; i < items.size(); ++i) {
          const Value item = items[i];
          if (deepEqual(item, needle)) return {Value(true), {}};
        }
        return {Value(false), {}};
      }
      // Only keys are searched, and the needle is turned into text first, so 1 is found under the
      // key "1". The any-map below compares the value itself.
      if (container.isMap())
        return {Value(container.asMap().contains(toStringView(needle, scratchA))), {}};
      if (container.isAnyMap())
        // Lists, maps and callables can never be keys.
        return {Value(needle.isScalar() && container.asAnyMap().contains(needle)), {}};
      // What is no collection is searched as text: 1 is in 215, and an empty needle is found
      // everywhere. Two buffers are needed because both views are in use together.
      const std::string_view hay = toStringView(container, scratchA);
      const std::string_view pin = toStringView(needle, scratchB);
      return {Value(hay.find(pin) != std::string_view::npos), {}};
    }
    case NodeStartsWith:
      return {Value(toStringView(a, scratchA).starts_with(toStringView(b, scratchB))), {}};
    default:
      return {Value(toStringView(a, scratchA).ends_with(toStringView(b, scratchB))), {}};
  }
}

RunResult Interpreter::timeOrder(const Node& ast, const Value& value, Walk& walk) const {
  RunResult l = run(ast.Left.get(), value, false, walk);
  if (l.err) return l;
  const tavlo::Time left = toTime(l.value);
  // The zero time stands for a failed conversion. Testing it before the right side runs means a
  // bad left side stops the evaluation there.
  if (isZeroTime(left)) return failed(at(ast, "unable to convert %v to date or time", l.value));
  RunResult r = run(ast.Right.get(), value, false, walk);
  if (r.err) return r;
  const tavlo::Time right = toTime(r.value);
  if (isZeroTime(right)) return failed(at(ast, "unable to convert %v to date or time", r.value));
  const bool result =
      ast.Type == NodeBefore ? instantBefore(left, right) : instantBefore(right, left);
  return {Value(result), {}};
}

RunResult Interpreter::where(const Node& ast, const Value& value, Walk& walk) const {
  RunResult src = run(ast.Left.get(), value, false, walk);
  if (src.err) return src;
  const Value& source = src.value;
  // A null source gives null, while other values that are no collection, such as a number, give an
  // empty list further down.
  if (source.isNull()) return {};
  // A map's values are filtered in the map's entry order, the order output shows them in.
  std::vector<Value> mapValues;
  if (source.isMap()) {
    for (const auto& e : source.asMap().entries()) mapValues.push_back(e.second);
  } else if (source.isAnyMap()) {
    for (const auto& e : source.asAnyMap().entries()) mapValues.push_back(e.second);
  }
  // A List is read through the list itself, which stays valid however it changes.
  const tavlo::List* list = nullptr;
  bool filtered = false;
  if (source.isMap() || source.isAnyMap()) {
    filtered = true;
  } else if (isSlice(source)) {
    list = &source.asList();
    filtered = true;
  }
  Value out = Value::NewList();
  if (!filtered) return {std::move(out), {}};
  tavlo::List& kept = out.asList();
  for (std::size_t i = 0; i < (list ? list->size() : mapValues.size()); ++i) {
    // The condition runs with the item as its value, but the item is what is kept. A lazy item is
    // therefore stored as the callable, even when the condition read its result.
    const Value item = list ? (*list)[i] : mapValues[i];
    RunResult cond = run(ast.Right.get(), item, true, walk);
    if (cond.err) {
      if (strict_) return cond;
      continue;  // a failing item is dropped
    }
    if (toBool(cond.value)) kept.push_back(item);
  }
  return {std::move(out), {}};
}

// Looks the function up by name, checks its signature, converts the arguments in turn and invokes
// it. The checks precede the arguments, so a refused call evaluates none of them.
RunResult Interpreter::call(const Node& ast, const Value& value, Walk& walk) const {
  const Value name = ast.Left && ast.Left->Value.isString() ? ast.Left->Value : Value("");
  const Entry read = this->entry(ast, value, name.asString(), walk);
  if (read.err) return failed(read.err);
  const Value* entry = read.value;
  // An entry holding null counts as a missing function. Outside strict mode the call then gives
  // null.
  if (!entry || entry->isNull()) {
    if (strict_) return failed(at(ast, "function %s not found", name));
    return {};
  }
  if (!entry->isFunction()) return failed(typeAt(ast, "%s is not a function", name));
  // Our own reference keeps the function alive while its arguments are evaluated.
  const Value function = *entry;
  const tavlo::Function& fn = function.asFunction();
  const tavlo::Signature& sig = fn.signature();
  if (sig.variadic || sig.results.size() != 1)
    return failed(typeAt(ast, "unsupported function type for %s", name));
  // Equal counts are also what makes sig.params[i] valid in the loop below.
  if (ast.Args.size() != sig.params.size())
    return failed(typeAt(ast, "function %s expects %d parameter(s), got %d", name,
                         sig.params.size(), ast.Args.size()));
  std::vector<Value> args;
  args.reserve(ast.Args.size());
  for (std::size_t i = 0; i < ast.Args.size(); ++i) {
    // Arguments run against the value the call was made on. Each is converted before the next is
    // evaluated, so a bad first argument stops the rest.
    RunResult arg = run(ast.Args[i].get(), value, false, walk);
    if (arg.err) return arg;
    ArgResult prepared = convertFunctionArg(ast, name.asString(), i, arg.value, sig.params[i]);
    if (prepared.err) return failed(prepared.err);
    args.push_back(std::move(prepared.value));
  }
  tavlo::CallResult result = fn.invoke(args);
  if (!result) return failed(at(ast, "function %s failed: %s", name, result.error()));
  // A call may succeed with no results although its signature declares one; that reads as null.
  if (result->empty()) return {};
  return {std::move(result->front()), {}};
}

}  // namespace kesso
