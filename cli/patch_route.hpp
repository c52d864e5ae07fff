// Patches of JSON text without the tree: the operations are applied to a skeleton of the
// text (tavlo/edits/internal/patch_skeleton.hpp) and spliced into it. On standard output the
// spliced text then goes through the streamed conversion; `-i` writes the spliced pieces to
// the new file. Both hand every text they are not certain of back to the tree.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "cli/locked_edit.hpp"
#include "cli/options.hpp"
#include "tavlo/document.hpp"
#include "tavlo/padded_text.hpp"

namespace tavlo::cli {

// The conversion that writes a spliced text: its exit code, or none (nothing written) when
// it leaves the text to the tree.
using SplicedConversion = std::function<std::optional<int>(const PaddedText& spliced)>;

// TEXT (`patch`) applied to the JSON `text` and written by `convert`; none, with nothing
// written, when the patch or the text is left to the tree. `threads` check the text.
std::optional<int> PatchOnStream(const PaddedText& text, const Options& options,
                                 const std::string& patch, const ParseOptions& textOptions,
                                 std::size_t threads, const SplicedConversion& convert);

// The edit of a JSON file by -i: `strict` is the file's text with comments blanked (the
// same as `content` without comments), `plain` the text with comments blanked but trailing
// commas kept. None when the edit is left to the tree route of -i (which also reports kind
// changes and errors). `guarded`: a change of a container's kind is refused.
std::optional<EditedContent> EditJSONOnSkeleton(const Options& options, bool guarded,
                                                const std::string& patch,
                                                const ParseOptions& textOptions,
                                                const PaddedText& content, const PaddedText& strict,
                                                std::string_view plain);

}  // namespace tavlo::cli
