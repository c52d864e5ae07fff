// The splice of a patched skeleton (patch_skeleton.hpp): the text's bytes wherever the patch
// left a value as it was, new text for what it changed, laid out as the text around it is
// (as SpliceJSONText lays it out). The result is a list of pieces, most of them spans of the
// text itself, so that a patched file is written without holding a second copy of it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavlo/edits/internal/patch_skeleton.hpp"

namespace tavlo::detail {

// Text made of pieces: spans of an input text (kept by reference) and new bytes.
class SplicedText {
 public:
  explicit SplicedText(std::string_view input) : input_(input) {}
  SplicedText(SplicedText&&) noexcept = default;
  SplicedText& operator=(SplicedText&&) noexcept = default;

  void append(std::string_view s);
  void push_back(char c) { tail_.push_back(c); }
  // Moves the pieces of `other` (over the same input) to the end of this one.
  void append(SplicedText&& other);

  std::size_t size() const;
  // Calls `f(std::string_view)` for each piece in order.
  template <class F>
  void forEach(F&& f) const {
    for (const std::string_view piece : pieces_) f(piece);
    if (!tail_.empty()) f(std::string_view(tail_));
  }
  std::string joined() const;

 private:
  void seal();
  std::string_view input_;
  std::vector<std::string_view> pieces_;
  std::vector<std::unique_ptr<std::string>> owned_;  // the bytes of new pieces
  std::string tail_;                                 // new bytes not yet sealed in a piece
};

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
