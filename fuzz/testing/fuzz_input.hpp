// Reading a fuzzer's bytes as several inputs: option bits, then texts separated by NUL bytes,
// or a stream of choices for a generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tavlo::fuzzing {

// The bytes as `count` texts split at the first `count - 1` NUL bytes; missing texts are
// empty and the last one keeps any further NUL bytes.
std::vector<std::string_view> SplitInput(std::string_view bytes, std::size_t count);

// Takes choices off the front of the fuzzer's bytes; once they run out every choice is 0,
// so any input describes a finite result.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
  std::uint8_t byte() noexcept { return pos_ < bytes_.size() ? std::uint8_t(bytes_[pos_++]) : 0; }
  // A number in [0, n), n > 0.
  std::size_t below(std::size_t n) noexcept { return byte() % n; }
  bool flag() noexcept { return byte() & 1; }
  bool empty() const noexcept { return pos_ >= bytes_.size(); }
  std::string_view rest() const noexcept {
    return bytes_.substr(pos_ < bytes_.size() ? pos_ : bytes_.size());
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace tavlo::fuzzing
