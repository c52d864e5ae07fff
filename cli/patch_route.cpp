#include "cli/patch_route.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "cli/option_edits.hpp"
#include "tavlo/json_patch.hpp"
#include "tavlo/json_stream.hpp"
#include "tavlo/output_sink.hpp"
#include "value/platform.hpp"
#include "value/sync.hpp"

#if TAVLO_HAS_MMAP
#include <sys/mman.h>
#endif

namespace tavlo::cli {

namespace {

// Pages of a mapped input given back at a time while the spliced text is copied out of it.
constexpr std::size_t kDropPagesEvery = std::size_t(8) << 20;

// A spliced file is written in slices of this size.
constexpr std::size_t kWriteSliceBytes = std::size_t(1) << 20;

// Asks for huge pages under a large buffer about to be written: a fresh copy of a large
// text otherwise takes a page fault every 4 KiB.
void AskForHugePages(char* data, std::size_t size) {
#if TAVLO_HAS_MMAP
  constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
  if (size < 4 * kHuge) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

// The spliced pieces in one text; a mapped input's pages are given back as they are copied
// (they read the same if touched again), so that the input and its copy are not both held.
PaddedText joined(const SplicedText& spliced, const PaddedText& input) {
  const std::string_view view = input.view();
  std::string out;
  out.reserve(spliced.size() + PaddedText::kPadding);
  AskForHugePages(out.data(), out.capacity());
  std::size_t dropped = 0;
  spliced.forEach([&](std::string_view piece) {
    if (piece.data() < view.data() || piece.data() >= view.data() + view.size()) {
      out.append(piece);
      return;
    }
    while (!piece.empty()) {
      const std::string_view part = piece.substr(0, kDropPagesEvery);
      out.append(part);
      piece.remove_prefix(part.size());
      const auto end = std::size_t(part.data() + part.size() - view.data());
      if (end >= dropped + kDropPagesEvery) {
        input.dropPagesBefore(end);
        dropped = end;
      }
    }
  });
  return PaddedText::Adopt(std::move(out));
}

}  // namespace

std::optional<int> PatchOnStream(const PaddedText& text, const Options& options,
                                 const std::string& patch, const ParseOptions& textOptions,
                                 std::size_t threads, const SplicedConversion& convert) {
  // Every number a Float: the patch's own numbers are not, and the stream would read them so.
  if (options.forceFloat) return std::nullopt;
  // A file TEXT includes would be read twice when the tree takes the patch after all.
  if (textOptions.EnableFileInput && patch.find('@') != std::string::npos) return std::nullopt;
  ParseOptions quiet = textOptions;
  quiet.DebugLogger = nullptr;
  Document doc(quiet);
  if (doc.Parse(patch)) return std::nullopt;  // the tree reports it
  JSONPatchOptions how;
  how.strict = options.input == InputFormat::JSON;
  how.reading = quiet;
  how.applying = quiet;
  how.faithful = true;
  how.jsonOutput = options.output == OutputFormat::JSON;
  how.threads = threads;
  how.checkPieceBytes = options.cuts.checkPieceBytes;
  how.pieceBytes = options.cuts.streamPieceBytes;
  std::optional<SplicedText> spliced =
      PatchJSONText(text, text.view(), text.view(), doc.Operations, how);
  if (!spliced) return std::nullopt;
  return convert(joined(*spliced, text));
}

std::optional<EditedContent> EditJSONOnSkeleton(const Options& options, bool guarded,
                                                const std::string& patch,
                                                const ParseOptions& textOptions,
                                                const PaddedText& content, const PaddedText& strict,
                                                std::string_view plain) {
  // Traces come from the tree's reading and applying.
  if (HasOptionEdits(options) || options.compact || options.sortKeys || textOptions.DebugLogger ||
      (textOptions.EnableFileInput && patch.find('@') != std::string::npos))
    return std::nullopt;
  Document doc = NewDocument(textOptions);
  if (doc.Parse(patch)) return std::nullopt;
  JSONPatchOptions how;
  how.strict = true;
  how.reading.ForceFloat64Numbers = options.forceFloat;
  how.applying = textOptions;
  how.keepKinds = guarded;
  how.threads = options.threads
                    ? options.threads
                    : std::min<std::size_t>(sync::UsableCores(), kMaxDefaultStreamThreads);
  std::optional<SplicedText> spliced =
      PatchJSONText(strict, content.view(), plain, doc.Operations, how);
  if (!spliced) return std::nullopt;
  auto pieces = std::make_shared<SplicedText>(std::move(*spliced));
  return EditedContent{
      0, [pieces, &content](OutputSink& out) {
        // In slices, so that the sink writes as it goes; the pages of the
        // file read so far are given back.
        const std::string_view input = content.view();
        pieces->forEach([&](std::string_view piece) {
          while (!piece.empty()) {
            const std::string_view part = piece.substr(0, kWriteSliceBytes);
            out.buffer().append(part);
            out.maybeFlush();
            piece.remove_prefix(part.size());
            if (part.data() >= input.data() && part.data() < input.data() + input.size())
              content.dropPagesBefore(std::size_t(part.data() + part.size() - input.data()));
          }
        });
        return true;
      }};
}

}  // namespace tavlo::cli
