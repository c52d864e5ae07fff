// A cursor over notation or path text: code points, white space, comments, escapes and quoted
// strings. The notation parser, the applier and path queries each own one; what they read
// out of escapes and quotes goes into a string of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tavlo/error.hpp"
#include "value/format.hpp"

namespace tavlo::detail {

class Scanner {
 public:
  explicit Scanner(DebugLogger logger = {}) : logger_(std::move(logger)) {}

  // Starts scanning `text` from its beginning. The text must outlive the scan. When
  // `closingBraceAdded` is set, the last byte is a `}` added around the text, which a line
  // comment on the last line must not swallow.
  void reset(std::string_view text, bool closingBraceAdded = false) noexcept {
    text_ = text;
    pos_ = 0;
    lastWidth_ = 0;
    closingBraceAdded_ = closingBraceAdded;
  }

  std::string_view text() const noexcept { return text_; }
  // Byte offset of the next code point.
  std::size_t position() const noexcept { return pos_; }
  // Moves to byte offset `pos` (within the text); back() then does nothing.
  void seek(std::size_t pos) noexcept {
    pos_ = pos;
    lastWidth_ = 0;
  }
  // Steps over the ASCII character at the position, as next() would read it.
  void stepOverASCII() noexcept {
    ++pos_;
    lastWidth_ = 1;
  }
  bool atEnd() const noexcept { return pos_ >= text_.size(); }
  // Width in bytes of the code point next() returned last (0 after EOF or seek).
  std::size_t lastWidth() const noexcept { return lastWidth_; }

  // The next code point (an invalid byte reads as U+FFFD), or kEOF.
  std::int32_t next() noexcept;
  std::int32_t peek() const noexcept;
  // Steps back over the code point next() returned last.
  void back() noexcept;
  // Skips white space, then consumes `r` if it comes next.
  bool expect(std::int32_t r) noexcept;
  void skipWhitespace() noexcept;
  // True when `//` starts at the current position.
  bool atLineComment() const noexcept {
    return pos_ + 1 < text_.size() && text_[pos_] == '/' && text_[pos_ + 1] == '/';
  }
  // With `r` the `/` just read: skips a line comment and the white space after it.
  bool skipComments(std::int32_t r) noexcept;
  // After the first slash of `//`: skips to the end of the line.
  void consumeLineComment() noexcept;

  // After a backslash: reads the escape into `out`. Unquoted, the path characters
  // `,.:[]^{` stand for themselves; quoted, `\"` does; both read JSON escapes and `\uXXXX`
  // (surrogate pairs joined, a lone surrogate as U+FFFD). `includeEscape` keeps the
  // backslash before a path character or quote. False, consuming nothing, for anything else.
  bool parseEscape(std::string& out, bool quoted, bool includeEscape);
  // After an opening quote: reads up to the closing quote into `out`. `escapeProp` writes a
  // backslash before each path character, as a key in a path needs it.
  [[nodiscard]] Error parseQuoted(std::string& out, bool escapeProp);

  // A code point as an error message shows it.
  static std::string runeStr(std::int32_t r);

  // An error at the current position.
  template <class... Args>
  [[nodiscard]] Error error(std::size_t length, std::string_view format,
                            const Args&... args) const {
    return NewError(text_, pos_, length, format, args...);
  }
  // An error at byte offset `offset`.
  template <class... Args>
  [[nodiscard]] Error errorAt(std::size_t offset, std::size_t length, std::string_view format,
                              const Args&... args) const {
    return NewError(text_, offset, length, format, args...);
  }
  // An error at the current position: `what` nests deeper than kMaxNestingDepth.
  [[nodiscard]] Error nestingError(std::string_view what) const;
  template <class... Args>
  void trace(std::string_view format, const Args&... args) const {
    Trace(logger_, format, args...);
  }
  const DebugLogger& logger() const noexcept { return logger_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t lastWidth_ = 0;
  bool closingBraceAdded_ = false;
  DebugLogger logger_;
};

}  // namespace tavlo::detail
