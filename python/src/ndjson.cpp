/*
 * Exposes the C++ NDJSON engine to Python as one function. A call checks its options, compiles the
 * filter, borrows the input as a plain byte view and runs the engine without the GIL. With the GIL
 * held again, it turns the result into bytes, a list or a Python error. Python objects are touched
 * only before and after the engine runs, so whatever the engine needs is put into C++ form first.
 */
#include "python/src/ndjson.hpp"

#include <sched.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>

#include "python/src/python_error.hpp"
#include "python/src/support.hpp"
#include "tavlo/ndjson_filter.hpp"

namespace tavlo::python {

namespace {

// The most threads one call runs on.
constexpr std::size_t kMaxThreads = 256;

// Counts the CPUs in the affinity mask, so a process pinned to 4 of 64 cores gets 4. If the call
// fails, hardware_concurrency() stands in; that may return 0, which the clamp raises to 1.
std::size_t coresOfThisProcess() {
  cpu_set_t set;
  std::size_t cores = 0;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) cores = std::size_t(CPU_COUNT(&set));
  if (cores == 0) cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores, 1, kMaxThreads);
}

// None and "" both come out as an empty string, so the filter options cannot tell them apart.
std::string optionalText(const py::object& text, const char* what) {
  return text.is_none() ? std::string() : std::string(utf8Of(text, what));
}

py::object ndjson(const py::object& data, const py::object& where, const py::object& query,
                  const std::string& output, const py::object& threads, bool keepGoing, bool strict,
                  bool unquoted) {
  if (output != "json" && output != "records") {
    RaiseError("unknown output \"" + output + "\"; the outputs are json and records");
    raised();
  }
  NDJSONFilterOptions options;
  options.where = optionalText(where, "the expression");
  options.query = optionalText(query, "the query");
  options.strict = strict;
  options.unquoted = unquoted;
  std::expected<NDJSONFilter, std::string> filter = NDJSONFilter::Make(options);
  // raised() must not return: the code further down dereferences the filter without testing it
  // again.
  if (!filter) {
    RaiseError(filter.error());
    raised();
  }
  NDJSONBlockOptions block;
  block.keepGoing = keepGoing;
  block.values = output == "records";
  if (threads.is_none()) {
    block.threads = coresOfThisProcess();
  } else {
    const long n = threads.cast<long>();
    // Tested while still signed: -1 cast to size_t would be huge and end up as kMaxThreads. Large
    // requests are lowered without an error, so 1000 runs on 256.
    if (n < 1) {
      RaiseError("threads must be at least 1");
      raised();
    }
    block.threads = std::min<std::size_t>(static_cast<std::size_t>(n), kMaxThreads);
  }
  // The bytes stay exported (a bytearray cannot be resized) while the lines run.
  std::optional<py::buffer_info> held;
  // A view that owns nothing; the memory behind it has to stay valid until FilterNDJSON returns.
  std::string_view bytes;
  if (PyUnicode_Check(data.ptr())) {
    bytes = utf8Of(data, "the data");
  } else if (PyObject_CheckBuffer(data.ptr())) {
    held = py::reinterpret_borrow<py::buffer>(data).request();
    // One pointer and a length can only describe packed items, so memoryview(b)[::2], with stride
    // 2 and item size 1, is refused.
    if (held->ndim > 1 || (held->ndim == 1 && held->strides[0] != held->itemsize)) {
      RaiseError("NDJSON data must be contiguous bytes");
      raised();
    }
    // The length is in bytes, not items: three 4-byte items give 12.
    bytes = std::string_view(static_cast<const char*>(held->ptr),
                             static_cast<std::size_t>(held->size * held->itemsize));
  } else {
    RaiseError(std::string("NDJSON data must be bytes or str, not ") +
               Py_TYPE(data.ptr())->tp_name);
    raised();
  }
  NDJSONBlockResult result;
  {
    // The inner scope takes the GIL back before errors or Python objects are made, and before
    // `held` releases its buffer.
    py::gil_scoped_release release;
    result = FilterNDJSON(bytes, *filter, block);
  }
  if (!keepGoing && !result.failures.empty()) {
    const NDJSONLineFailure& f = result.failures.front();
    std::string message = "line " + std::to_string(f.line);
    if (f.column) message += " col " + std::to_string(f.column);
    message += ": " + f.message;
    RaiseError(message);
    raised();
  }
  if (!block.values) return py::bytes(result.output);
  py::list records(result.values.size());
  for (std::size_t i = 0; i < result.values.size(); ++i) {
    records[i] = toPython(result.values[i]);
    // Drops each C++ value once converted, so the two full sets of records need not be in memory
    // together.
    result.values[i] = Value();
  }
  return records;
}

}  // namespace

// The py::arg entries pair with the parameters of ndjson() by position, so both orders must change
// together.
void DefineNDJSON(py::module_& m) {
  m.def(
      "ndjson", &ndjson, py::arg("data"), py::kw_only(), py::arg("where") = py::none(),
      py::arg("query") = py::none(), py::arg("output") = "json", py::arg("threads") = py::none(),
      py::arg("keep_going") = false, py::arg("strict") = false, py::arg("unquoted") = false,
      R"doc(ndjson(data, *, where=None, query=None, output='json', threads=None, keep_going=False, strict=False, unquoted=False)
--

Filters and projects NDJSON (one JSON document a line) held in ``data``
(bytes, bytearray, memoryview or str of whole lines) in the C++ engine of
``tavlo --input ndjson --where EXPR -q PATH``, with the GIL released.

A line is kept when the expression ``where`` gives true on it; ``query`` then
replaces it by what the path finds in it (None, or null, when it finds
nothing). ``output="json"`` returns the kept lines as NDJSON bytes (a kept
line byte for byte when there is no query), ``output="records"`` a list of
Python values. The lines run on ``threads`` threads (default: every core this
process may use) and come back in input order. A line that is no JSON, or on
which the expression fails, raises tavlo.Error naming the line; with
``keep_going=True`` such lines are skipped.

    >>> tavlo.ndjson(b'{"s": 500, "p": "/a"}\n{"s": 200, "p": "/b"}\n',
    ...              where="s >= 500", query="p", output="records")
    ['/a']
)doc");
}

}  // namespace tavlo::python
