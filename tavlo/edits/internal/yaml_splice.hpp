// Editing a YAML text by splicing: each document of the stream that an edit changed is
// rewritten only where its value changed. Every other byte stays: comments, blank lines,
// `---` and `...`, block scalars, flow collections, quoting, number spelling, line ends, the
// byte order mark and the final line break. New entries and items follow the layout around
// them; a deleted entry takes its lines and the comment on them; a replaced scalar keeps the
// comment after it. The result is read back and compared with the edited values, so a splice
// that would read as anything else is refused, never written.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tavlo/formats/internal/yaml_nodes.hpp"
#include "tavlo/yaml_edit.hpp"
#include "value/value.hpp"

namespace tavlo::detail {

using YAMLSpliceResult = tavlo::YAMLSpliceResult;

// `text`, read as `nodes` and as `before` (one value a document, in order), edited so that
// document i holds `after[i]`. `forceFloat`: the values were read with every number a Float.
[[nodiscard]] YAMLSpliceResult SpliceYAMLText(std::string_view text, const YAMLNodesResult& nodes,
                                              std::span<const Value> before,
                                              std::span<const Value> after, bool forceFloat);

// What writing the values of `text` anew would drop: "comments", "anchors and aliases",
// "tags", "merge keys", "several documents", joined with ", "; empty when nothing but
// spelling and layout would change.
[[nodiscard]] std::string YAMLRewriteLoss(std::string_view text, const YAMLNodesResult& nodes);

}  // namespace tavlo::detail
