// The splice of a patched skeleton (patch_skeleton.hpp): the text's bytes wherever the patch
// left a value as it was, new text for what it changed, laid out as the text around it is
// (as SpliceJSONText lays it out). The result is a list of pieces, most of them spans of the
// text itself, so that a patched file is written without holding a second copy of it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavlo/edits/internal/patch_skeleton.hpp"
#include "tavlo/json_patch.hpp"

namespace tavlo::detail {

struct SkeletonSplice {
  // The text written for values that changed must read back as the same values with the
  // text's reader, so that a conversion of the spliced text writes what the tree writers
  // write for the patched value; `jsonOutput`: the conversion writes JSON, where an integral
  // Float is written as an integer either way.
  bool faithful = false;
  bool jsonOutput = false;
};

// The text `text` (whose strict form the skeleton was read from; `plain` is `text` with
// comments blanked, for finding commas and line ends) with the skeleton's patch spliced in.
// None when a new value cannot be written (or, when `faithful`, would not read back as
// itself): the caller then takes the tree.
std::optional<SplicedText> SpliceSkeleton(PatchSkeleton& skeleton, std::string_view text,
                                          std::string_view plain, SkeletonSplice how = {});

}  // namespace tavlo::detail
