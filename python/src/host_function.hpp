// Python callables as host functions of the expression language: tavlo.Function wraps a
// callable with the kinds of its parameters and of its result, and becomes a Function
// value that expressions call by name.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include "value/value.hpp"

namespace tavlo::python {

// Adds the class tavlo.Function to `module`.
void DefineFunctionClass(pybind11::module_& module);

// True when `o` is a tavlo.Function.
bool IsFunction(PyObject* o);
// The Function value of a tavlo.Function.
Value FunctionValue(PyObject* o);
// A new reference to a tavlo.Function for a Function value, or null with an error set when
// the function did not come from Python.
PyObject* WrapFunction(const Value& v);

}  // namespace tavlo::python
