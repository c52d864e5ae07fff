#include "python/src/query.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "python/src/python_error.hpp"
#include "python/src/support.hpp"

namespace tavlo::python {

namespace {

// A name that a path reads as the member of that name and nothing else: a letter or `_`,
// then letters, digits and `_`, that the path reads as that key (not as a number, a word
// with another meaning, or an index).
bool plainName(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  // Whatever the path language makes of a name, it finds this member in this map when the
  // name stands for the member.
  Value probe = Value::NewMap();
  probe.asMap().set(name, Value(1));
  const GetResult got = GetPath(name, probe);
  return !got.error && got.found && got.value.isInt() && got.value.asInt() == 1;
}

// `[N]` with an optional minus sign, at the start of `rest`: the index and the length.
std::optional<std::pair<Py_ssize_t, std::size_t>> plainIndex(std::string_view rest) {
  if (rest.size() < 3 || rest[0] != '[') return std::nullopt;
  const std::size_t close = rest.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view digits = rest.substr(1, close - 1);
  const std::size_t first = !digits.empty() && digits[0] == '-' ? 1 : 0;
  if (digits.size() == first || digits.size() > 18) return std::nullopt;
  for (std::size_t i = first; i < digits.size(); ++i)
    if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
  long long n = 0;
  std::from_chars(digits.data() + first, digits.data() + digits.size(), n);
  return std::pair{static_cast<Py_ssize_t>(first ? -n : n), close + 1};
}

}  // namespace

Query::Query(const py::object& path) : path_(utf8Of(path, "the path")) {
  // The path's errors, whatever the value.
  const GetResult checked = GetPath(path_, Value());
  if (checked.error) {
    RaiseNotationError(checked.error, path_);
    raised();
  }
  std::vector<Step> steps;
  std::string_view rest = path_;
  while (!rest.empty()) {
    Step step;
    if (const auto index = plainIndex(rest)) {
      step.isIndex = true;
      step.index = index->first;
      rest.remove_prefix(index->second);
    } else {
      // A member name, after a dot unless it is the first step.
      if (!steps.empty()) {
        if (rest[0] != '.') return;
        rest.remove_prefix(1);
      }
      std::size_t end = 0;
      while (end < rest.size() && rest[end] != '.' && rest[end] != '[') ++end;
      const std::string_view name = rest.substr(0, end);
      if (!plainName(name)) return;
      step.key = py::str(name.data(), name.size());
      rest.remove_prefix(end);
    }
    steps.push_back(std::move(step));
  }
  steps_ = std::move(steps);
}

std::pair<py::object, bool> Query::run(const py::object& value) const {
  py::object at = value;
  bool walked = !steps_.empty();
  for (std::size_t i = 0; walked && i < steps_.size(); ++i) {
    const Step& step = steps_[i];
    PyObject* o = at.ptr();
    if (step.isIndex) {
      if (!PyList_Check(o) && !PyTuple_Check(o)) {
        walked = false;
        break;
      }
      const Py_ssize_t size = PySequence_Fast_GET_SIZE(o);
      const Py_ssize_t index = step.index < 0 ? step.index + size : step.index;
      if (index < 0 || index >= size) {
        walked = false;
        break;
      }
      at = py::reinterpret_borrow<py::object>(PySequence_Fast_GET_ITEM(o, index));
      continue;
    }
    if (!PyDict_Check(o)) {
      walked = false;
      break;
    }
    PyObject* found = PyDict_GetItemWithError(o, step.key.ptr());
    if (found == nullptr) {
      if (PyErr_Occurred()) raised();
      // A member a map lacks, with only member names after it, is nothing found.
      if (std::all_of(steps_.begin() + static_cast<std::ptrdiff_t>(i), steps_.end(),
                      [](const Step& s) { return !s.isIndex; }))
        return {py::none(), false};
      walked = false;
      break;
    }
    at = py::reinterpret_borrow<py::object>(found);
  }
  if (walked) return {toPython(fromPython(at)), true};
  // Whatever the walk does not answer, the path over the whole value does.
  GetResult got = GetPath(path_, fromPython(value));
  if (got.error) {
    RaiseNotationError(got.error, path_);
    raised();
  }
  return {got.found ? toPython(got.value) : py::none(), got.found};
}

py::tuple Query::find(const py::object& value) const {
  auto [v, found] = run(value);
  return py::make_tuple(std::move(v), found);
}

py::object Query::search(const py::object& value) const { return run(value).first; }

}  // namespace tavlo::python

namespace tavlo::python {

void DefineQueryClass(py::module_& m) {
  py::class_<Query>(m, "Query", R"doc(Query(path)
--

A path query read once and run over any number of values.

Over dicts and lists, a path of member names and indices (``meta.count``,
``items[0].name``) looks up only what it names, so ``search`` costs what the
path touches, not the size of the value. Other paths run as :func:`query` runs
them. A query pickles and copies as its path text.

    >>> q = tavlo.compile_query("meta.count")
    >>> q.search({"meta": {"count": 3}, "rows": []})
    3
)doc")
      .def(py::init<py::object>(), py::arg("path"), "__init__(self, path)\n--\n\n")
      .def("search", &Query::search, py::arg("value"),
           R"doc(search($self, value, /)
--

The value at the path in ``value``, or None when nothing is there.

    >>> tavlo.compile_query("a[1]").search({"a": [1, 2]})
    2
)doc")
      .def("find", &Query::find, py::arg("value"),
           R"doc(find($self, value, /)
--

``(value, found)``: the value at the path in ``value`` and whether anything was
found, which tells a None that is there from nothing.

    >>> tavlo.compile_query("a").find({"a": None})
    (None, True)
)doc")
      .def_property_readonly("text", &Query::text, "The path text.")
      .def(py::pickle([](const Query& q) { return py::make_tuple(q.text()); },
                      [](const py::tuple& t) {
                        if (t.size() != 1) throw py::value_error("a Query pickles as its path");
                        return Query(t[0]);
                      }))
      .def("__copy__", [](const py::object& self) { return self; })
      .def(
          "__deepcopy__", [](const py::object& self, const py::object&) { return self; },
          py::arg("memo"))
      .def("__eq__",
           [](const Query& a, const py::object& b) {
             return py::isinstance<Query>(b) && b.cast<const Query&>().text() == a.text();
           })
      .def("__hash__", [](const Query& q) { return py::hash(py::str(q.text())); })
      .def("__repr__", [](const Query& q) {
        return "tavlo.Query(" + py::repr(py::str(q.text())).cast<std::string>() + ")";
      });
}

}  // namespace tavlo::python
