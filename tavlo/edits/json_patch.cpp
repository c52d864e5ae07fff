// PatchJSONText: the stream's check, the skeleton, the splice.
#include "tavlo/json_patch.hpp"

#include <algorithm>

#include "tavlo/edits/internal/container_entries.hpp"
#include "tavlo/edits/internal/patch_skeleton.hpp"
#include "tavlo/edits/internal/skeleton_splice.hpp"
#include "tavlo/json/internal/stream_first_pass.hpp"
#include "tavlo/json_stream.hpp"

namespace tavlo {

namespace {

// Whether the stream's first pass takes `text` under `rules`: then every value in it reads
// as the tree reads it, it holds no repeated name, and its nesting is within the limits.
detail::FirstPass streamCheck(const PaddedText& text, const ParseOptions& rules,
                              const JSONPatchOptions& how) {
  const StreamOutput output;  // compact JSON: the plan it records is not used
  const bool threaded = how.threads > 1 && (text.size() >= kMinThreadedStreamBytes ||
                                            how.checkPieceBytes != 0 || how.pieceBytes != 0);
  detail::FirstPass pass;
  if (threaded) {
    const std::size_t held =
        std::min(kMaxThreadedStreamHeldBytes, text.size() / kThreadedStreamHeldShare + 1);
    const std::size_t pieceBytes = how.pieceBytes != 0
                                       ? how.pieceBytes
                                       : std::max(kMinStreamPieceBytes, held / (2 * how.threads));
    detail::ParallelCheckLayout layout;
    layout.pieceBytes = how.checkPieceBytes;
    pass = detail::stream::CheckOnPieces(text, rules, output, pieceBytes, how.threads, layout);
  } else {
    pass = detail::stream::CheckOnOneThread(text, rules, output, 0, false);
  }
  if (!text.intact()) pass.taken = false;
  return pass;
}

}  // namespace

std::optional<SplicedText> PatchJSONText(const PaddedText& strict, std::string_view text,
                                         std::string_view plain, const std::vector<Operation>& ops,
                                         const JSONPatchOptions& options) {
  // The strict reader skips a byte order mark; the stream leaves such text to the tree.
  if (strict.view().starts_with("\xEF\xBB\xBF") || options.reading.DebugLogger ||
      options.applying.DebugLogger)
    return std::nullopt;
  ParseOptions rules = options.reading;
  if (options.strict) {
    rules = ParseOptions{};
    rules.ForceFloat64Numbers = options.reading.ForceFloat64Numbers;
  }
  detail::FirstPass pass = streamCheck(strict, rules, options);
  if (!pass.taken) return std::nullopt;
  detail::SkeletonReading reading{rules, options.strict};
  if (!options.strict) {
    // As piped text is read into the tree.
    reading.options.EnableFileInput = false;
    reading.options.WideNumbersAsFloats = true;
  }
  detail::PatchSkeleton skeleton(strict, reading);
  std::vector<KindChange> changes;
  // A large root's entries are found on threads, from the places the check could cut.
  std::optional<std::vector<detail::SpanEntry>> rootEntries;
  if (options.threads > 1 && !pass.plan.splits.empty())
    rootEntries = detail::RootEntries(strict.view(), detail::RootSpan(strict.view()),
                                      pass.plan.splits, options.threads);
  if (!skeleton.start(std::move(rootEntries)) ||
      !skeleton.apply(ops, options.applying, options.keepKinds ? &changes : nullptr))
    return std::nullopt;
  detail::SkeletonSplice how;
  how.faithful = options.faithful;
  how.jsonOutput = options.jsonOutput;
  return detail::SpliceSkeleton(skeleton, text, plain, how);
}

}  // namespace tavlo
