// Notation errors: a message positioned by byte offset and length in the text that was being
// scanned, with a picture of that text.
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "value/format.hpp"

namespace tavlo {

// The record behind an Error. The source is an immutable shared copy, so the error stays
// valid after the document that raised it scans another text or goes away.
struct exprErr {
  std::shared_ptr<const std::string> source;
  std::size_t offset = 0;
  std::size_t length = 1;
  std::string message;
  // The source is the text as given wrapped in `{` `}` by object detection.
  bool wrappedInBraces = false;
};

// Empty on success; test with `if (err)`.
class [[nodiscard]] Error {
 public:
  Error() = default;
  explicit Error(std::shared_ptr<const exprErr> rec) : rec_(std::move(rec)) {}

  explicit operator bool() const noexcept { return rec_ != nullptr; }
  // The formatted message. (A method cannot be named like its class, so this is Message
  // rather than Error.)
  const std::string& Message() const noexcept;
  // Byte offset and length of the span in Source().
  std::size_t Offset() const noexcept { return rec_ ? rec_->offset : 0; }
  std::size_t Length() const noexcept { return rec_ ? rec_->length : 0; }
  // The text the offset points into.
  const std::string& Source() const noexcept;
  // True when Source() is the text as given with the `{` `}` that object detection put
  // around it: offsets count from that added brace.
  bool WrappedInBraces() const noexcept { return rec_ && rec_->wrappedInBraces; }
  // The message, " at line L col C", then the error line with up to three lines before it and
  // a marker line of full stops and carets under the span.
  std::string Pretty() const;

 private:
  std::shared_ptr<const exprErr> rec_;
};

// `err` marked as raised in text that object detection wrapped in braces.
Error MarkWrappedInBraces(const Error& err);

// A length of 0 is stored as 1.
Error NewErrorMessage(std::string_view source, std::size_t offset, std::size_t length,
                      std::string message);

template <class... Args>
Error NewError(std::string_view source, std::size_t offset, std::size_t length,
               std::string_view format, const Args&... args) {
  return NewErrorMessage(source, offset, length, Format(format, args...));
}

}  // namespace tavlo
