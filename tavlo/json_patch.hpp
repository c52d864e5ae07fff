// Patching JSON text without reading it whole into values: the operations of a notation
// TEXT are applied, by the same rules as on the tree, to a skeleton of the text in which
// only the containers their paths walk through are read, and the result is spliced into the
// text: the bytes of everything the patch left alone are the text's own, new values are
// written in the layout around them. The spliced text comes as pieces, most of them spans of
// the text itself, so that a patched file can be written without a second copy of it.
//
//   tavlo::Document doc;
//   if (doc.Parse("version: 2")) { /* ... */ }
//   std::optional<tavlo::SplicedText> out =
//       tavlo::PatchJSONText(text, text.view(), text.view(), doc.Operations, {});
//   if (!out) { /* read the tree and apply the operations there */ }
//   out->forEach([&](std::string_view piece) { write(piece); });
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavlo/document.hpp"
#include "tavlo/padded_text.hpp"

namespace tavlo {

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

struct JSONPatchOptions {
  // How the text's values are read: by the strict JSON reader (every number a Float with
  // reading.ForceFloat64Numbers), or as piped notation text is read with `reading` (the
  // options the streamed conversion of the same text is given).
  bool strict = false;
  ParseOptions reading;
  ParseOptions applying;  // the options the operations are applied with
  // Fail when an operation would change the kind of a container (as ApplyKeepingKinds).
  bool keepKinds = false;
  // The text written for changed values must read back as the same values (for a
  // conversion of the spliced text that must write what the tree writers write);
  // `jsonOutput`: that conversion writes JSON, where an integral Float is an integer anyway.
  bool faithful = false;
  bool jsonOutput = false;
  std::size_t threads = 1;          // that check the text first
  std::size_t checkPieceBytes = 0;  // for tests: cut the check into pieces of about this size
  std::size_t pieceBytes = 0;       // for tests: and mark places to cut about this often
};

// `text` (whose strict form, comments blanked as BlankJSONC blanks them, is `strict`, and
// whose form with comments blanked but trailing commas kept is `plain`; for JSON all three
// are the same text) with `ops` applied and spliced in. None when the patch is left to the
// tree: text the streamed conversion's check does not take (broken JSON, a repeated name, a
// scalar root, numbers it does not read), an operation that fails or that the skeleton does
// not take (swaps, the whole document replaced, Bytes values), a kind change with
// `keepKinds`, or a value that cannot be written (or with `faithful`, read back).
[[nodiscard]] std::optional<SplicedText> PatchJSONText(const PaddedText& strict,
                                                       std::string_view text,
                                                       std::string_view plain,
                                                       const std::vector<Operation>& ops,
                                                       const JSONPatchOptions& options);

}  // namespace tavlo
