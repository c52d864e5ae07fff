// What the parts of the module share: Values to and from Python objects and text arguments,
// each raising the Python error (as pybind11 expects it) where that fails.
#pragma once

#include <pybind11/pybind11.h>

#include <string_view>

#include "value/value.hpp"

namespace tavlo::python {

namespace py = pybind11;

// Turns a pending Python error into the C++ exception pybind11 expects.
[[noreturn]] void raised();

Value fromPython(const py::handle& obj);
py::object toPython(const Value& v);

// The UTF-8 bytes of a str, or of bytes that are valid UTF-8. The view lives as long as `obj`.
// `what` names the argument in the error.
std::string_view utf8Of(const py::handle& obj, const char* what);

}  // namespace tavlo::python
