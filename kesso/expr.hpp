// Syntax trees of the expression language.
//
// A tree is built once by the parser and is immutable afterwards: nodes are held through
// std::shared_ptr<const Node>, so one tree may be shared by any number of interpreters and
// type checkers, on any number of threads.
//
// Public header of the kesso library; kesso/kesso.hpp lists the others.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "value/value.hpp"

namespace kesso {

enum NodeType : std::uint8_t {
  NodeUnknown = 0,  // a lone "!" between two operands
  NodeIdentifier = 1,
  NodeLiteral = 2,
  NodeAdd = 3,
  NodeSubtract = 4,
  NodeMultiply = 5,
  NodeDivide = 6,
  NodeModulus = 7,
  NodePower = 8,
  NodeEqual = 9,
  NodeNotEqual = 10,
  NodeLessThan = 11,
  NodeLessThanEqual = 12,
  NodeGreaterThan = 13,
  NodeGreaterThanEqual = 14,
  NodeAnd = 15,
  NodeOr = 16,
  NodeNot = 17,
  NodeFieldSelect = 18,
  NodeArrayIndex = 19,
  NodeSlice = 20,
  NodeSign = 21,
  NodeIn = 22,
  NodeContains = 23,
  NodeStartsWith = 24,
  NodeEndsWith = 25,
  NodeBefore = 26,
  NodeAfter = 27,
  NodeWhere = 28,
  NodeFunctionCall = 29,
};

struct Node;
using NodePtr = std::shared_ptr<const Node>;

struct Node {
  NodeType Type = NodeUnknown;
  std::uint8_t Length = 0;   // code points, modulo 256
  std::uint16_t Offset = 0;  // code point offset in the expression
  NodePtr Left;
  NodePtr Right;
  // Identifiers: the name (String). Literals: a Float or a String. Signs: "+" or "-".
  tavlo::Value Value;
  // Calls: the argument nodes in order (Left is the identifier naming the function).
  std::vector<NodePtr> Args;
  // Levels of the subtree rooted here (1 for a leaf). The parser keeps it within
  // tavlo::kMaxNestingDepth so that walking a tree can never exhaust the stack.
  std::uint16_t Height = 1;

  // The printed form: the name, the literal's value as text, or the operator ("+", "==",
  // "[]", "()", …); empty for NodeUnknown, NodeSign and unknown types.
  std::string String() const;

  // The subtree as a Graphviz digraph, for looking at what the parser built. `name` is the
  // graph's name.
  std::string Dot(std::string name) const;
};

}  // namespace kesso
