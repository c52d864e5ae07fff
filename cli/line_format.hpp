// Line-oriented forms of a result: --each writes each item of a list (each member of a map)
// on a line of its own; -o lines writes one line per leaf, its full path and its value in
// notation (`items[0].tags[1]: b`), which grep can select from and --input lines reads
// back as a patch applied to nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/document_steps.hpp"
#include "cli/options.hpp"
#include "tavlo/document.hpp"
#include "tavlo/key_order.hpp"
#include "tavlo/output_sink.hpp"
#include "tavlo/padded_text.hpp"
#include "value/value.hpp"

namespace tavlo::cli {

// Appends the leaf lines of `v` to `sink`, maps in `order`. A leaf is a scalar or an empty
// map or list (`a: {}`, `a: []`). A Time is written as its RFC 3339 text and Bytes in the
// notation's Base64 form (`%...`), so both read back as they were. A key that a path cannot
// hold (empty, with white space at an end, or with a control character) ends the path: the
// line writes the rest of the value as notation (`a{" b": [1, 2]}`), which reads back the
// same. `v` nests within kMaxNestingDepth.
void WriteLeafLines(OutputSink& sink, const Value& v, KeyOrder order);

// Reads leaf lines (`text`, as WriteLeafLines writes them or any subset of them) as patches
// applied in order to nothing: keys stay text, no file is included, numbers are read as in
// piped data. Blank lines are skipped. An error names its line.
StepResult ReadLeafLines(std::string_view text, const ParseOptions& textOptions);

// --keys: the keys of a map (texts, or their own kinds for an AnyMap) in the order they
// entered it (`sorted`: in sorted order), the indexes of a list; nothing for anything else.
std::optional<Value> KeysOf(const Value& v, bool sorted);

// --each: writes each item of a list result, and each member of a map result (as a map of
// that one member), as `WriteResultTo` writes a value on one line; any other result as it is.
std::string WriteEachTo(OutputSink& sink, const Value& v, const Options& options, bool colors);

// The input of --input lines (`piped`, from the file `name`, empty for standard input), with
// `text` (nullptr for none) applied, through RunSteps.
DocumentOutcome RunLinesDocument(const PaddedText& piped, std::string_view name,
                                 const Options& options, const std::string* text,
                                 const ParseOptions& textOptions);

}  // namespace tavlo::cli
