#include "python/src/dict_condition.hpp"

#include <string_view>

namespace tavlo::python {

namespace {

// Deeper trees are left to the general path.
constexpr std::size_t kMaxDepth = 64;

// The UTF-8 text of an exact str, as the conversion reads it; false (the error cleared) for
// one that has none (lone surrogates).
bool textOf(PyObject* o, std::string_view& out) {
  Py_ssize_t n = 0;
  const char* s = PyUnicode_AsUTF8AndSize(o, &n);
  if (s == nullptr) {
    PyErr_Clear();
    return false;
  }
  out = std::string_view(s, static_cast<std::size_t>(n));
  return true;
}

// An exact int within 64 bits; false (the error cleared) for a larger one.
bool integerOf(PyObject* o, std::int64_t& out) {
  int overflow = 0;
  const long long n = PyLong_AsLongLongAndOverflow(o, &overflow);
  if (overflow != 0 || (n == -1 && PyErr_Occurred())) {
    PyErr_Clear();
    return false;
  }
  out = n;
  return true;
}

// The order of two numbers as `op` asks: integers exactly, anything else as doubles.
int ordered(kesso::NodeType op, int order) {
  switch (op) {
    case kesso::NodeLessThan:
      return order < 0;
    case kesso::NodeLessThanEqual:
      return order <= 0;
    case kesso::NodeGreaterThan:
      return order > 0;
    default:
      return order >= 0;
  }
}

int orderedDoubles(kesso::NodeType op, double a, double b) {
  switch (op) {
    case kesso::NodeLessThan:
      return a < b;
    case kesso::NodeLessThanEqual:
      return a <= b;
    case kesso::NodeGreaterThan:
      return a > b;
    default:
      return a >= b;
  }
}

// `literal op name` as `name op' literal`.
kesso::NodeType mirrored(kesso::NodeType op) {
  switch (op) {
    case kesso::NodeLessThan:
      return kesso::NodeGreaterThan;
    case kesso::NodeLessThanEqual:
      return kesso::NodeGreaterThanEqual;
    case kesso::NodeGreaterThan:
      return kesso::NodeLessThan;
    case kesso::NodeGreaterThanEqual:
      return kesso::NodeLessThanEqual;
    default:
      return op;
  }
}

bool isOrder(kesso::NodeType op) {
  return op == kesso::NodeLessThan || op == kesso::NodeLessThanEqual ||
         op == kesso::NodeGreaterThan || op == kesso::NodeGreaterThanEqual;
}

}  // namespace

std::optional<DictCondition> DictCondition::Compile(const kesso::NodePtr& ast,
                                                    std::span<const std::string> names,
                                                    std::span<PyObject* const> keys) {
  if (!ast || names.size() != keys.size()) return std::nullopt;
  DictCondition c;
  c.ast_ = ast;
  c.names_.assign(names.begin(), names.end());
  c.keys_.assign(keys.begin(), keys.end());
  // The root must give a boolean: filter keeps an item only for true itself.
  switch (ast->Type) {
    case kesso::NodeIdentifier:
    case kesso::NodeLiteral:
      return std::nullopt;
    default:
      break;
  }
  const std::optional<std::int32_t> root = c.add(ast.get(), 1);
  if (!root) return std::nullopt;
  c.root_ = *root;
  return c;
}

std::optional<std::uint32_t> DictCondition::slotOf(const kesso::Node* node) const {
  if (node == nullptr || node->Type != kesso::NodeIdentifier || !node->Value.isString())
    return std::nullopt;
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == node->Value.asString()) return static_cast<std::uint32_t>(i);
  return std::nullopt;
}

std::optional<std::int32_t> DictCondition::leaf(Op op, const kesso::Node* name,
                                                const kesso::Node* literal,
                                                kesso::NodeType compare) {
  const std::optional<std::uint32_t> slot = slotOf(name);
  if (!slot || literal == nullptr || literal->Type != kesso::NodeLiteral) return std::nullopt;
  Step step;
  step.op = op;
  step.slot = *slot;
  step.compare = compare;
  const Value& v = literal->Value;
  if (v.isInt()) {
    step.literal = Literal::Int;
    step.integer = v.asInt();
    step.number = static_cast<double>(v.asInt());
  } else if (v.isFloat()) {
    step.literal = Literal::Float;
    step.number = v.asFloat();
  } else if (v.isString()) {
    step.literal = Literal::Text;
    step.text = std::string(v.asString());
  } else {
    return std::nullopt;
  }
  // Texts are only compared for equality, and only texts are looked for in an entry.
  if (step.literal == Literal::Text ? op == Op::Compare && isOrder(compare) : op != Op::Compare)
    return std::nullopt;
  steps_.push_back(std::move(step));
  return static_cast<std::int32_t>(steps_.size() - 1);
}

std::optional<std::int32_t> DictCondition::add(const kesso::Node* node, std::size_t depth) {
  if (node == nullptr || depth > kMaxDepth) return std::nullopt;
  const kesso::Node* l = node->Left.get();
  const kesso::Node* r = node->Right.get();
  switch (node->Type) {
    case kesso::NodeIdentifier: {
      const std::optional<std::uint32_t> slot = slotOf(node);
      if (!slot) return std::nullopt;
      Step step;
      step.op = Op::Truth;
      step.slot = *slot;
      steps_.push_back(std::move(step));
      return static_cast<std::int32_t>(steps_.size() - 1);
    }
    case kesso::NodeAnd:
    case kesso::NodeOr: {
      const std::optional<std::int32_t> left = add(l, depth + 1);
      if (!left) return std::nullopt;
      const std::optional<std::int32_t> right = add(r, depth + 1);
      if (!right) return std::nullopt;
      Step step;
      step.op = node->Type == kesso::NodeAnd ? Op::And : Op::Or;
      step.left = *left;
      step.right = *right;
      steps_.push_back(std::move(step));
      return static_cast<std::int32_t>(steps_.size() - 1);
    }
    case kesso::NodeNot: {
      const std::optional<std::int32_t> right = add(r, depth + 1);
      if (!right) return std::nullopt;
      Step step;
      step.op = Op::Not;
      step.right = *right;
      steps_.push_back(std::move(step));
      return static_cast<std::int32_t>(steps_.size() - 1);
    }
    case kesso::NodeEqual:
    case kesso::NodeNotEqual:
    case kesso::NodeLessThan:
    case kesso::NodeLessThanEqual:
    case kesso::NodeGreaterThan:
    case kesso::NodeGreaterThanEqual:
      if (slotOf(l)) return leaf(Op::Compare, l, r, node->Type);
      return leaf(Op::Compare, r, l, mirrored(node->Type));
    case kesso::NodeContains:
      return leaf(Op::Contains, l, r, node->Type);
    case kesso::NodeIn:
      return leaf(Op::Contains, r, l, node->Type);
    case kesso::NodeStartsWith:
      return leaf(Op::StartsWith, l, r, node->Type);
    case kesso::NodeEndsWith:
      return leaf(Op::EndsWith, l, r, node->Type);
    default:
      return std::nullopt;
  }
}

int DictCondition::Run(PyObject* dict) const { return run(root_, dict); }

int DictCondition::run(std::int32_t i, PyObject* dict) const {
  const Step& step = steps_[static_cast<std::size_t>(i)];
  switch (step.op) {
    case Op::And:
    case Op::Or: {
      const int l = run(step.left, dict);
      if (l < 0) return -1;
      const int isAnd = step.op == Op::And;
      // The right side is not read once the left decides, as the interpreter reads it.
      if (l != isAnd) return !isAnd;
      return run(step.right, dict);
    }
    case Op::Not: {
      const int r = run(step.right, dict);
      return r < 0 ? -1 : !r;
    }
    default:
      break;
  }
  PyObject* value = PyDict_GetItemWithError(dict, keys_[step.slot]);
  // A missing entry reads as null, as the name's text or as an error, as the options say:
  // the general path's part. So is a lookup that fails.
  if (value == nullptr) {
    PyErr_Clear();
    return -1;
  }
  PyTypeObject* type = Py_TYPE(value);
  switch (step.op) {
    case Op::Truth: {
      // Numbers are true above zero, texts when not empty.
      if (type == &PyBool_Type) return value == Py_True;
      if (value == Py_None) return 0;
      if (type == &PyLong_Type) {
        std::int64_t n = 0;
        return integerOf(value, n) ? n > 0 : -1;
      }
      if (type == &PyFloat_Type) return PyFloat_AS_DOUBLE(value) > 0;
      std::string_view text;
      if (type == &PyUnicode_Type) return textOf(value, text) ? !text.empty() : -1;
      return -1;
    }
    case Op::Compare:
      return compare(step, value);
    case Op::Contains:
      return contains(step, value);
    default: {
      std::string_view text;
      if (type != &PyUnicode_Type || !textOf(value, text)) return -1;
      return step.op == Op::StartsWith ? text.starts_with(step.text) : text.ends_with(step.text);
    }
  }
}

int DictCondition::compare(const Step& step, PyObject* value) const {
  PyTypeObject* type = Py_TYPE(value);
  const bool equality = !isOrder(step.compare);
  const int equal = step.compare == kesso::NodeEqual;  // the answer when they are equal
  if (step.literal == Literal::Text) {
    std::string_view text;
    if (type == &PyUnicode_Type) {
      if (!textOf(value, text)) return -1;
      return (text == step.text) == static_cast<bool>(equal);
    }
    // A text never equals a number, a boolean or null.
    if (type == &PyBool_Type || value == Py_None || type == &PyFloat_Type) return !equal;
    std::int64_t n = 0;
    if (type == &PyLong_Type) return integerOf(value, n) ? !equal : -1;
    return -1;
  }
  // A number literal.
  if (type == &PyLong_Type) {
    std::int64_t n = 0;
    if (!integerOf(value, n)) return -1;
    // Equality compares numbers as doubles; orders compare two integers exactly.
    if (equality) return (static_cast<double>(n) == step.number) == static_cast<bool>(equal);
    if (step.literal == Literal::Int)
      return ordered(step.compare, n < step.integer ? -1 : n > step.integer ? 1 : 0);
    return orderedDoubles(step.compare, static_cast<double>(n), step.number);
  }
  if (type == &PyFloat_Type) {
    const double d = PyFloat_AS_DOUBLE(value);
    if (equality) return (d == step.number) == static_cast<bool>(equal);
    return orderedDoubles(step.compare, d, step.number);
  }
  if (!equality) return -1;
  // A number never equals a boolean, null or a text.
  if (type == &PyBool_Type || value == Py_None) return !equal;
  std::string_view text;
  if (type == &PyUnicode_Type) return textOf(value, text) ? !equal : -1;
  return -1;
}

int DictCondition::contains(const Step& step, PyObject* value) const {
  PyTypeObject* type = Py_TYPE(value);
  std::string_view text;
  if (type == &PyUnicode_Type) {
    if (!textOf(value, text)) return -1;
    return text.find(step.text) != std::string_view::npos;
  }
  if (type != &PyList_Type) return -1;
  // Every item is looked at: the general path converts the whole list, and an item it
  // cannot convert is its error to raise.
  bool found = false;
  const Py_ssize_t n = PyList_GET_SIZE(value);
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PyList_GET_ITEM(value, i);
    PyTypeObject* t = Py_TYPE(item);
    if (t == &PyUnicode_Type) {
      if (!textOf(item, text)) return -1;
      found = found || text == step.text;
    } else if (t == &PyLong_Type) {
      std::int64_t ignored = 0;
      if (!integerOf(item, ignored)) return -1;
    } else if (t != &PyFloat_Type && t != &PyBool_Type && item != Py_None) {
      return -1;
    }
  }
  return found;
}

}  // namespace tavlo::python
