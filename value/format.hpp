// printf-style messages with the system's own verbs:
//   %v  the default printed form of a value, cut to a preview when it is long (see
//       kMessagePreviewBytes)                     %s  a text
//   %d  a decimal integer                         %t  a boolean
//   %T  the kind name of a value                  %%  a percent sign
// Every argument is a Value. A verb that does not fit its argument prints
// `%!d(kind=printed)`; a missing argument `%!d(MISSING)`; surplus arguments are appended as
// `%!(EXTRA kind=printed, …)`.
//
// Public header of the value library; value/value.hpp lists the others.
#pragma once

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "value/value.hpp"

namespace tavlo {

// A value printed by %v longer than this shows its first bytes (whole code points), `…`, and
// its kind and size, such as `[1 2 3 …] (list of 2000 items)`: a message about a large value
// stays readable. Texts get more room: messages pass sentences of their own through %v.
inline constexpr std::size_t kMessagePreviewBytes = 80;
inline constexpr std::size_t kMessagePreviewTextBytes = 320;

std::string FormatMessage(std::string_view format, std::span<const Value> args);

template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
  const Value values[] = {Value(args)..., Value()};
  return FormatMessage(format, std::span<const Value>(values, sizeof...(Args)));
}

// Receives trace messages: a format and its arguments, synchronously on the caller's thread.
using DebugLogger = std::function<void(std::string_view format, std::span<const Value> args)>;

// Calls `logger` when it is set. The arguments are only converted when someone listens.
template <class... Args>
void Trace(const DebugLogger& logger, std::string_view format, const Args&... args) {
  if (!logger) return;
  const Value values[] = {Value(args)..., Value()};
  logger(format, std::span<const Value>(values, sizeof...(Args)));
}

}  // namespace tavlo
