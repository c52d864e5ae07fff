// Edits named by options rather than by TEXT: --merge FILE deep-merges a document into the
// input before TEXT applies; --set PATH VALUE and --set-json PATH JSON put a value at a path
// after it. A --set value is literal text, never parsed, so shell variables cannot add
// structure, include files or delete keys.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/options.hpp"
#include "cli/steps.hpp"
#include "value/format.hpp"
#include "value/value.hpp"

namespace tavlo::cli {

// True when `options` name --merge, --set or --set-json. TEXT is then applied by
// ApplyOptionEdits, between the merges and the sets, rather than with the input.
bool HasOptionEdits(const Options& options);

// Takes --set PATH VALUE and --set-json PATH JSON out of `args` (from index 1 up to a `--`),
// each with the two arguments after it whatever they hold, so that a VALUE such as `-x` or
// `--help` is never read as an option. Appends them to `edits` in the order given; returns
// a usage message when an option lacks its arguments.
std::string TakeSetOptions(std::vector<std::string>& args, std::vector<ValueEdit>& edits);

// `overlay` deep-merged into `base`: maps merge key by key, recursively (keys new to `base`
// come after its own, in `overlay`'s order); any other value, lists included, replaces what
// `base` held.
Value DeepMerge(Value base, Value overlay);

// The --merge files, then TEXT (from `options.text`; none when empty), then the --set and
// --set-json edits, applied to `input`. `logger` is the trace logger of --debug.
StepResult ApplyOptionEdits(Value input, const Options& options, const DebugLogger& logger);

}  // namespace tavlo::cli
