// A patch applied to a JSON text without reading the whole text into values: only the
// containers the operations walk through are built, one level at a time, and everything
// beside them stays a placeholder that stands for its bytes in the text. The tree's own
// applier applies the operations to this skeleton, so what they do is what they do on the
// tree; a splice (skeleton_splice.hpp) then writes the result as the text's bytes around the
// values that changed.
//
// A placeholder is a Bytes value that holds a mark and the index of its span: JSON holds
// no Bytes, and a patch whose values hold Bytes is left to the tree, so every Bytes value in
// the skeleton is a placeholder.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tavlo/document.hpp"
#include "tavlo/edits/internal/span_tree.hpp"
#include "tavlo/notation/internal/applier.hpp"
#include "tavlo/padded_text.hpp"
#include "value/value.hpp"

namespace tavlo::detail {

// How the values of the text are read: by the tree's rules for piped notation, or by the
// strict JSON reader.
struct SkeletonReading {
  ParseOptions options;  // the piped text's rules (file input off, wide numbers as floats)
  bool strict = false;   // JSONReader, with options.ForceFloat64Numbers
};

// Values built in full (an operation whose path the skeleton cannot follow builds the
// container it stands on) may come to at most this share of the text, plus
// kSkeletonBuildAllowance bytes; past that the patch is left to the tree.
inline constexpr std::size_t kSkeletonBuildShare = 4;
inline constexpr std::size_t kSkeletonBuildAllowance = std::size_t(64) << 10;
// A replaced container of at most this many bytes is read in full, so that a value set to
// what it already holds keeps its text.
inline constexpr std::size_t kSkeletonSmallTarget = 4096;

class PatchSkeleton {
 public:
  // `strict` is JSON that the stream's first pass has taken (comments blanked to spaces);
  // it must outlive the skeleton.
  PatchSkeleton(const PaddedText& strict, SkeletonReading reading);
  PatchSkeleton(const PatchSkeleton&) = delete;
  PatchSkeleton& operator=(const PatchSkeleton&) = delete;

  // Reads the root's entries (or takes `rootEntries`, found already): false when the root
  // is not an object or array.
  [[nodiscard]] bool start(std::optional<std::vector<SpanEntry>> rootEntries = std::nullopt);
  // Applies `ops` in order, as Document::Apply does (values taken, not copied), after
  // building what each one walks through. With `changes`, the kind changes are noted as the
  // applier notes them. False when the patch is left to the tree: an operation failed (the
  // tree reports it), swaps, the whole document replaced, values holding Bytes, or more to
  // build than the skeleton allows.
  [[nodiscard]] bool apply(const std::vector<Operation>& ops, const ParseOptions& applyOptions,
                           std::vector<tavlo::KindChange>* changes = nullptr);

  const SpanNode& rootSpan() const noexcept { return root_; }
  // The root as the text holds it (placeholders expanded as far as the patch walked) and
  // as the patch left it.
  const Value& before() const noexcept { return before_; }
  const Value& after() const noexcept { return after_; }

  static bool isPlaceholder(const Value& v) noexcept { return v.isBytes(); }
  const SpanNode& spanOf(const Value& placeholder) const;
  // `v` as the text held it: an expanded placeholder's value before the patch; else `v`.
  const Value& resolve(const Value& v) const;
  // The value of the span, read in full; none when it cannot be read.
  std::optional<Value> valueOf(const SpanNode& span) const;
  // The entries of a container span, read once.
  const std::vector<SpanEntry>* entries(const SpanNode& node);

 private:
  Value placeholder(const SpanNode& span);
  std::size_t indexOf(const Value& placeholder) const;
  // The container of `span` with a placeholder for each entry, or its scalar value.
  std::optional<Value> skeletonOf(const SpanNode& span);
  // Replaces the placeholder in `slot` (if it is one) by its skeleton; a target (the end of
  // a path) that is a small container, or `full`, is read in full.
  bool expand(Value& slot, bool target);
  // Replaces every placeholder inside `slot` by its full value.
  bool expandFully(Value& slot);
  // Builds what `path` walks through before the applier runs it.
  bool reach(std::string_view path, const ParseOptions& applyOptions, bool watching);

  const PaddedText& text_;
  SkeletonReading reading_;
  JSONSpans spans_;
  SpanNode root_;
  Value before_;
  Value after_;
  std::vector<SpanNode> placed_;                // the span of each placeholder
  std::unordered_map<std::size_t, Value> was_;  // an expanded placeholder's value before
  std::unordered_map<std::size_t, std::vector<SpanEntry>> entries_;  // by container begin
  std::size_t builtBytes_ = 0;
  std::string scratch_;
};

}  // namespace tavlo::detail
