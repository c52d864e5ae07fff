// The common conditions of Expression.filter decided straight on a Python dict: the entries
// the condition names are looked up and compared where they lie, without a Value for them.
// It covers comparisons of a name with a number or a text, the truth of a name, `contains`,
// `in`, `startswith` and `endswith` of a name and a text, and `and`, `or`, `not` over them,
// for entries of the plain kinds (int within 64 bits, float, bool, None, str, and for
// `contains` a list of those). Anything else, and every dict it is not sure of (a missing
// entry, another kind), it leaves to the flat program and the interpreter, which stay the
// reference: where it answers, the answer is theirs.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kesso/expr.hpp"

namespace tavlo::python {

class DictCondition {
 public:
  // The condition of `ast` over the entries under `names` (the names the tree reads; `keys`
  // holds them as str objects that outlive this), or nullopt when the tree is not a
  // condition of the parts covered.
  static std::optional<DictCondition> Compile(const kesso::NodePtr& ast,
                                              std::span<const std::string> names,
                                              std::span<PyObject* const> keys);

  // 1 or 0 as the condition holds on `dict` (a dict) or not; -1 when the dict is left to
  // the general path. Leaves the Python error state as it was.
  int Run(PyObject* dict) const;

 private:
  enum class Op : std::uint8_t { And, Or, Not, Truth, Compare, Contains, StartsWith, EndsWith };
  enum class Literal : std::uint8_t { Int, Float, Text };
  struct Step {
    Op op = Op::Truth;
    kesso::NodeType compare = kesso::NodeEqual;  // Compare: the operator, name on the left
    Literal literal = Literal::Int;
    std::int32_t left = -1, right = -1;  // And, Or, Not (right only)
    std::uint32_t slot = 0;              // the entry's key in keys_
    std::int64_t integer = 0;
    double number = 0;
    std::string text;  // UTF-8
  };

  std::optional<std::int32_t> add(const kesso::Node* node, std::size_t depth);
  std::optional<std::uint32_t> slotOf(const kesso::Node* node) const;
  std::optional<std::int32_t> leaf(Op op, const kesso::Node* name, const kesso::Node* literal,
                                   kesso::NodeType compare);
  int run(std::int32_t i, PyObject* dict) const;
  int compare(const Step& step, PyObject* value) const;
  int contains(const Step& step, PyObject* value) const;

  kesso::NodePtr ast_;
  std::vector<PyObject*> keys_;  // borrowed
  std::vector<std::string> names_;
  std::vector<Step> steps_;
  std::int32_t root_ = -1;
};

}  // namespace tavlo::python
