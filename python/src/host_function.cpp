/*
 * Carries calls from the expression language to Python callables and back. Constructing a
 * tavlo.Function parses the kind names into a Signature and puts a PythonFunction inside a Value,
 * which the Python object holds in a FunctionHandle. A call converts the arguments to Python, runs
 * the callable, converts what it returns and checks that against the declared result kind; a
 * failure on the way comes back as text, with no Python exception left pending. FunctionValue and
 * WrapFunction move the same Value out of and into the Python class, which DefineFunctionClass
 * must have registered first.
 */
#include "python/src/host_function.hpp"

#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "python/src/convert.hpp"
#include "python/src/python_error.hpp"
#include "value/function.hpp"

namespace py = pybind11;

namespace tavlo::python {

namespace {

// The Function behind a tavlo.Function. It may be released and invoked with the GIL released
// (during a parse or a run), so it takes the GIL itself whenever it touches Python.
class PythonFunction final : public Function {
 public:
  // Takes over the reference that `callable` held, so the count is unchanged here and the
  // destructor gives it back.
  PythonFunction(Signature signature, py::object callable)
      : Function(std::move(signature)), callable_(callable.release().ptr()) {}
  ~PythonFunction() override {
    // Once the interpreter has shut down there is no GIL to take and no object to release, so the
    // reference is simply dropped.
    if (!Py_IsInitialized()) return;
    py::gil_scoped_acquire gil;
    Py_DECREF(callable_);
  }

  // Borrowed: a caller that keeps the object must take its own reference.
  PyObject* callable() const noexcept { return callable_; }

  CallResult invoke(std::span<const Value> args) const override {
    py::gil_scoped_acquire gil;
    PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(args.size()));
    if (tuple == nullptr) return std::unexpected(pendingMessage());
    for (std::size_t i = 0; i < args.size(); ++i) {
      PyObject* arg = ToPython(args[i]);
      if (arg == nullptr) {
        // The tuple owns the arguments placed so far and its other slots are still null, so
        // releasing it frees exactly what was made.
        Py_DECREF(tuple);
        return std::unexpected(pendingMessage());
      }
      // Hands the reference in `arg` to the tuple; releasing it here as well would free it twice.
      PyTuple_SET_ITEM(tuple, static_cast<Py_ssize_t>(i), arg);
    }
    PyObject* returned = PyObject_Call(callable_, tuple, nullptr);
    Py_DECREF(tuple);
    if (returned == nullptr) return std::unexpected(pendingMessage());
    FromPythonResult converted = FromPython(returned);
    Py_DECREF(returned);
    // `returned` was needed only until its conversion ended, so it is already released on this
    // path too.
    if (!converted.ok) return std::unexpected(pendingMessage());
    // A signature without results counts as Other, which accepts every value.
    const FuncType type = signature().results.empty() ? FuncType::Other : signature().results[0];
    if (std::string mismatch = checkResult(converted.value, type); !mismatch.empty())
      return std::unexpected(mismatch);
    return std::vector<Value>{std::move(converted.value)};
  }

 private:
  // The pending Python exception as `Type: message`, cleared.
  static std::string pendingMessage() {
    PyObject *type, *value, *trace;
    // Fetching takes ownership of the exception and clears it; normalizing then makes `value` an
    // instance, so that its str() is the message. A ValueError("bad") gives `ValueError: bad`, one
    // with an empty message just `ValueError`.
    PyErr_Fetch(&type, &value, &trace);
    PyErr_NormalizeException(&type, &value, &trace);
    std::string out = "unknown failure";
    if (type != nullptr) out = reinterpret_cast<PyTypeObject*>(type)->tp_name;
    if (value != nullptr) {
      PyObject* text = PyObject_Str(value);
      const char* s = text ? PyUnicode_AsUTF8(text) : nullptr;
      // `s` points into `text`, so it is copied before `text` is released.
      if (s != nullptr && *s != '\0') out += std::string(": ") + s;
      Py_XDECREF(text);
      // str() of an exception may itself raise; that second error is discarded and the type name
      // alone remains.
      PyErr_Clear();
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(trace);
    return out;
  }

  // Empty when `v` is what a result of `type` may be; else why not. Integers are checked
  // against the range of their width.
  static std::string checkResult(const Value& v, FuncType type) {
    const std::string expected =
        "returned " + std::string(KindName(v.kind())) + ", not " + std::string(FuncTypeName(type));
    switch (type) {
      case FuncType::Other:
        return {};
      case FuncType::Bool:
        return v.isBool() ? "" : expected;
      case FuncType::String:
        return v.isString() ? "" : expected;
      case FuncType::Float32:
      case FuncType::Float64:
        // Integers pass for a float result and are handed on as integers, not converted.
        return v.isFloat() || v.isInt() || v.isUint() ? "" : expected;
      default:
        break;
    }
    if (!v.isInt() && !v.isUint()) return expected;
    static constexpr int kBits[] = {8, 16, 32, 64};
    const bool isSigned = IsSignedType(type);
    // The distance from the 8-bit type picks the width, so FuncType must keep each family in the
    // order 8, 16, 32, 64: two places after Int8 gives kBits[2], 32 bits.
    const int bits = kBits[static_cast<int>(type) -
                           static_cast<int>(isSigned ? FuncType::Int8 : FuncType::Uint8)];
    // With 8 bits a signed result may be -128 to 127 and an unsigned one 0 to 255. The test for 64
    // bits comes first because such a value already fits and the shift would reach the full width.
    // A uint is refused for any signed type, whatever its size.
    const bool fits =
        isSigned
            ? (v.isInt() ? bits == 64 || (v.asInt() >= -(std::int64_t{1} << (bits - 1)) &&
                                          v.asInt() < (std::int64_t{1} << (bits - 1)))
                         : false)
            : (v.isInt() ? v.asInt() >= 0 && (bits == 64 || v.asInt() < (std::int64_t{1} << bits))
                         : bits == 64 || v.asUint() < (std::uint64_t{1} << bits));
    return fits ? ""
                : "returned " + ToText(v) + ", outside the range of " +
                      std::string(FuncTypeName(type));
  }
  static std::string ToText(const Value& v) {
    return v.isInt() ? std::to_string(v.asInt()) : std::to_string(v.asUint());
  }

  PyObject* callable_;
};

// What Python holds: the shared Function value.
struct FunctionHandle {
  Value function;

  // The cast is unchecked: it holds because handles are made only from a new PythonFunction or
  // after the dynamic_cast in WrapFunction.
  const PythonFunction& body() const {
    return static_cast<const PythonFunction&>(function.asFunction());
  }
};

FuncType typeNamed(const std::string& name) {
  // Relies on Bool being the first and Other the last enumerator; a kind outside them could not be
  // named from Python.
  for (int t = static_cast<int>(FuncType::Bool); t <= static_cast<int>(FuncType::Other); ++t)
    if (FuncTypeName(static_cast<FuncType>(t)) == name) return static_cast<FuncType>(t);
  std::string known;
  for (int t = static_cast<int>(FuncType::Bool); t <= static_cast<int>(FuncType::Other); ++t)
    known += (known.empty() ? "" : ", ") + std::string(FuncTypeName(static_cast<FuncType>(t)));
  RaiseError("unknown kind \"" + name + "\"; the kinds are " + known);
  throw py::error_already_set();
}

std::string signatureText(const Signature& s) {
  std::string out = "(";
  for (std::size_t i = 0; i < s.params.size(); ++i)
    out += (i ? ", " : "") + std::string(FuncTypeName(s.params[i]));
  out += ") -> ";
  out += FuncTypeName(s.results.empty() ? FuncType::Other : s.results[0]);
  return out;
}

// Null until the class is defined, and IsFunction answers false till then. No reference is taken
// for it.
PyTypeObject* functionType = nullptr;

}  // namespace

void DefineFunctionClass(py::module_& module) {
  auto cls =
      py::class_<FunctionHandle>(module, "Function",
                                 R"doc(Function(callable, params=(), result='any')
--

A Python callable that expressions call by name, with the kinds of its
parameters and of its result (``"int64"``, ``"float64"``, ``"string"``,
``"bool"``, ``"any"``, ...). Put it in the value an expression runs on.

    >>> double = tavlo.Function(lambda x: 2 * x, ["int64"], "int64")
    >>> tavlo.Expression("double(n)").run({"n": 21, "double": double})
    42
)doc")
          .def(py::init([](py::object callable, const std::vector<std::string>& params,
                           const std::string& result) {
                 if (!PyCallable_Check(callable.ptr())) {
                   RaiseError("a tavlo.Function needs a callable");
                   throw py::error_already_set();
                 }
                 // The names are resolved before the function is allocated, so an unknown kind
                 // throws with nothing to undo.
                 Signature signature;
                 for (const std::string& p : params) signature.params.push_back(typeNamed(p));
                 signature.results.push_back(typeNamed(result));
                 auto* fn = new PythonFunction(std::move(signature), std::move(callable));
                 return FunctionHandle{Value::FromFunction(fn)};
               }),
               py::arg("callable"), py::arg("params") = std::vector<std::string>{},
               py::arg("result") = "any",
               "__init__(self, callable, params=(), result='any')\n--\n\n")
          .def_property_readonly("callable",
                                 [](const FunctionHandle& h) {
                                   return py::reinterpret_borrow<py::object>(h.body().callable());
                                 })
          .def_property_readonly("params",
                                 [](const FunctionHandle& h) {
                                   std::vector<std::string> out;
                                   for (FuncType t : h.body().signature().params)
                                     out.emplace_back(FuncTypeName(t));
                                   return out;
                                 })
          .def_property_readonly("result",
                                 [](const FunctionHandle& h) {
                                   const Signature& s = h.body().signature();
                                   return std::string(FuncTypeName(
                                       s.results.empty() ? FuncType::Other : s.results[0]));
                                 })
          .def(
              "__call__",
              [](const FunctionHandle& h, py::args args) {
                // Goes straight to the callable, not through invoke: arguments and result stay
                // Python objects, the result kind is not checked, and exceptions reach the caller
                // as they are.
                return py::reinterpret_borrow<py::object>(h.body().callable())(*args);
              },
              "__call__($self, /, *args)\n--\n\nCalls the callable with ``args``.")
          .def("__repr__", [](const FunctionHandle& h) {
            return "tavlo.Function" + signatureText(h.body().signature());
          });
  functionType = reinterpret_cast<PyTypeObject*>(cls.ptr());
}

bool IsFunction(PyObject* o) {
  return functionType != nullptr && PyObject_TypeCheck(o, functionType);
}

// Call only after IsFunction said true; the cast throws for another type.
Value FunctionValue(PyObject* o) { return py::handle(o).cast<const FunctionHandle&>().function; }

PyObject* WrapFunction(const Value& v) {
  // Each call makes a new Python object around the same function, so a round trip keeps the
  // callable but not the identity of its wrapper.
  if (dynamic_cast<const PythonFunction*>(&v.asFunction()) == nullptr)
    return RaiseError("a host function that did not come from Python");
  return py::cast(FunctionHandle{v}).release().ptr();
}

}  // namespace tavlo::python
