// tavlo.ndjson: blocks of NDJSON lines filtered and projected by the library's NDJSON filter
// with the GIL released.
#pragma once

#include <pybind11/pybind11.h>

namespace tavlo::python {

void DefineNDJSON(pybind11::module_& m);

}  // namespace tavlo::python
