/*
 * Turns parsed syntax tree nodes into text: the printed form of one node, and a Graphviz picture
 * of a whole subtree. The picture is built by one recursive walk that appends to a single string
 * and numbers the nodes from a shared counter, so ids follow the order of the visit. The walk
 * labels a node with its printed form, except where that form would be empty.
 */
#include "kesso/expr.hpp"

#include "kesso/internal/conversions.hpp"

namespace kesso {

namespace {

std::string_view operatorText(NodeType type) noexcept {
  switch (type) {
    case NodeAdd:
      return "+";
    case NodeSubtract:
      return "-";
    case NodeMultiply:
      return "*";
    case NodeDivide:
      return "/";
    case NodeModulus:
      return "%";
    case NodePower:
      return "^";
    case NodeEqual:
      return "==";
    case NodeNotEqual:
      return "!=";
    case NodeLessThan:
      return "<";
    case NodeLessThanEqual:
      return "<=";
    case NodeGreaterThan:
      return ">";
    case NodeGreaterThanEqual:
      return ">=";
    case NodeAnd:
      return "and";
    case NodeOr:
      return "or";
    case NodeNot:
      return "not";
    case NodeFieldSelect:
      return ".";
    case NodeArrayIndex:
      return "[]";
    case NodeSlice:
      return ":";
    case NodeIn:
      return "in";
    case NodeContains:
      return "contains";
    case NodeStartsWith:
      return "startsWith";
    case NodeEndsWith:
      return "endsWith";
    case NodeBefore:
      return "before";
    case NodeAfter:
      return "after";
    case NodeWhere:
      return "where";
    case NodeFunctionCall:
      return "()";
    default:
      return "";
  }
}

// Quotes and backslashes get a backslash in front, so a label holding a"b is written as "a\"b" and
// does not end early. Other characters pass through unchanged.
void appendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

void appendId(std::string& out, std::size_t id) {
  out += "  n";
  out += std::to_string(id);
}

// Writes the node first, then for each child its subtree followed by the edge to it. For a + b
// that gives n0 "+", n1 "a", n0 -> n1, n2 "b", n0 -> n2. A node reachable by two paths is drawn
// twice, because ids belong to visits.
void appendDot(std::string& out, const Node& node, std::size_t& counter) {
  const std::size_t id = counter++;
  appendId(out, id);
  out += " [label=";
  if (node.Type == NodeUnknown) {
    appendQuoted(out, "!");
  } else {
    // A sign keeps its "+" or "-" in Value, and String() is empty for it.
    appendQuoted(out, node.Type == NodeSign ? toString(node.Value) : node.String());
  }
  out += "];\n";
  auto child = [&](const NodePtr& c, std::string_view edge) {
    if (!c) return;
    // Read before the recursion: the child takes this number as its id, and the counter then moves
    // on past its whole subtree.
    const std::size_t childId = counter;
    appendDot(out, *c, counter);
    appendId(out, id);
    out += " -> n";
    out += std::to_string(childId);
    if (!edge.empty()) {
      out += " [label=";
      appendQuoted(out, edge);
      out += "]";
    }
    out += ";\n";
  };
  child(node.Left, "");
  child(node.Right, "");
  // Argument edges are numbered from 1, which sets them apart from the unlabelled edge to the
  // function's name.
  for (std::size_t i = 0; i < node.Args.size(); ++i) child(node.Args[i], std::to_string(i + 1));
}

}  // namespace

std::string Node::String() const {
  switch (Type) {
    case NodeIdentifier:
    case NodeLiteral:
      return toString(Value);
    default:
      return std::string(operatorText(Type));
  }
}

std::string Node::Dot(std::string name) const {
  std::string out = "digraph ";
  appendQuoted(out, name);
  out += " {\n";
  std::size_t counter = 0;
  appendDot(out, *this, counter);
  out += "}\n";
  return out;
}

}  // namespace kesso
