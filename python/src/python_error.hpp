// Raising tavlo.Error, the one exception type of the module: a ValueError with the message,
// the offset and length of the offending part of the text (in code points of the text the
// caller passed) and a picture of that text.
#pragma once

#include <Python.h>

#include <cstddef>
#include <string_view>

#include "kesso/error.hpp"
#include "tavlo/error.hpp"

namespace tavlo::python {

// Remembers the Python class behind tavlo.Error; called once at import.
void SetErrorClass(PyObject* errorClass);

// Sets tavlo.Error as the pending Python exception. Always returns null, so that conversion
// code can `return RaiseError(...)`. An empty `pretty` stands for the message itself.
std::nullptr_t RaiseError(std::string_view message, std::size_t offset = 0, std::size_t length = 0,
                          std::string_view pretty = {});

// A notation or query error about `text`, the text the caller passed (the error may point
// into a copy of it wrapped in braces). Offsets are turned from bytes into code points.
std::nullptr_t RaiseNotationError(const Error& err, std::string_view text);

// An expression error about `expression`; its offsets already count code points.
std::nullptr_t RaiseExpressionError(const kesso::Error& err, std::string_view expression);

// The number of code points in the first `bytes` bytes of `text`.
std::size_t CodePointsBefore(std::string_view text, std::size_t bytes) noexcept;

}  // namespace tavlo::python
