// YAML input: one YAML 1.2 document into a Value, with the core schema.
//
//   tavlo::YAMLReadResult r = tavlo::ReadYAML(text);
//
// Plain scalars resolve as the core schema says: null (`null`, `~`, empty), booleans, integers
// (decimal, 0o octal, 0x hexadecimal) and floats (with .inf and .nan). Integers follow the
// notation's number rule (Int, then Uint, then Float beyond 64 bits); a plain scalar that the
// notation reads as an RFC 3339 timestamp becomes a Time; everything else, and every quoted
// scalar, is a String. `!!str` keeps a scalar text, `!!binary` gives Bytes. Map keys are the
// texts of scalar keys; a key that appears twice in one map is an error. Aliases are
// expanded, up to kMaxYAMLAliasExpansion values per document; nesting is bounded by
// kMaxNestingDepth. An empty stream is null; more than one document is an error.
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <string_view>

#include "tavlo/read_error.hpp"
#include "value/value.hpp"

namespace tavlo {

struct YAMLReadOptions {
  // Every number is a Float.
  bool forceFloat = false;
};

struct YAMLReadResult {
  Value value;
  ReadError error;
};

[[nodiscard]] YAMLReadResult ReadYAML(std::string_view text, YAMLReadOptions options = {});

}  // namespace tavlo
