/*
 * Turns library errors into a pending Python exception. Notation and expression errors both end in
 * the same routine, which creates an instance of the registered class, fills in its attributes and
 * makes it the current exception. Notation errors first have their byte range mapped back onto the
 * caller's text and converted to code points. The class sits in one global pointer, with
 * ValueError used until it is set. Everything that touches Python objects needs the GIL held.
 */
#include "python/src/python_error.hpp"

#include <string>

namespace tavlo::python {

namespace {

PyObject* errorClass = nullptr;

// Sets `name` on `obj` to `value` (a new reference, stolen); false when anything failed.
bool setField(PyObject* obj, const char* name, PyObject* value) {
  if (value == nullptr) return false;
  const int rc = PyObject_SetAttrString(obj, name, value);
  Py_DECREF(value);
  return rc == 0;
}

PyObject* text(std::string_view s) {
  return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
}

}  // namespace

void SetErrorClass(PyObject* cls) {
  // The new reference is taken before the old one is dropped, so passing the class already stored
  // cannot free it.
  Py_XINCREF(cls);
  Py_XDECREF(errorClass);
  errorClass = cls;
}

std::nullptr_t RaiseError(std::string_view message, std::size_t offset, std::size_t length,
                          std::string_view pretty) {
  PyObject* cls = errorClass ? errorClass : PyExc_ValueError;
  PyObject* msg = text(message);
  if (msg == nullptr) return nullptr;
  PyObject* exc = PyObject_CallOneArg(cls, msg);
  if (exc == nullptr) {
    Py_DECREF(msg);
    return nullptr;
  }
  // setField consumes one reference; this extra one keeps msg alive for the `pretty` fallback.
  Py_INCREF(msg);
  const bool ok = setField(exc, "message", msg) &&
                  setField(exc, "offset", PyLong_FromSize_t(offset)) &&
                  setField(exc, "length", PyLong_FromSize_t(length)) &&
                  setField(exc, "pretty", pretty.empty() ? (Py_INCREF(msg), msg) : text(pretty));
  Py_DECREF(msg);
  // When a field failed, the exception raised by that failure stays pending instead.
  if (ok) PyErr_SetObject(cls, exc);
  Py_DECREF(exc);
  return nullptr;
}

std::size_t CodePointsBefore(std::string_view text, std::size_t bytes) noexcept {
  if (bytes > text.size()) bytes = text.size();
  std::size_t count = 0;
  // UTF-8 continuation bytes (10xxxxxx) are skipped: C3 A9 counts once.
  for (std::size_t i = 0; i < bytes; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++count;
  return count;
}

std::nullptr_t RaiseNotationError(const Error& err, std::string_view text) {
  std::size_t offset = err.Offset();
  std::size_t length = err.Length();
  const std::string& source = err.Source();
  // Text with a property but no braces is parsed wrapped in them; point into the caller's.
  if (source.size() == text.size() + 2 && source.front() == '{' &&
      std::string_view(source).substr(1, text.size()) == text) {
    offset = offset == 0 ? 0 : offset - 1;
    // A range that reaches the added closing brace is cut at the end of the text.
    if (offset + length > text.size()) length = offset < text.size() ? text.size() - offset : 0;
  } else if (source != text) {
    // An error in another text (an included file): no position in the caller's.
    return RaiseError(err.Message(), 0, 0, err.Pretty());
  }
  const std::size_t start = CodePointsBefore(text, offset);
  const std::size_t end = CodePointsBefore(text, offset + length);
  return RaiseError(err.Message(), start, end - start, err.Pretty());
}

std::nullptr_t RaiseExpressionError(const kesso::Error& err, std::string_view expression) {
  return RaiseError(err.Message(), err.Offset(), err.Length(), err.Pretty(expression));
}

}  // namespace tavlo::python
