// The steps every input document goes through once it is a value: TEXT applied as a patch
// (for inputs read here), the query, then the expression. JSON input bytes meet the steps in
// one place, RunJSONDocument, which both the single-document and the stream modes call.
#pragma once

#include <string>
#include <string_view>

#include "cli/options.hpp"
#include "cli/steps.hpp"
#include "tavlo/document.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/padded_text.hpp"

namespace tavlo::cli {

struct DocumentOutcome {
  Value value;
  bool notFound = false;  // -e: the query found nothing or the expression was not true
  bool checked = false;   // --check passed: print "ok" instead of the value
  bool dropped = false;   // --where was not true: nothing is printed
  std::string error;      // the error picture; empty on success
  bool ioError = false;   // `error` is a read failure (of a --merge file)
  // The document a query or an expression ran over, left for the caller to drop (a program
  // about to end need not free it value by value); null when `value` is the document.
  Value input;
};

// The query and the expression of `options` on `input`; `expression`, when given, is the
// expression of `options` compiled.
DocumentOutcome RunSteps(Value input, const Options& options, const DebugLogger& logger,
                         const CompiledExpression* expression = nullptr);

// One JSON document: read `json` (followed in memory by PaddedText::kPadding readable bytes)
// with `reader`, apply `text` (nullptr for none) with `textOptions`, then RunSteps. `line` is
// the document's line number in a stream (0 for a whole input), used in error pictures;
// `name` the file it comes from (empty: standard input), named in errors about the JSON.
DocumentOutcome RunJSONDocument(JSONReader& reader, std::string_view json, std::size_t line,
                                const std::string* text, const ParseOptions& textOptions,
                                const Options& options, std::string_view name = {},
                                const CompiledExpression* expression = nullptr);
// The same for a whole input, read with JSONReader::Read (which builds a large text over the
// structural walk).
DocumentOutcome RunJSONDocument(JSONReader& reader, const PaddedText& json, const std::string* text,
                                const ParseOptions& textOptions, const Options& options,
                                std::string_view name = {});

}  // namespace tavlo::cli
