/*
 * Conversions and text access built on C-style calls that signal failure through a pending Python
 * error, which is turned here into a thrown C++ exception. Callers therefore deal only with
 * finished results. A conversion failure passes on the error already pending, while the text
 * helper clears it and sets a tavlo.Error naming the argument. The throw must come while an error
 * is pending, since error_already_set takes it from the interpreter.
 */
#include "python/src/support.hpp"

#include "python/src/convert.hpp"
#include "python/src/python_error.hpp"

namespace tavlo::python {

void raised() { throw py::error_already_set(); }

Value fromPython(const py::handle& obj) {
  FromPythonResult r = FromPython(obj.ptr());
  if (!r.ok) raised();
  return std::move(r.value);
}

py::object toPython(const Value& v) {
  PyObject* o = ToPython(v);
  if (o == nullptr) raised();
  return py::reinterpret_steal<py::object>(o);
}

std::string_view utf8Of(const py::handle& obj, const char* what) {
  Py_ssize_t n = 0;
  if (PyUnicode_Check(obj.ptr())) {
    const char* s = PyUnicode_AsUTF8AndSize(obj.ptr(), &n);
    if (s == nullptr) {
      PyErr_Clear();
      RaiseError(std::string(what) + " holds a lone surrogate, which cannot be UTF-8");
      raised();
    }
    return {s, static_cast<std::size_t>(n)};
  }
  char* s = nullptr;
  if (PyBytes_Check(obj.ptr()) && PyBytes_AsStringAndSize(obj.ptr(), &s, &n) == 0) {
    const std::string_view bytes(s, static_cast<std::size_t>(n));
    // Decoding only checks the bytes; the str is dropped and the view returned refers to the bytes
    // object's own buffer.
    PyObject* decoded = PyUnicode_DecodeUTF8(s, n, "strict");
    if (decoded == nullptr) {
      std::size_t at = 0;
      PyObject *type, *value, *trace;
      PyErr_Fetch(&type, &value, &trace);
      PyErr_NormalizeException(&type, &value, &trace);
      Py_ssize_t start = 0;
      if (value != nullptr && PyUnicodeDecodeError_GetStart(value, &start) == 0)
        at = static_cast<std::size_t>(start);
      PyErr_Clear();
      Py_XDECREF(type);
      Py_XDECREF(value);
      Py_XDECREF(trace);
      // Python reports a byte position, the error wants code points: for the bytes C3 A9 FF the
      // start is 2 and the offset becomes 1.
      RaiseError(std::string(what) + " is not valid UTF-8", CodePointsBefore(bytes, at), 1);
      raised();
    }
    Py_DECREF(decoded);
    return bytes;
  }
  PyErr_Clear();
  RaiseError(std::string(what) + " must be str or bytes, not " + Py_TYPE(obj.ptr())->tp_name);
  raised();
}

}  // namespace tavlo::python
