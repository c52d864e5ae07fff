// CBOR input: one CBOR data item (RFC 8949) into a Value.
//
//   tavlo::CBORReadResult r = tavlo::ReadCBOR(bytes);
//   if (r.error) std::cerr << r.error.picture << '\n';
//
// Maps become AnyMaps with keys of their own kinds (text keys with `stringKeys`),
// non-negative integers Uint, negative ones Int (Float below the Int range), floats Float,
// text String, byte strings Bytes, booleans Bool, null and undefined null. Tag 0 (RFC 3339
// text) and tag 1 (epoch seconds) give a Time; tags 2 and 3 (bignums) a Uint or Int when
// they fit and a Float otherwise; any other tag gives its content. Unassigned simple values
// give a Uint holding their number. Trailing bytes are an error; nesting is bounded by
// kMaxNestingDepth.
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <string_view>

#include "tavlo/read_error.hpp"
#include "value/value.hpp"

namespace tavlo {

struct CBORReadOptions {
  // Maps get text keys: each key is its printed text (see ConvertMapString).
  bool stringKeys = false;
};

struct CBORReadResult {
  Value value;
  ReadError error;  // without a position: the message says where the data went wrong
};

[[nodiscard]] CBORReadResult ReadCBOR(std::string_view bytes, CBORReadOptions options = {});

}  // namespace tavlo
