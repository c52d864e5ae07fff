// -i and --keep-layout on YAML: each document of the stream (or the one --doc names) takes
// the edit, and the edit is spliced into the text so that every byte it does not change
// stays. Where it cannot be spliced, the file is written anew only when that loses nothing
// the text holds (comments, anchors, tags, merge keys, several documents); otherwise the edit
// is refused and the file stays as it is.
#pragma once

#include <optional>
#include <string>

#include "cli/error_report.hpp"
#include "cli/locked_edit.hpp"
#include "cli/options.hpp"
#include "tavlo/document.hpp"
#include "tavlo/padded_text.hpp"

namespace tavlo::cli {

// TEXT applied to `value` by the tree route; unless `force`, a change of a container's kind
// is refused (reported, `exitCode` set, none returned). Defined in in_place.cpp.
std::optional<Value> ApplyTextWatched(const std::string& text, const ParseOptions& textOptions,
                                      Value value, bool force, const std::string& given,
                                      const ErrorReport& report, int& exitCode);

// The YAML `content` (named `given` in messages) with the edit of `options` and `text`
// applied; `guarded`: a change of a container's kind is refused. The edited values are left
// in `edited` (a list of one value a document) for the caller to free.
EditedContent EditYAMLText(const Options& options, const std::string& given, bool guarded,
                           const std::string& text, const ParseOptions& textOptions,
                           const ErrorReport& report, const PaddedText& content, Value& edited);

}  // namespace tavlo::cli
