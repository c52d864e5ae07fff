// The structural index of a JSON text: where every token starts (brackets, commas, colons,
// and the first byte of each scalar), found by the JSON parser's first stage, which also
// checks UTF-8, string ends and control characters. This is the one place that reaches into
// the parser's internals (structural_index.cpp, which checks the parser's version when it is
// compiled); everything above it sees positions only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tavlo::detail {

// The bytes after a text the first stage may read.
inline constexpr std::size_t kStructuralIndexPadding = 64;

class StructuralIndex {
 public:
  StructuralIndex();
  ~StructuralIndex();
  StructuralIndex(const StructuralIndex&) = delete;
  StructuralIndex& operator=(const StructuralIndex&) = delete;

  // Makes room for texts of `bytes`; false when there is no memory for it.
  [[nodiscard]] bool reserve(std::size_t bytes) noexcept;
  std::size_t capacity() const noexcept;

  enum class Outcome : std::uint8_t {
    Indexed,         // positions() holds the tokens, ended by the text's length
    Empty,           // only white space
    UnclosedString,  // a string runs past the end
    Invalid,         // anything else the first stage rejects
  };
  // Indexes `size` bytes at `text` (followed by kStructuralIndexPadding readable bytes);
  // `size` must be within capacity().
  [[nodiscard]] Outcome index(const char* text, std::size_t size) noexcept;

  // Where each token starts, counted from the text; after the last one, the text's length
  // (the first stage ends the index with it).
  const std::uint32_t* positions() const noexcept;
  std::uint32_t count() const noexcept;

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
};

}  // namespace tavlo::detail
