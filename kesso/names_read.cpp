#include "kesso/names_read.hpp"

#include <string_view>
#include <unordered_set>

namespace kesso {

namespace {

// Names are looked up only by identifier nodes (a called function's name is one too), so
// collecting every identifier of the tree covers every lookup, in the value itself or in
// anything inside it. Trees are at most kMaxNestingDepth levels deep, so recursion is safe.
// The names point into the tree, which outlives the walk.
void collect(const Node* node, std::unordered_set<std::string_view>& seen, NamesRead& out) {
  if (node == nullptr) return;
  if (node->Type == NodeIdentifier && node->Value.isString()) {
    const std::string_view name = node->Value.asString();
    if (name == "@") out.wholeValue = true;
    if (seen.insert(name).second) out.names.emplace_back(name);
  }
  collect(node->Left.get(), seen, out);
  collect(node->Right.get(), seen, out);
  for (const NodePtr& arg : node->Args) collect(arg.get(), seen, out);
}

}  // namespace

NamesRead NamesReadBy(const NodePtr& ast) {
  NamesRead out;
  std::unordered_set<std::string_view> seen;
  collect(ast.get(), seen, out);
  return out;
}

}  // namespace kesso
