// Conversion between Python objects and Values. Both directions call the CPython API
// directly, with the GIL held, and report failure by returning null with a Python error set.
#pragma once

#include <Python.h>

#include <optional>
#include <span>
#include <string_view>

#include "value/value.hpp"

namespace tavlo::python {

// Looks up the datetime C API and remembers the Timestamp class (a datetime with a
// `nanosecond` field) that times with sub-microsecond digits become. Call once at import.
bool InitConversions(PyObject* timestampClass);

// A new reference to the Python form of `v`, or null with tavlo.Error (or the Python error
// that interrupted it) set. Containers that the value shares stay shared in Python.
PyObject* ToPython(const Value& v);

struct FromPythonResult {
  Value value;
  bool ok = false;  // false: a Python error is set
};

// The Value of `obj`. Refuses with tavlo.Error what has no Value: objects of other types,
// integers outside the 64-bit ranges, containers that hold themselves, nesting deeper than
// kMaxNestingDepth, text with lone surrogates.
FromPythonResult FromPython(PyObject* obj);

// Sets `out` to the Value of an object of the plain kinds (exactly int within 64 bits, str
// that is valid UTF-8, float, bool, None), as FromPython gives it; false, with `out` and the
// Python error state untouched, for anything else. The first and quickest step of every
// conversion.
bool PlainScalarFromPython(PyObject* obj, std::optional<Value>& out);

// A key to take from a dict: the str object and its UTF-8 text.
struct EntryName {
  PyObject* key;
  std::string_view text;
};

// The value under `name` of `dict` (a dict), converted as FromPython converts a dict's values:
// true with `slot` set, or reset when the dict has no such entry; false with a Python error
// set where that fails.
bool FromPythonEntry(PyObject* dict, const EntryName& name, std::optional<Value>& slot);

}  // namespace tavlo::python
