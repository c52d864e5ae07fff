// Compiled path queries (tavlo.compile_query, tavlo.Query). A path made of member names and
// list indices only (`meta.count`, `items[0].name`) is walked over the Python objects
// themselves as far as they are dicts and lists, so a query costs what it touches rather
// than the size of the value; the value it ends on (or the dict or list where the walk has
// to stop) is converted and the rest of the path runs as tavlo.query runs it.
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
    std::size_t start = 0;  // where the step's text starts in the path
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
