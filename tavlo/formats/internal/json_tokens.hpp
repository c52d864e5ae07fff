// Scalars as they stand in a JSON text, which the walk of the streamed conversion hands to
// the format writers: each writer copies what it writes unchanged (plain strings, most numbers)
// and reads or decodes only what it writes otherwise. The text is one the first pass took.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tavlo/json/internal/json_lexer.hpp"
#include "tavlo/json/internal/stream_text.hpp"

namespace tavlo::detail {

// A string token, quotes included from `begin` to `end`.
struct JSONStringToken {
  const char* begin;
  const char* end;
  std::string_view contents;  // between the quotes
  bool escaped;               // whether the contents hold escapes

  // The text it stands for, decoded into `storage` when it holds escapes.
  std::string_view text(std::string& storage) const {
    if (!escaped) return contents;
    storage.clear();
    stream::decodeEscaped(contents, storage);
    return storage;
  }
};

// A number token, with the lexer's shape of it.
struct JSONNumberToken {
  std::string_view text;
  const NumberShape& shape;
  bool forceFloat;  // every number reads as a Float

  JSONNumber read() const { return stream::readNumber(text, shape, forceFloat); }
  // An integer, or a decimal that is exactly the float writer's text for what it reads as:
  // text a writer may copy (`-0`, which reads as 0, aside).
  bool plain() const noexcept {
    return !forceFloat &&
           (shape.integral() || (!shape.exponent && stream::writtenAsIsDecimal(text)));
  }
};

}  // namespace tavlo::detail
