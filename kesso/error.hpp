// The error every stage of the expression language reports: a message and the span of the
// expression it is about, counted in code points.
//
//   kesso::Error err = kesso::NewError(4, 3, "no property %v in %v", name, subject);
//   if (err) std::cerr << err.Message() << " at offset " << err.Offset() << "\n"
//                      << err.Pretty(expression) << "\n";
//
// An Error is a cheap, copyable handle; a default-constructed one means "no error".
//
// Public header of the kesso library; kesso/kesso.hpp lists the others.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "value/format.hpp"

namespace kesso {

// What an error is about. `Type`: a value had the wrong type for what was done with it (the
// operands of arithmetic, an index or what is indexed, a call of something that is no
// suitable function, an argument of the wrong kind), which is what the type checker finds
// before an expression runs. `Other`: everything else (syntax, missing names, texts that do
// not convert, bounds, division by zero, failing host functions, limits).
enum class ErrorKind : std::uint8_t { Other, Type };

// The record behind an Error.
struct exprErr {
  std::uint16_t offset = 0;  // code points from the start of the expression
  std::uint8_t length = 0;   // code points of the offending text
  std::string message;
  ErrorKind kind = ErrorKind::Other;
};

class [[nodiscard]] Error {
 public:
  Error() = default;
  explicit Error(exprErr record) : rec_(std::make_shared<const exprErr>(std::move(record))) {}

  // True when this holds an error.
  explicit operator bool() const noexcept { return rec_ != nullptr; }

  // The message; empty when there is no error. (C++ keeps a class from having a member
  // named after itself, so the message accessor is Message rather than Error.)
  const std::string& Message() const noexcept;
  std::uint8_t Length() const noexcept { return rec_ ? rec_->length : 0; }
  std::uint16_t Offset() const noexcept { return rec_ ? rec_->offset : 0; }
  // Other when there is no error.
  ErrorKind Kind() const noexcept { return rec_ ? rec_->kind : ErrorKind::Other; }

  // The message with a picture of `source` (the expression the error is about), e.g.
  //   bad token at line 1 col 7
  //   alpha beta gamma
  //   ......^^^^
  // The error line and up to three lines before it are shown; the marker line has one full
  // stop per code point before the span and at least one caret, never past the line's end.
  std::string Pretty(std::string_view source) const;

 private:
  std::shared_ptr<const exprErr> rec_;
};

// An Error whose message is `format` filled with `args` (see value/format.hpp); with no
// arguments the format text is the message as it stands.
template <class... Args>
Error NewError(std::uint16_t offset, std::uint8_t length, std::string_view format,
               const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return Error(exprErr{offset, length, std::string(format)});
  } else {
    return Error(exprErr{offset, length, tavlo::Format(format, args...)});
  }
}

// NewError of the kind Type.
template <class... Args>
Error NewTypeError(std::uint16_t offset, std::uint8_t length, std::string_view format,
                   const Args&... args) {
  exprErr record{offset, length, {}, ErrorKind::Type};
  if constexpr (sizeof...(Args) == 0) {
    record.message = std::string(format);
  } else {
    record.message = tavlo::Format(format, args...);
  }
  return Error(std::move(record));
}

// gtest and debugging.
void PrintTo(const Error& err, std::ostream* os);

}  // namespace kesso
