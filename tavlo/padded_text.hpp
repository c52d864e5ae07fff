// Text followed by a run of readable bytes that the JSON parser may read past its end, so the
// parse can run on the text where it lies instead of on a padded copy. The text is held in
// memory of its own or is a mapped file.
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "tavlo/mapped_file.hpp"

namespace tavlo {

class PaddedText {
 public:
  // At least the read-ahead of the JSON parser (checked where it is used).
  static constexpr std::size_t kPadding = 64;

  PaddedText() { pad(); }
  explicit PaddedText(std::string_view text) {
    storage_.reserve(text.size() + kPadding);
    storage_.assign(text);
    pad();
  }
  // Takes `bytes` as the text; the padding goes after them.
  static PaddedText Adopt(std::string bytes) {
    PaddedText out(Adopted{}, std::move(bytes));
    out.pad();
    return out;
  }
  // Takes `bytes` whose last kPadding bytes are zeros: the text is the rest, and nothing is
  // written to the bytes.
  static PaddedText AdoptPadded(std::string bytes) {
    PaddedText out(Adopted{}, std::move(bytes));
    out.size_ = out.storage_.size() - kPadding;
    return out;
  }
  // Takes a file mapped with at least kPadding bytes of padding.
  static PaddedText Adopt(MappedFile file) {
    PaddedText out;
    out.size_ = file.view().size();
    out.mapped_.emplace(std::move(file));
    return out;
  }

  std::string_view view() const noexcept {
    return mapped_ ? mapped_->view() : std::string_view(storage_.data(), size_);
  }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  // False when the text is a mapped file that was cut short while it was read: what was
  // made of the text is then not the file's content (see MappedFile).
  bool intact() const noexcept { return !mapped_ || mapped_->intact(); }
  // Lets the memory of a mapped text before `offset` go (MappedFile::dropPagesBefore); it
  // reads the same when touched again. Text in memory of its own stays as it is.
  void dropPagesBefore(std::size_t offset) const noexcept {
    if (mapped_) mapped_->dropPagesBefore(offset);
  }

 private:
  struct Adopted {};
  PaddedText(Adopted, std::string bytes) : storage_(std::move(bytes)) {}
  void pad() {
    size_ = storage_.size();
    storage_.resize(size_ + kPadding, '\0');
  }

  std::string storage_;  // size_ bytes of text, then kPadding zero bytes; empty when mapped
  std::optional<MappedFile> mapped_;
  std::size_t size_ = 0;
};

}  // namespace tavlo
