// Value comparisons for the fuzz targets that go through a format with a smaller data model
// than ours (JSON and YAML have one kind of number and text keys only), and the structural
// facts every value must keep.
#pragma once

#include <cstddef>

#include "value/value.hpp"

namespace tavlo::fuzzing {

// True when no container in `v` contains itself, directly or through others.
bool IsAcyclic(const Value& v);
// True when every container in `v` is reached by one path only: no part is shared, so a
// change made through one path cannot show up at another. Implies IsAcyclic.
bool IsTree(const Value& v);
// The number of items and entries of every container in `v`, counted once per path.
std::size_t CountItems(const Value& v);

// What `v` becomes in JSON: Bytes as Base64 text, Time as RFC 3339 text, AnyMap keys as
// their printed text, text with U+FFFD for bytes that are not UTF-8, NaN, infinities and
// functions as null. `collided` is set when two keys end up alike (JSON then holds the name
// twice).
Value JSONModel(const Value& v, bool& collided);

// A copy of `v` whose texts and keys hold U+FFFD for every byte that is not UTF-8, as text
// formats write them.
Value WithValidText(const Value& v);

// Structural equality across number kinds: Int, Uint and Float are equal when they hold the
// same number exactly (a Float -0 equals the integer 0, but not the Float 0), NaN equals NaN,
// and a Map equals an AnyMap whose keys are the same texts. Otherwise as SameValue.
bool SameData(const Value& a, const Value& b);

// The exact number held by a numeric value, compared across kinds.
bool SameNumber(const Value& a, const Value& b);

}  // namespace tavlo::fuzzing
