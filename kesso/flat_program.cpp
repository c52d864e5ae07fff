/*
 * Evaluates expressions without walking their tree: Compile flattens the tree into an array of
 * steps, and Run evaluates them against a record whose entries are found by slot number instead of
 * by name. Only part of the language is covered. An empty optional from either one means the
 * interpreter has to do the work, so it is not an error and not a null result. Inside, conditions
 * travel as plain ints (1 true, 0 false, -1 give up), while other results travel as pointers to
 * Values, with nullptr for giving up.
 */
#include "kesso/flat_program.hpp"

#include <cmath>
#include <string_view>

#include "kesso/internal/conversions.hpp"
#include "kesso/internal/integer_arithmetic.hpp"
#include "kesso/names_read.hpp"
#include "value/limits.hpp"

namespace kesso {

using tavlo::Value;

namespace {

// One shared null lets operand return a pointer for absent operands and missing names without
// building a Value.
const Value& nullValue() {
  static const Value null;
  return null;
}

// Unlike isNumber, this leaves out lazy numbers, because reading one would mean calling a host
// function.
bool isPlainNumber(const Value& v) noexcept { return v.isInt() || v.isUint() || v.isFloat(); }

// The argument must have passed isPlainNumber, since whatever is no integer is read as a float.
// Integers beyond 2^53 may be rounded, which is why callers try the integer helpers first.
double numberOf(const Value& v) noexcept {
  if (v.isInt()) return static_cast<double>(v.asInt());
  if (v.isUint()) return static_cast<double>(v.asUint());
  return v.asFloat();
}

}  // namespace

std::optional<FlatProgram> FlatProgram::Compile(const NodePtr& ast,
                                                const InterpreterOptions& options) {
  const NamesRead read = NamesReadBy(ast);
  if (read.wholeValue) return std::nullopt;
  FlatProgram program;
  // Steps hold raw pointers to nodes, so the program keeps the tree alive. The names have to be
  // set before add runs, because it looks up slots in them.
  program.ast_ = ast;
  program.names_ = read.names;
  program.strict_ = hasOption(options, StrictMode);
  program.unquoted_ = hasOption(options, UnquotedStrings);
  const std::optional<std::int32_t> root = program.add(ast.get(), 1);
  if (!root) return std::nullopt;
  program.root_ = *root;
  return program;
}

// Appends the subtree in post-order and returns the index of its step, -1 for an absent node, or
// nothing if some part is not supported. For a + 1, a becomes step 0, the literal step 1, and the
// sum step 2 with left 0 and right 1. Steps already appended when a later part is refused do no
// harm, because Compile then drops the whole program.
std::optional<std::int32_t> FlatProgram::add(const Node* node, std::size_t depth) {
  if (node == nullptr) return -1;
  // The interpreter refuses to walk deeper than this; such trees are left to it.
  if (depth > tavlo::kMaxNestingDepth) return std::nullopt;
  Step step;
  step.type = node->Type;
  step.node = node;
  switch (node->Type) {
    case NodeIdentifier: {
      if (!node->Value.isString()) return std::nullopt;
      const std::string_view name = node->Value.asString();
      // The slot is the position in names_, so repeated uses of a name share one slot and the
      // record must follow the same order.
      std::size_t slot = 0;
      while (slot < names_.size() && names_[slot] != name) ++slot;
      if (slot == names_.size()) return std::nullopt;
      step.slot = static_cast<std::uint32_t>(slot);
      break;
    }
    case NodeLiteral:
      // A host function as a literal (only hand-built trees have one) may be lazy.
      if (node->Value.isFunction()) return std::nullopt;
      break;
    case NodeSign:
      step.negate = node->Value.isString() && node->Value.asString() == "-";
      [[fallthrough]];
    case NodeNot: {
      const std::optional<std::int32_t> right = add(node->Right.get(), depth + 1);
      if (!right) return std::nullopt;
      step.right = *right;
      break;
    }
    case NodeAdd:
    case NodeSubtract:
    case NodeMultiply:
    case NodeDivide:
    case NodeModulus:
    case NodePower:
    case NodeEqual:
    case NodeNotEqual:
    case NodeLessThan:
    case NodeLessThanEqual:
    case NodeGreaterThan:
    case NodeGreaterThanEqual:
    case NodeAnd:
    case NodeOr:
    case NodeIn:
    case NodeContains:
    case NodeStartsWith:
    case NodeEndsWith: {
      const std::optional<std::int32_t> left = add(node->Left.get(), depth + 1);
      if (!left) return std::nullopt;
      const std::optional<std::int32_t> right = add(node->Right.get(), depth + 1);
      if (!right) return std::nullopt;
      step.left = *left;
      step.right = *right;
      break;
    }
    // Field access, indexing, slices, calls, where, before and after all end up here, and one such
    // node anywhere makes the whole expression uncompilable.
    default:
      return std::nullopt;
  }
  // The step is built in a local and appended last: adding the children grows steps_, which could
  // move a step already stored there.
  steps_.push_back(step);
  return static_cast<std::int32_t>(steps_.size() - 1);
}

namespace {

// A record given as one slot per name.
class SlotRecord final : public FlatRecord {
 public:
  explicit SlotRecord(std::span<const std::optional<Value>> slots) : slots_(slots) {}
  // An empty slot yields a null pointer, meaning the name is missing; a slot holding a null Value
  // yields a pointer to it and counts as present. The pointer leads into the caller's span, which
  // must outlive the run.
  bool Entry(std::size_t slot, const Value*& entry) override {
    entry = slots_[slot] ? &*slots_[slot] : nullptr;
    return true;
  }

 private:
  std::span<const std::optional<Value>> slots_;
};

}  // namespace

std::optional<Value> FlatProgram::Run(std::span<const std::optional<Value>> record) const {
  // Slot numbers are used unchecked later, so the record needs exactly one slot per name.
  if (record.size() != names_.size()) return std::nullopt;
  SlotRecord slots(record);
  return Run(slots);
}

std::optional<Value> FlatProgram::Run(FlatRecord& record) const {
  if (root_ >= 0 && isCondition(steps_[static_cast<std::size_t>(root_)].type)) {
    const int t = condition(steps_[static_cast<std::size_t>(root_)], record);
    std::optional<Value> out;
    // Built where it is returned: a Value is written piece by piece, and copying it at once
    // right after would wait for those stores to land.
    if (t >= 0) out.emplace(t == 1);
    return out;
  }
  std::optional<Value> scratch;
  const Value* v = operand(root_, record, scratch);
  if (v == nullptr) return std::nullopt;
  // The result is copied because v may point into the local scratch, the record or the tree.
  return *v;
}

// Has to match the cases in condition: a type added only here would end up in its final default
// and be evaluated as >=.
bool FlatProgram::isCondition(NodeType type) noexcept {
  switch (type) {
    case NodeAnd:
    case NodeOr:
    case NodeNot:
    case NodeEqual:
    case NodeNotEqual:
    case NodeLessThan:
    case NodeLessThanEqual:
    case NodeGreaterThan:
    case NodeGreaterThanEqual:
    case NodeIn:
    case NodeContains:
    case NodeStartsWith:
    case NodeEndsWith:
      return true;
    default:
      return false;
  }
}

// The pointer leads into the record, the tree, the shared null or scratch, so it is valid only
// while all of these are. Scratch is filled only for computed values; names and literals are read
// without a copy.
const Value* FlatProgram::operand(std::int32_t i, Record record,
                                  std::optional<Value>& scratch) const {
  if (i < 0) return &nullValue();
  const Step& step = steps_[static_cast<std::size_t>(i)];
  switch (step.type) {
    case NodeIdentifier: {
      const Value* entry = nullptr;
      if (!record.Entry(step.slot, entry)) return nullptr;
      // A host function may be lazy, and reads as what it returns: the interpreter's part.
      if (entry != nullptr) return entry->isFunction() ? nullptr : entry;
      // UnquotedStrings wins over StrictMode: a missing name then reads as its own text. Otherwise
      // strict mode gives up and leaves the name to the interpreter, and without it the name reads
      // as null.
      if (unquoted_) return &step.node->Value;
      return strict_ ? nullptr : &nullValue();
    }
    case NodeLiteral:
      return &step.node->Value;
    default:
      if (isCondition(step.type)) {
        const int t = condition(step, record);
        if (t < 0) return nullptr;
        return &scratch.emplace(t == 1);
      }
      return eval(step, record, scratch.emplace()) ? &*scratch : nullptr;
  }
}

// Nested conditions hand over their int directly, with no Value built in between; any other
// operand is judged by toBool, so a negative number counts as false.
int FlatProgram::truth(std::int32_t i, Record record) const {
  if (i >= 0 && isCondition(steps_[static_cast<std::size_t>(i)].type))
    return condition(steps_[static_cast<std::size_t>(i)], record);
  std::optional<Value> scratch;
  const Value* v = operand(i, record, scratch);
  return v == nullptr ? -1 : toBool(*v);
}

int FlatProgram::condition(const Step& step, Record record) const {
  switch (step.type) {
    case NodeAnd:
    case NodeOr: {
      const int l = truth(step.left, record);
      if (l < 0) return -1;
      const int isAnd = step.type == NodeAnd;
      // Short circuit: the right side is not evaluated (nor its entries read) once the left
      // decides.
      if (l != isAnd) return !isAnd;
      return truth(step.right, record);
    }
    case NodeNot: {
      const int r = truth(step.right, record);
      return r < 0 ? -1 : !r;
    }
    default:
      break;
  }
  // Each side has its own scratch, because both pointers are in use at once and sharing one would
  // let the right result overwrite the left.
  std::optional<Value> leftScratch, rightScratch;
  const Value* l = operand(step.left, record, leftScratch);
  if (l == nullptr) return -1;
  const Value* r = operand(step.right, record, rightScratch);
  if (r == nullptr) return -1;
  switch (step.type) {
    case NodeEqual:
      return deepEqual(*l, *r);
    case NodeNotEqual:
      return !deepEqual(*l, *r);
    // "in" has its container on the right and "contains" on the left, so the arguments swap
    // places.
    case NodeIn:
      return member(*r, *l);
    case NodeContains:
      return member(*l, *r);
    case NodeStartsWith:
    case NodeEndsWith: {
      std::string scratchA, scratchB;
      const std::string_view a = toStringView(*l, scratchA);
      const std::string_view b = toStringView(*r, scratchB);
      return step.type == NodeStartsWith ? a.starts_with(b) : a.ends_with(b);
    }
    default: {
      // Ordering is done here for plain numbers only; texts, nulls and everything else give up.
      if (!isPlainNumber(*l) || !isPlainNumber(*r)) return -1;
      // Integers are ordered without going through doubles, where 2^53 and 2^53+1 would tie. When
      // there is no integer order, the doubles below decide, and a NaN on either side makes all
      // four comparisons false.
      if (const std::optional<int> order = compareIntegers(*l, *r)) {
        switch (step.type) {
          case NodeLessThan:
            return *order < 0;
          case NodeLessThanEqual:
            return *order <= 0;
          case NodeGreaterThan:
            return *order > 0;
          default:
            return *order >= 0;
        }
      }
      const double a = numberOf(*l), b = numberOf(*r);
      switch (step.type) {
        case NodeLessThan:
          return a < b;
        case NodeLessThanEqual:
          return a <= b;
        case NodeGreaterThan:
          return a > b;
        default:
          return a >= b;
      }
    }
  }
}

bool FlatProgram::member(const Value& container, const Value& needle) {
  // A list holds the needle as an item, a map as a key, and a text as a part.
  if (container.isList()) {
    // By index, each item held: comparing with a lazy item runs host code.
    const tavlo::List& items = container.asList();
    // The size is read again on every round, since host code run by a comparison might change the
    // list.
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Value item = items[i];
      if (deepEqual(item, needle)) return true;
    }
    return false;
  }
  std::string scratch;
  // Keys here are text, so the needle is turned into text first and the number 1 finds the key
  // "1". Maps with arbitrary keys look the needle up as it is.
  if (container.isMap()) return container.asMap().contains(toStringView(needle, scratch));
  // Lists, maps and callables can never be keys.
  if (container.isAnyMap()) return needle.isScalar() && container.asAnyMap().contains(needle);
  std::string hayScratch;
  const std::string_view hay = toStringView(container, hayScratch);
  // An empty needle is found at position 0, so every text contains it.
  return hay.find(toStringView(needle, scratch)) != std::string_view::npos;
}

// Signs and arithmetic.
bool FlatProgram::eval(const Step& step, Record record, Value& out) const {
  std::optional<Value> leftScratch, rightScratch;
  if (step.type == NodeSign) {
    const Value* r = operand(step.right, record, rightScratch);
    if (r == nullptr || !isPlainNumber(*r)) return false;
    // Integers get an exact result where integerSign has one; the rest is negated as a double.
    if (std::optional<Value> exact = integerSign(step.negate, *r)) {
      out = std::move(*exact);
      return true;
    }
    const double n = numberOf(*r);
    out = Value(step.negate ? -n : n);
    return true;
  }
  const Value* l = operand(step.left, record, leftScratch);
  if (l == nullptr) return false;
  const Value* r = operand(step.right, record, rightScratch);
  if (r == nullptr) return false;
  return arithmetic(step, *l, *r, out);
}

// Writes out and returns true, or returns false to leave the operation to the interpreter. With
// "+", one text or bytes operand is enough to join both sides as text, so 1 + "a" gives "1a".
bool FlatProgram::arithmetic(const Step& step, const Value& l, const Value& r, Value& out) const {
  if (step.type == NodeAdd) {
    const bool leftText = l.isString() || l.isBytes();
    const bool rightText = r.isString() || r.isBytes();
    if (leftText || rightText) {
      std::string leftScratch, rightScratch;
      const std::string_view a = toStringView(l, leftScratch);
      const std::string_view b = toStringView(r, rightScratch);
      // Too large: the interpreter reports it.
      if (a.size() + b.size() > tavlo::kMaxExpressionValueBytes) return false;
      out = Value::Joined(a, b);
      return true;
    }
  }
  // Lists are concatenated by the interpreter, and anything else but numbers fails.
  if (!isPlainNumber(l) || !isPlainNumber(r)) return false;
  // The integer result is tried first because doubles lose digits beyond 2^53; without one, the
  // operation is done in doubles.
  if (std::optional<Value> exact = integerArithmetic(step.type, l, r)) {
    out = std::move(*exact);
    return true;
  }
  const double a = numberOf(l), b = numberOf(r);
  switch (step.type) {
    case NodeAdd:
      out = Value(a + b);
      return true;
    case NodeSubtract:
      out = Value(a - b);
      return true;
    case NodeMultiply:
      out = Value(a * b);
      return true;
    case NodeDivide:
      // This catches -0.0 as well, which compares equal to 0.
      if (b == 0) return false;
      out = Value(a / b);
      return true;
    case NodeModulus: {
      // Both sides are cut to 64-bit integers (NaN as 0, saturating at the ends); a
      // remainder by ±1 is 0, which also keeps INT64_MIN % -1 from overflowing.
      const std::int64_t x = truncToInt64(a);
      const std::int64_t y = truncToInt64(b);
      if (y == 0) return false;
      out = Value(y == -1 ? 0.0 : static_cast<double>(x % y));
      return true;
    }
    // Only NodePower is left here: eval handles signs itself, and add lets no other operators
    // through besides conditions.
    default:
      out = Value(std::pow(a, b));
      return true;
  }
}

}  // namespace kesso
