// Text followed by a run of zero bytes that the JSON parser may read past its end, so the
// parse can run on the text where it lies instead of on a padded copy.
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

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

  std::string_view view() const noexcept { return {storage_.data(), size_}; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

 private:
  struct Adopted {};
  PaddedText(Adopted, std::string bytes) : storage_(std::move(bytes)) {}
  void pad() {
    size_ = storage_.size();
    storage_.resize(size_ + kPadding, '\0');
  }

  std::string storage_;  // size_ bytes of text, then kPadding zero bytes
  std::size_t size_ = 0;
};

}  // namespace tavlo
