// The YAML splice against the tree route, on generated input: documents laid out as people
// write YAML (block and flow collections, indentation of 2 to 4, sequences under a key
// indented or not, plain, single- and double-quoted strings, literal block scalars, nulls
// written as nothing, comments after values and on lines of their own, CRLF, `---`, a byte
// order mark, no final line break), several documents in a stream, and generated operations
// on paths that exist (set scalars and containers, delete, append, insert, swap, new keys).
// The check: the splice succeeds; an edit that changes nothing returns the text; the spliced
// text read back is the value the tree route gives; the text before each document's value and
// every top-level entry the edit left alone keep their bytes.
#pragma once

#include <string_view>

namespace tavlo::fuzzing {

// Aborts with the facts when a check fails (see check.hpp).
void CheckYAMLSplice(std::string_view bytes);

}  // namespace tavlo::fuzzing
