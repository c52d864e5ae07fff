// Compiled path queries (tavlo.compile_query, tavlo.Query). A path made of member names and
// list indices only (`meta.count`, `items[0].name`) is walked over the Python objects
// themselves, so a query costs what it touches rather than the size of the value: only the
// value it ends on is converted. Where the walk meets anything else (a step that finds
// nothing but a missing member, another kind of value), the path runs over the whole value.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "tavlo/get.hpp"

namespace tavlo::python {

namespace py = pybind11;

class Query {
 public:
  // Raises tavlo.Error for a path that cannot be read.
  explicit Query(const py::object& path);

  // What tavlo.find gives: (value, found).
  py::tuple find(const py::object& value) const;
  // The value, None when nothing is found.
  py::object search(const py::object& value) const;

  const std::string& text() const noexcept { return path_; }

 private:
  struct Step {
    bool isIndex = false;
    py::object key;  // a member step: the name as a str
    Py_ssize_t index = 0;
  };
  // The value and whether it was found.
  std::pair<py::object, bool> run(const py::object& value) const;

  std::string path_;
  std::vector<Step> steps_;  // empty unless the whole path is plain steps
};

void DefineQueryClass(py::module_& m);

}  // namespace tavlo::python
