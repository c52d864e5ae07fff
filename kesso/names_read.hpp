// The names an expression may look up in the value it runs against. A host whose data is in
// another form (Python dicts, database rows) can then hand over only those entries of a
// record: running the tree against a map, or against the same map keeping only the entries
// under these names, gives the same value, or an error in both cases (messages may differ,
// as some print the map).
//
// Public header of the kesso library; kesso/kesso.hpp lists the others.
#pragma once

#include <string>
#include <vector>

#include "kesso/expr.hpp"

namespace kesso {

struct NamesRead {
  // The tree reads the value as a whole (`@`): every entry matters.
  bool wholeValue = false;
  // Every identifier of the tree, once each, in the order first met.
  std::vector<std::string> names;
};

// The names `ast` may look up; an empty tree reads none.
NamesRead NamesReadBy(const NodePtr& ast);

}  // namespace kesso
