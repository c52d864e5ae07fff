// YAML input: YAML 1.2 documents into Values, with the core schema.
//
//   tavlo::YAMLReadResult r = tavlo::ReadYAML(text);          // exactly one document
//   tavlo::ReadError e = tavlo::ReadYAMLStream(text, [](tavlo::YAMLStreamDocument&& d) {
//     ...; return true;                                       // false: stop reading
//   });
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

#include <cstddef>
#include <functional>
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

// One document of a stream, with its share of the text: the documents partition it, each
// from where the previous one ended to where the next one's `---` (or directives) starts.
struct YAMLStreamDocument {
  Value value;
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Reads the documents of `text` in order and hands each to `each`, which returns false to
// stop. Returns the error of the first document that cannot be read (the documents before
// it were handed on), empty otherwise. An empty stream has no documents.
[[nodiscard]] ReadError ReadYAMLStream(std::string_view text,
                                       const std::function<bool(YAMLStreamDocument&&)>& each,
                                       YAMLReadOptions options = {});

}  // namespace tavlo
