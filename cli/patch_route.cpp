#include "cli/patch_route.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "cli/option_edits.hpp"
#include "tavlo/edits/internal/patch_skeleton.hpp"
#include "tavlo/edits/internal/skeleton_splice.hpp"
#include "tavlo/json/internal/plain_json_stream.hpp"
#include "tavlo/json/internal/stream_first_pass.hpp"
#include "tavlo/output_sink.hpp"
#include "value/internal/sync.hpp"

namespace tavlo::cli {

namespace {

// Pages of a mapped input given back at a time while the spliced text is copied out of it.
constexpr std::size_t kDropPagesEvery = std::size_t(8) << 20;

bool startsWithByteOrderMark(std::string_view text) { return text.starts_with("\xEF\xBB\xBF"); }

// Whether the stream's first pass takes `text` under `rules`: then every value in it reads
// as the tree reads it, it holds no repeated name, and its nesting is within the limits.
bool streamTakes(const PaddedText& text, const ParseOptions& rules, std::size_t threads,
                 const Options& options) {
  const StreamOutput output;  // compact JSON: the plan it records is not used
  const bool threaded = threads > 1 && (text.size() >= kMinThreadedStreamBytes ||
                                        options.cuts.checkPieceBytes != 0);
  detail::FirstPass pass;
  if (threaded) {
    const std::size_t held =
        std::min(kMaxThreadedStreamHeldBytes, text.size() / kThreadedStreamHeldShare + 1);
    const std::size_t pieceBytes = std::max(kMinStreamPieceBytes, held / (2 * threads));
    detail::ParallelCheckLayout layout;
    layout.pieceBytes = options.cuts.checkPieceBytes;
    pass = detail::stream::CheckOnPieces(text, rules, output, pieceBytes, threads, layout);
  } else {
    pass = detail::stream::CheckOnOneThread(text, rules, output, 0, false);
  }
  return pass.taken && text.intact();
}

// The spliced pieces in one text; a mapped input's pages are given back as they are copied
// (they read the same if touched again), so that the input and its copy are not both held.
PaddedText joined(const detail::SplicedText& spliced, const PaddedText& input) {
  const std::string_view view = input.view();
  std::string out;
  out.reserve(spliced.size() + PaddedText::kPadding);
  std::size_t dropped = 0;
  spliced.forEach([&](std::string_view piece) {
    out.append(piece);
    if (piece.data() < view.data() || piece.data() >= view.data() + view.size()) return;
    const auto end = std::size_t(piece.data() + piece.size() - view.data());
    if (end >= dropped + kDropPagesEvery) {
      input.dropPagesBefore(end);
      dropped = end;
    }
  });
  return PaddedText::Adopt(std::move(out));
}

}  // namespace

std::optional<int> PatchOnStream(const PaddedText& text, const Options& options,
                                 const std::string& patch, const ParseOptions& textOptions,
                                 std::size_t threads, const SplicedConversion& convert) {
  // Every number a Float: the patch's own numbers are not, and the stream would read them so.
  if (options.forceFloat || startsWithByteOrderMark(text.view())) return std::nullopt;
  ParseOptions quiet = textOptions;
  quiet.DebugLogger = nullptr;
  Document doc(quiet);
  if (doc.Parse(patch)) return std::nullopt;  // the tree reports it

  const bool strict = options.input == InputFormat::JSON;
  const ParseOptions rules = strict ? ParseOptions{} : quiet;
  auto T0 = std::chrono::steady_clock::now();
  auto lap = [&](const char* what) { auto t = std::chrono::steady_clock::now(); if (std::getenv("SPT")) std::fprintf(stderr, "%s %.1f ms\n", what, std::chrono::duration<double, std::milli>(t - T0).count()); T0 = t; };
  if (!streamTakes(text, rules, threads, options)) return std::nullopt;
  lap("check");
  detail::SkeletonReading reading;
  reading.strict = strict;
  if (!strict) {
    // As piped text is read into the tree.
    reading.options = quiet;
    reading.options.EnableFileInput = false;
    reading.options.WideNumbersAsFloats = true;
  }
  detail::PatchSkeleton skeleton(text, reading);
  if (!skeleton.start() || !skeleton.apply(doc.Operations, quiet)) return std::nullopt;
  lap("skeleton");
  detail::SkeletonSplice how;
  how.faithful = true;
  how.jsonOutput = options.output == OutputFormat::JSON;
  std::optional<detail::SplicedText> spliced =
      detail::SpliceSkeleton(skeleton, text.view(), text.view(), how);
  if (!spliced) return std::nullopt;
  lap("splice");
  PaddedText j = joined(*spliced, text);
  lap("join");
  auto r = convert(j);
  lap("convert");
  return r;
}

std::optional<EditedContent> EditJSONOnSkeleton(const Options& options, bool guarded,
                                                const std::string& patch,
                                                const ParseOptions& textOptions,
                                                const PaddedText& content,
                                                const PaddedText& strict, std::string_view plain) {
  // Traces come from the tree's reading and applying.
  if (HasOptionEdits(options) || options.compact || options.sortKeys || textOptions.DebugLogger ||
      startsWithByteOrderMark(content.view()))
    return std::nullopt;
  Document doc = NewDocument(textOptions);
  if (doc.Parse(patch)) return std::nullopt;
  ParseOptions rules;
  rules.ForceFloat64Numbers = options.forceFloat;
  const std::size_t threads =
      options.threads ? options.threads : std::min<std::size_t>(sync::UsableCores(), kMaxDefaultStreamThreads);
  if (!streamTakes(strict, rules, threads, options)) return std::nullopt;
  detail::SkeletonReading reading;
  reading.strict = true;
  reading.options = rules;
  detail::PatchSkeleton skeleton(strict, reading);
  std::vector<detail::KindChange> changes;
  if (!skeleton.start() || !skeleton.apply(doc.Operations, textOptions, guarded ? &changes : nullptr))
    return std::nullopt;
  std::optional<detail::SplicedText> spliced =
      detail::SpliceSkeleton(skeleton, content.view(), plain);
  if (!spliced) return std::nullopt;
  auto pieces = std::make_shared<detail::SplicedText>(std::move(*spliced));
  return EditedContent{0, [pieces](OutputSink& out) {
                         pieces->forEach([&](std::string_view piece) {
                           out.buffer().append(piece);
                           out.maybeFlush();
                         });
                         return true;
                       }};
}

}  // namespace tavlo::cli
