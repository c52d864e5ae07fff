// How deep a value nests, checked before output so that writers never recurse without bound
// and never stop half-way through a document. The To* writers check it themselves; a caller
// of the streaming Write* functions checks it first.
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <cstddef>
#include <string>

#include "value/value.hpp"

namespace tavlo {

// True when no chain of containers in `v` is longer than `limit` (a scalar has depth 0, an
// empty list depth 1). Stops looking as soon as the limit is passed, so it also terminates
// on a container that holds itself.
bool NestsWithin(const Value& v, std::size_t limit);

// The message for a value that NestsWithin refuses at kMaxNestingDepth.
std::string NestingTooDeepForOutput();

}  // namespace tavlo
