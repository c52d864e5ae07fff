// The Python module `tavlo._tavlo`: notation text to Python objects and back, path queries,
// the writers, and compiled expressions. The package `tavlo` (python/tavlo/__init__.py)
// re-exports it together with the Error and Timestamp classes it hands in at import.
#include <Python.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kesso/kesso.hpp"
#include "python/src/convert.hpp"
#include "python/src/dict_condition.hpp"
#include "python/src/host_function.hpp"
#include "python/src/json_indent.hpp"
#include "python/src/ndjson.hpp"
#include "python/src/python_error.hpp"
#include "python/src/query.hpp"
#include "python/src/support.hpp"
#include "tavlo/cbor_reader.hpp"
#include "tavlo/tavlo.hpp"

namespace py = pybind11;

namespace tavlo::python {

namespace {

// Texts and collections at least this large are parsed or run with the GIL released, so
// other Python threads go on meanwhile; below it the hand-over would cost more than it frees.
constexpr std::size_t kReleaseGilBytes = 64 * 1024;
constexpr std::size_t kReleaseGilItems = 256;
// Expression.filter converts and runs this many items at a time.
constexpr std::size_t kFilterChunk = 4096;
// The widest indentation unit dumps writes, in spaces.
constexpr long kMaxIndent = 64;

ParseOptions parseOptions(bool files, bool detect, bool stringKeys, bool forceFloat) {
  ParseOptions options;
  options.EnableFileInput = files;
  options.EnableObjectDetection = detect;
  options.ForceStringKeys = stringKeys;
  options.ForceFloat64Numbers = forceFloat;
  return options;
}

py::object parse(std::string_view text, const py::object& existing, const ParseOptions& options) {
  Value base = existing.is_none() ? Value() : fromPython(existing);
  UnmarshalResult result;
  if (text.size() >= kReleaseGilBytes) {
    py::gil_scoped_release release;
    result = Unmarshal(text, options, std::move(base));
  } else {
    result = Unmarshal(text, options, std::move(base));
  }
  if (result.error) {
    RaiseNotationError(result.error, text);
    raised();
  }
  return toPython(result.value);
}

py::object loads(const py::object& text, const py::object& existing, bool files, bool detect,
                 bool stringKeys, bool forceFloat) {
  return parse(utf8Of(text, "the text"), existing,
               parseOptions(files, detect, stringKeys, forceFloat));
}

py::object parseArgs(const std::vector<py::object>& argv, const py::object& existing, bool files,
                     bool detect, bool stringKeys, bool forceFloat) {
  // Without arguments the program has no text to parse, and no value.
  if (argv.empty()) return existing;
  std::vector<std::string> args;
  args.reserve(argv.size());
  for (const py::object& a : argv) args.emplace_back(utf8Of(a, "an argument"));
  const std::string text = JoinArguments(args);
  return parse(text, existing, parseOptions(files, detect, stringKeys, forceFloat));
}

GetResult get(const py::object& value, const py::object& pathText) {
  const std::string_view path = utf8Of(pathText, "the path");
  const Value v = fromPython(value);
  GetResult got = GetPath(path, v);
  if (got.error) {
    RaiseNotationError(got.error, path);
    raised();
  }
  return got;
}

py::object output(const std::expected<std::string, std::string>& written) {
  if (!written) {
    RaiseError(written.error());
    raised();
  }
  return py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(
      written->data(), static_cast<Py_ssize_t>(written->size()), "surrogateescape"));
}

KeyOrder keyOrder(bool sortKeys) { return sortKeys ? KeyOrder::Sorted : KeyOrder::Entered; }

// The indentation unit json.dumps takes: a number of spaces or the text itself; none for
// the writers' own layout.
std::optional<std::string> indentUnit(const py::object& indent) {
  if (indent.is_none()) return std::nullopt;
  if (PyBool_Check(indent.ptr())) {
    RaiseError("indent must be an int or a str, not bool");
    raised();
  }
  if (PyLong_Check(indent.ptr())) {
    const long n = PyLong_AsLong(indent.ptr());
    if (n == -1 && PyErr_Occurred()) raised();
    return std::string(static_cast<std::size_t>(std::clamp<long>(n, 0, kMaxIndent)), ' ');
  }
  if (PyUnicode_Check(indent.ptr())) return std::string(utf8Of(indent, "the indent"));
  RaiseError(std::string("indent must be an int or a str, not ") + Py_TYPE(indent.ptr())->tp_name);
  raised();
}

py::object dumps(const py::object& value, const std::string& format, bool compact,
                 const py::object& indent, bool sortKeys) {
  const Value v = fromPython(value);
  const std::optional<std::string> unit = indentUnit(indent);
  if (format == "json") {
    if (compact || !unit)
      return output(
          ToJSON(v, compact ? JSONLayout::Compact : JSONLayout::Indented, keyOrder(sortKeys)));
    std::expected<std::string, std::string> written =
        ToJSON(v, JSONLayout::Compact, keyOrder(sortKeys));
    if (written) *written = IndentJSON(*written, *unit);
    return output(written);
  }
  if (format == "pretty") {
    MarshalOptions options{unit ? *unit : std::string("  "), " ", false};
    options.SortKeys = sortKeys;
    return output(Marshal(v, options));
  }
  if (unit && (format == "yaml" || format == "cli")) {
    RaiseError("indent applies to the json and pretty formats, not " + format);
    raised();
  }
  if (format == "yaml") return output(ToYAML(v, keyOrder(sortKeys)));
  if (format == "cli") return output(MarshalCLI(v, keyOrder(sortKeys)));
  RaiseError("unknown format \"" + format + "\"; the formats are cli, pretty, json and yaml");
  raised();
}

py::bytes dumpsCBOR(const py::object& value, bool sortKeys) {
  const std::expected<std::string, std::string> written =
      ToCBOR(fromPython(value), keyOrder(sortKeys));
  if (!written) {
    RaiseError(written.error());
    raised();
  }
  return py::bytes(*written);
}

py::object loadsCBOR(const py::buffer& data, bool stringKeys) {
  const py::buffer_info info = data.request();
  if (info.ndim > 1 || (info.ndim == 1 && info.strides[0] != info.itemsize)) {
    RaiseError("CBOR data must be contiguous bytes");
    raised();
  }
  const std::string_view bytes(static_cast<const char*>(info.ptr),
                               static_cast<std::size_t>(info.size * info.itemsize));
  CBORReadResult read;
  if (bytes.size() >= kReleaseGilBytes) {
    py::gil_scoped_release release;
    read = ReadCBOR(bytes, {stringKeys});
  } else {
    read = ReadCBOR(bytes, {stringKeys});
  }
  if (read.error) {
    RaiseError("Unable to unmarshal CBOR: " + read.error.message);
    raised();
  }
  return toPython(read.value);
}

// A parsed (and, given an example, type-checked) expression, ready to run any number of times.
class Expression {
 public:
  Expression(const py::object& text, const py::object& example, bool strict, bool unquoted)
      : text_(utf8Of(text, "the expression")), strict_(strict), unquoted_(unquoted) {
    if (strict) options_.push_back(kesso::StrictMode);
    if (unquoted) options_.push_back(kesso::UnquotedStrings);
    kesso::ParseResult parsed = example.is_none()
                                    ? kesso::Parse(text_)
                                    : kesso::Parse(text_, fromPython(example), options_);
    if (parsed.err) {
      RaiseExpressionError(parsed.err, text_);
      raised();
    }
    ast_ = parsed.ast;
    const kesso::NamesRead read = kesso::NamesReadBy(ast_);
    if (!read.wholeValue) {
      for (const std::string& name : read.names) {
        PyObject* key = PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()),
                                             "surrogateescape");
        if (key == nullptr) raised();
        PyUnicode_InternInPlace(&key);
        keys_.push_back(py::reinterpret_steal<py::object>(key));
        names_.push_back(name);
      }
    }
    readsWholeValue_ = read.wholeValue;
    if (!readsWholeValue_) program_ = kesso::FlatProgram::Compile(ast_, options_);
    if (program_ && program_->Names() != names_) program_.reset();
    if (!readsWholeValue_) {
      std::vector<PyObject*> keys;
      for (const py::object& key : keys_) keys.push_back(key.ptr());
      condition_ = DictCondition::Compile(ast_, names_, keys);
    }
  }

  // The value of the expression on `value`. Of a dict only the entries the expression reads
  // are converted, as filter converts them, so a run costs what it reads.
  py::object run(const py::object& value) const {
    if (!readsWholeValue_ && PyDict_Check(value.ptr())) {
      std::vector<EntryName> names;
      for (std::size_t i = 0; i < names_.size(); ++i) names.push_back({keys_[i].ptr(), names_[i]});
      DictRecord record(names);
      record.reset(value.ptr());
      if (program_)
        if (std::optional<Value> v = program_->Run(record)) return toPython(*v);
      const kesso::RunResult r = interpreter().Run(static_cast<kesso::NameSource&>(record));
      record.raiseFailedRead();
      if (r.err) failAt(value, r.err);
      return toPython(r.value);
    }
    const Value input = fromPython(value);
    kesso::RunResult result;
    if (large(input)) {
      py::gil_scoped_release release;
      result = interpreter().Run(input);
    } else {
      result = interpreter().Run(input);
    }
    if (result.err) fail(result.err);
    return toPython(result.value);
  }

  // The items for which the expression gives true, themselves (not copies). Of a dict only
  // the entries the expression reads on it are converted, when it first reads them: an
  // entry it does not read may hold anything, and one that cannot be converted raises its
  // error where it is read. Whichever item fails first is the one reported.
  py::list filter(const py::object& items) const {
    // A list or tuple is read in place (a copy would touch every item once more); any other
    // iterable is gathered into a list first.
    const py::object all =
        py::reinterpret_steal<py::object>(PySequence_Fast(items.ptr(), "filter takes an iterable"));
    if (!all) raised();
    std::vector<EntryName> names;
    for (std::size_t i = 0; i < names_.size(); ++i) names.push_back({keys_[i].ptr(), names_[i]});
    py::list out;
    if (readsWholeValue_)
      filterChunks(all, out);
    else
      filterRecords(all, names, out);
    return out;
  }

  // The interpreter's value on the whole of `value` converted first: the reference the
  // quicker paths are tested against.
  py::object runTree(const py::object& value) const {
    const kesso::RunResult result = interpreter().Run(fromPython(value));
    if (result.err) fail(result.err);
    return toPython(result.value);
  }
  // The quicker forms filter has for this expression, for the tests.
  py::tuple forms() const {
    py::list out;
    if (condition_) out.append("dict condition");
    if (program_) out.append("flat program");
    return py::tuple(out);
  }

  // Type-checks against `example`; the type the expression gives, as the checker names it.
  std::string check(const py::object& example) const {
    const kesso::TypeChecker::InferResult inferred =
        kesso::NewTypeChecker(ast_, options_).Infer(fromPython(example));
    if (inferred.err) fail(inferred.err);
    return inferred.schema ? inferred.schema->String() : std::string(kesso::kTypeUnknown);
  }

  const std::string& text() const noexcept { return text_; }
  bool strict() const noexcept { return strict_; }
  bool unquoted() const noexcept { return unquoted_; }

 private:
  kesso::Interpreter interpreter() const { return kesso::NewInterpreter(ast_, options_); }
  [[noreturn]] void fail(const kesso::Error& err) const {
    RaiseExpressionError(err, text_);
    raised();
  }
  // Reports `err` of filter's item: as a run of the whole item reports it, since the message
  // may show the item. A dict that has entries without a Value (which the failed run did not
  // read) shows as the map of its named entries that have one.
  [[noreturn]] void failAt(const py::handle& item, const kesso::Error& err) const {
    FromPythonResult whole = FromPython(item.ptr());
    if (!whole.ok) {
      PyErr_Clear();
      if (!readsWholeValue_ && PyDict_Check(item.ptr())) {
        whole.value = Value::NewMap();
        for (std::size_t i = 0; i < names_.size(); ++i) {
          std::optional<Value> entry;
          if (!FromPythonEntry(item.ptr(), {keys_[i].ptr(), names_[i]}, entry))
            PyErr_Clear();
          else if (entry)
            whole.value.asMap().set(names_[i], std::move(*entry));
        }
        whole.ok = true;
      }
    }
    kesso::RunResult again;
    if (whole.ok) again = interpreter().Run(whole.value);
    fail(again.err ? again.err : err);
  }
  // Item i of `all` (from PySequence_Fast), held while it is used, or null once past the
  // end: a list may shrink while Python code runs (a host function, a tzinfo).
  static py::object item(const py::object& all, std::size_t i) {
    if (i >= static_cast<std::size_t>(PySequence_Fast_GET_SIZE(all.ptr()))) return {};
    return py::reinterpret_borrow<py::object>(
        PySequence_Fast_GET_ITEM(all.ptr(), static_cast<Py_ssize_t>(i)));
  }

  // One dict as the flat program and the interpreter read it: an entry is looked up and
  // converted when either first asks for it, once per dict. An entry that cannot be converted
  // keeps its Python error, which filter raises once the interpreter reads the entry; an entry
  // no run reads may hold anything.
  class DictRecord final : public kesso::FlatRecord, public kesso::NameSource {
   public:
    explicit DictRecord(std::span<const EntryName> names)
        : names_(names),
          slots_(names.size()),
          state_(names.size(), kUnread),
          errors_(names.size()) {}
    void reset(PyObject* dict) {
      dict_ = dict;
      std::fill(state_.begin(), state_.end(), kUnread);
      if (failed_) {
        for (PythonError& e : errors_) e = {};
        failed_ = false;
      }
      readFailed_ = -1;
    }
    // The flat program's read: false where the entry cannot be converted.
    bool Entry(std::size_t slot, const Value*& entry) override {
      if (!read(slot)) return false;
      entry = slots_[slot] ? &*slots_[slot] : nullptr;
      return true;
    }
    // The interpreter's read.
    std::expected<const Value*, std::string> Entry(std::string_view name) override {
      std::size_t slot = 0;
      while (slot < names_.size() && names_[slot].text != name) ++slot;
      // Only the names the tree reads are asked for; any other is not in the record.
      if (slot == names_.size()) return nullptr;
      if (!read(slot)) {
        if (readFailed_ < 0) readFailed_ = static_cast<std::int64_t>(slot);
        return std::unexpected(std::string("the entry cannot be converted"));
      }
      return slots_[slot] ? &*slots_[slot] : nullptr;
    }
    // Raises the Python error of the first entry the interpreter read and could not have,
    // if it read one.
    void raiseFailedRead() {
      if (readFailed_ < 0) return;
      PythonError& e = errors_[static_cast<std::size_t>(readFailed_)];
      PyErr_Restore(e.type.release().ptr(), e.value.release().ptr(), e.trace.release().ptr());
      raised();
    }

   private:
    static constexpr char kUnread = 0, kRead = 1, kFailed = 2;
    struct PythonError {
      py::object type, value, trace;
    };
    bool read(std::size_t slot) {
      if (state_[slot] == kUnread) {
        std::optional<Value>& value = slots_[slot];
        PyObject* v = PyDict_GetItemWithError(dict_, names_[slot].key);
        bool ok = true;
        if (v == nullptr)
          ok = !PyErr_Occurred();
        else
          ok = PlainScalarFromPython(v, value) || FromPythonEntry(dict_, names_[slot], value);
        if (ok) {
          if (v == nullptr) value.reset();
          state_[slot] = kRead;
        } else {
          PyObject *type = nullptr, *error = nullptr, *trace = nullptr;
          PyErr_Fetch(&type, &error, &trace);
          errors_[slot] = {py::reinterpret_steal<py::object>(type),
                           py::reinterpret_steal<py::object>(error),
                           py::reinterpret_steal<py::object>(trace)};
          state_[slot] = kFailed;
          failed_ = true;
        }
      }
      return state_[slot] == kRead;
    }

    std::span<const EntryName> names_;
    PyObject* dict_ = nullptr;
    std::vector<std::optional<Value>> slots_;
    std::vector<char> state_;
    std::vector<PythonError> errors_;
    bool failed_ = false;           // some entry of this dict failed to convert
    std::int64_t readFailed_ = -1;  // the first such entry the interpreter read
  };

  // The items of a tree that reads names only, with the GIL held (entries are converted as
  // the run reads them): a dict through the flat program, when the tree compiles to one and
  // it answers, else through the interpreter reading the same converted entries; any other
  // item converted whole. The work per item is short, so the GIL is handed over between
  // chunks for other threads.
  void filterRecords(const py::object& all, std::span<const EntryName> names, py::list& out) const {
    // The items there are at the start; a list that grows meanwhile is not followed.
    const auto count = static_cast<std::size_t>(PySequence_Fast_GET_SIZE(all.ptr()));
    const kesso::Interpreter interp = interpreter();
    DictRecord record(names);
    Value input;
    for (std::size_t start = 0; start < count; start += kFilterChunk) {
      if (start > 0 && count >= kReleaseGilItems) py::gil_scoped_release handOver;
      const std::size_t end = std::min(count, start + kFilterChunk);
      for (std::size_t i = start; i < end; ++i) {
        prefetch(all, i);
        const py::object it = item(all, i);
        if (!it) return;
        if (PyDict_Check(it.ptr())) {
          if (condition_) {
            if (const int t = condition_->Run(it.ptr()); t >= 0) {
              if (t == 1 && PyList_Append(out.ptr(), it.ptr()) != 0) raised();
              continue;
            }
          }
          record.reset(it.ptr());
          if (program_) {
            if (std::optional<Value> v = program_->Run(record)) {
              // Appended at once, while the item is still in the cache.
              if (v->isBool() && v->asBool() && PyList_Append(out.ptr(), it.ptr()) != 0) raised();
              continue;
            }
          }
          const kesso::RunResult r = interp.Run(static_cast<kesso::NameSource&>(record));
          record.raiseFailedRead();
          keepIf(it, r, out);
        } else {
          input = fromPython(it);
          keepIf(it, interp.Run(input), out);
        }
      }
    }
  }
  // Asks the processor for the items filter reads next: one item is a few scattered blocks
  // of memory (the object, its table of keys), and waiting for each in turn is most of the
  // time a condition takes. Item i + kPrefetchObject is asked for, and of item
  // i + kPrefetchTable, whose object has arrived by then, the table of a dict.
  // Inlined: a function that only prefetches has no effect the compiler keeps a call for.
  [[gnu::always_inline]] static void prefetch(const py::object& all, std::size_t i) {
    const auto size = static_cast<std::size_t>(PySequence_Fast_GET_SIZE(all.ptr()));
    PyObject** items = PySequence_Fast_ITEMS(all.ptr());
    if (i + kPrefetchObject < size) __builtin_prefetch(items[i + kPrefetchObject]);
    if (i + kPrefetchTable < size && PyDict_CheckExact(items[i + kPrefetchTable])) {
      const char* table = reinterpret_cast<const char*>(
          reinterpret_cast<PyDictObject*>(items[i + kPrefetchTable])->ma_keys);
      for (int line = 0; line < 4; ++line) __builtin_prefetch(table + 64 * line);
    }
  }
  static constexpr std::size_t kPrefetchObject = 32, kPrefetchTable = 16;

  // Appends `item` to `out` when its run `r` gives true; raises the run's error.
  void keepIf(const py::object& item, const kesso::RunResult& r, py::list& out) const {
    if (r.err) failAt(item, r.err);
    if (r.value.isBool() && r.value.asBool() && PyList_Append(out.ptr(), item.ptr()) != 0) raised();
  }

  // Trees that read `@`, through the interpreter chunk by chunk: whole items converted with
  // the GIL, run without it; memory stays that of one chunk however many items there are.
  void filterChunks(const py::object& all, py::list& out) const {
    const auto count = static_cast<std::size_t>(PySequence_Fast_GET_SIZE(all.ptr()));
    std::vector<char> keep(std::min(count, kFilterChunk));
    std::vector<py::object> held(std::min(count, kFilterChunk));
    const kesso::Interpreter interp = interpreter();
    std::vector<Value> inputs(std::min(count, kFilterChunk));
    for (std::size_t start = 0; start < count; start += kFilterChunk) {
      std::size_t end = std::min(count, start + kFilterChunk);
      // A conversion that fails stops the chunk there; the items before it still run, as
      // one of them may fail first.
      std::size_t converted = start;
      for (; converted < end; ++converted) {
        py::object& it = held[converted - start];
        it = item(all, converted);
        if (!it) {
          end = converted;
          break;
        }
        FromPythonResult r = FromPython(it.ptr());
        if (!r.ok) break;
        inputs[converted - start] = std::move(r.value);
      }
      PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
      if (converted < end) PyErr_Fetch(&type, &value, &trace);
      kesso::Error err;
      std::size_t failedAt = converted;
      {
        std::optional<py::gil_scoped_release> release;
        if (count >= kReleaseGilItems) release.emplace();
        for (std::size_t i = start; i < converted; ++i) {
          kesso::RunResult r = interp.Run(inputs[i - start]);
          if (r.err) {
            err = r.err;
            failedAt = i;
            break;
          }
          keep[i - start] = r.value.isBool() && r.value.asBool();
        }
      }
      for (std::size_t i = start; i < failedAt; ++i)
        if (keep[i - start] && PyList_Append(out.ptr(), held[i - start].ptr()) != 0) raised();
      if (err) {
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(trace);
        failAt(held[failedAt - start], err);
      }
      if (converted < end) {
        PyErr_Restore(type, value, trace);
        raised();
      }
      if (end < std::min(count, start + kFilterChunk)) return;  // the list shrank
    }
  }

  static bool large(const Value& v) {
    return (v.isList() && v.asList().size() >= kReleaseGilItems) ||
           (v.isMap() && v.asMap().size() >= kReleaseGilItems) ||
           (v.isAnyMap() && v.asAnyMap().size() >= kReleaseGilItems);
  }

  std::string text_;
  bool strict_;
  bool unquoted_;
  kesso::InterpreterOptions options_;
  kesso::NodePtr ast_;
  // The names the expression reads, unless it reads its input as a whole.
  bool readsWholeValue_ = true;
  std::vector<py::object> keys_;
  std::vector<std::string> names_;
  // The quicker forms filter runs, when the tree compiles to them: the condition decided on
  // the dict itself, else the flat program over converted entries (its slots are names_).
  std::optional<DictCondition> condition_;
  std::optional<kesso::FlatProgram> program_;
};

}  // namespace

}  // namespace tavlo::python

PYBIND11_MODULE(_tavlo, m) {
  using namespace tavlo::python;
  // Each docstring starts with the signature in the form inspect.signature reads.
  py::options docs;
  docs.disable_function_signatures();
  m.doc() = "The compiled part of the tavlo package.";
  m.attr("__version__") = TAVLO_VERSION;

  m.def(
      "_init",
      [](py::object errorClass, py::object timestampClass) {
        SetErrorClass(errorClass.ptr());
        if (!InitConversions(timestampClass.ptr())) raised();
      },
      "_init(error_class, timestamp_class)\n--\n\n"
      "Hands the module the Error and Timestamp classes of the package.");

  m.def(
      "loads", &loads, py::arg("text"), py::arg("existing") = py::none(), py::kw_only(),
      py::arg("files") = false, py::arg("detect") = true, py::arg("string_keys") = false,
      py::arg("force_float") = false,
      R"doc(loads(text, existing=None, *, files=False, detect=True, string_keys=False, force_float=False)
--

The Python value of notation ``text`` (str, or bytes of UTF-8): maps become
dicts, lists lists, numbers int or float, times datetimes. Given ``existing``,
the text is applied to it as a patch and the patched copy is returned.
``files=True`` lets ``@file`` read files; ``detect=False`` reads the text as
one value rather than as map entries; ``string_keys=True`` keeps every key a
str; ``force_float=True`` reads every number as a float.

    >>> tavlo.loads("name: Alice, tags: [a, b], port: 8080")
    {'name': 'Alice', 'tags': ['a', 'b'], 'port': 8080}
    >>> tavlo.loads("port: 9090", {"port": 8080, "host": "x"})
    {'port': 9090, 'host': 'x'}
)doc");
  m.def(
      "parse_args", &parseArgs, py::arg("argv"), py::arg("existing") = py::none(), py::kw_only(),
      py::arg("files") = false, py::arg("detect") = true, py::arg("string_keys") = false,
      py::arg("force_float") = false,
      R"doc(parse_args(argv, existing=None, *, files=False, detect=True, string_keys=False, force_float=False)
--

The value the program makes of its command-line arguments ``argv`` (a list of
str): the arguments are joined as the program joins them, then read as
:func:`loads` reads a text. No arguments give ``existing``.

    >>> tavlo.parse_args(["name:", "Alice,", "age:", "30"])
    {'name': 'Alice', 'age': 30}
)doc");
  m.def(
      "query",
      [](const py::object& value, const py::object& path) { return Query(path).search(value); },
      py::arg("value"), py::arg("path"),
      R"doc(query(value, path)
--

The value at ``path`` in ``value``, or None when nothing is there. Paths name
members and indices (``items[0].name``), filter lists (``items[price > 10]``),
slice them (``items[1:2]``, both ends included) and select fields. Over dicts
and lists a path of names and indices looks up only what it names; to run
one path many times, compile it once with :func:`compile_query`.

    >>> tavlo.query({"db": {"port": 5432}}, "db.port")
    5432
)doc");
  m.def(
      "find",
      [](const py::object& value, const py::object& path) { return Query(path).find(value); },
      py::arg("value"), py::arg("path"),
      R"doc(find(value, path)
--

``(value, found)`` for ``path`` in ``value``: as :func:`query`, and whether
anything was found, which tells a None that is there from nothing.

    >>> tavlo.find({"a": None}, "a")
    (None, True)
    >>> tavlo.find({}, "a")
    (None, False)
)doc");
  m.def(
      "_query_whole",
      [](const py::object& value, const py::object& path) {
        const tavlo::GetResult got = get(value, path);
        return py::make_tuple(got.found ? toPython(got.value) : py::none(), got.found);
      },
      py::arg("value"), py::arg("path"),
      "_query_whole(value, path)\n--\n\n"
      "find() on the whole value converted first: the reference the walk of compiled queries "
      "is tested against.");
  m.def(
      "compile_query", [](const py::object& path) { return Query(path); }, py::arg("path"),
      R"doc(compile_query(path)
--

The path read once, as a :class:`Query` whose ``search(value)`` and
``find(value)`` run it over any number of values. Raises tavlo.Error for a
path that cannot be read.

    >>> q = tavlo.compile_query("meta.count")
    >>> [q.search(v) for v in ({"meta": {"count": 1}}, {"meta": {}})]
    [1, None]
)doc");
  m.def("dumps", &dumps, py::arg("value"), py::arg("format") = "cli", py::kw_only(),
        py::arg("compact") = false, py::arg("indent") = py::none(), py::arg("sort_keys") = false,
        R"doc(dumps(value, format='cli', *, compact=False, indent=None, sort_keys=False)
--

``value`` as text: ``"cli"`` is one-line notation that the program reads back,
``"pretty"`` indented notation, ``"json"`` and ``"yaml"`` those formats. Map
entries keep the order of the dicts unless ``sort_keys=True``. ``indent`` (a
number of spaces or a str, as for json.dumps) sets the indentation of
``"json"`` and ``"pretty"``; ``compact=True`` writes JSON on one line without
spaces.

    >>> tavlo.dumps({"b": 1, "a": [1, 2]})
    'b: 1, a: [1, 2]'
    >>> print(tavlo.dumps({"b": 1, "a": [1, 2]}, "json", indent=4, sort_keys=True))
    {
        "a": [
            1,
            2
        ],
        "b": 1
    }
)doc");
  m.def("dumps_cbor", &dumpsCBOR, py::arg("value"), py::kw_only(), py::arg("sort_keys") = false,
        R"doc(dumps_cbor(value, *, sort_keys=False)
--

``value`` as CBOR bytes (times as tagged dates, bytes as byte strings). Map
entries keep the order of the dicts unless ``sort_keys=True``, which sorts
them by their encoded keys.

    >>> tavlo.dumps_cbor({"a": 1})
    b'\xa1aa\x01'
)doc");
  m.def("loads_cbor", &loadsCBOR, py::arg("data"), py::kw_only(), py::arg("string_keys") = false,
        R"doc(loads_cbor(data, *, string_keys=False)
--

The Python value of one CBOR data item in ``data`` (bytes-like).
``string_keys=True`` turns every map key into a str.

    >>> tavlo.loads_cbor(b'\xa1aa\x01')
    {'a': 1}
)doc");

  DefineFunctionClass(m);
  DefineQueryClass(m);
  DefineNDJSON(m);

  py::class_<Expression>(m, "Expression",
                         R"doc(Expression(text, example=None, *, strict=False, unquoted=False)
--

An expression of the kesso language, parsed once (and type-checked against
``example`` when given) and run over any number of values. ``strict=True``
makes a missing name an error; ``unquoted=True`` reads a name the value lacks
as text. An expression pickles and copies as its text and options, so it can
be sent to worker processes.

    >>> e = tavlo.Expression("price * qty > 100")
    >>> e.run({"price": 30, "qty": 4})
    True
    >>> e.filter([{"price": 30, "qty": 4}, {"price": 1, "qty": 1}])
    [{'price': 30, 'qty': 4}]
)doc")
      .def(py::init<py::object, py::object, bool, bool>(), py::arg("text"),
           py::arg("example") = py::none(), py::kw_only(), py::arg("strict") = false,
           py::arg("unquoted") = false,
           "__init__(self, text, example=None, *, strict=False, unquoted=False)\n--\n\n")
      .def("run", &Expression::run, py::arg("value"),
           R"doc(run($self, value, /)
--

The value of the expression on ``value``. Of a dict, only the entries the
expression reads are converted.

    >>> tavlo.Expression("a + 1").run({"a": 2**62})
    4611686018427387905
)doc")
      .def("filter", &Expression::filter, py::arg("items"),
           R"doc(filter($self, items, /)
--

The items of ``items`` (any iterable) for which the expression gives true, as
a list of the items themselves.

    >>> tavlo.Expression("n > 1").filter([{"n": 1}, {"n": 2}])
    [{'n': 2}]
)doc")
      .def("check", &Expression::check, py::arg("example"),
           R"doc(check($self, example, /)
--

Type-checks the expression against ``example`` and returns the type it gives;
raises tavlo.Error for a mistake the checker finds.

    >>> tavlo.Expression("a > 1").check({"a": 1})
    'boolean'
)doc")
      .def("_run_tree", &Expression::runTree, py::arg("value"),
           "_run_tree($self, value, /)\n--\n\nThe interpreter's value on the whole value "
           "converted first: the reference the quicker paths are tested against.")
      .def_property_readonly("_forms", &Expression::forms,
                             "The quicker forms filter runs this expression in, for the tests.")
      .def_property_readonly("text", &Expression::text, "The expression's text.")
      .def_property_readonly("strict", &Expression::strict, "Whether a missing name is an error.")
      .def_property_readonly("unquoted", &Expression::unquoted,
                             "Whether a name the value lacks reads as text.")
      .def(py::pickle(
          [](const Expression& e) { return py::make_tuple(e.text(), e.strict(), e.unquoted()); },
          [](const py::tuple& t) {
            if (t.size() != 3)
              throw py::value_error("an Expression pickles as its text and options");
            return Expression(t[0], py::none(), t[1].cast<bool>(), t[2].cast<bool>());
          }))
      .def("__copy__", [](const py::object& self) { return self; })
      .def(
          "__deepcopy__", [](const py::object& self, const py::object&) { return self; },
          py::arg("memo"))
      .def("__eq__",
           [](const Expression& a, const py::object& b) {
             if (!py::isinstance<Expression>(b)) return false;
             const Expression& e = b.cast<const Expression&>();
             return e.text() == a.text() && e.strict() == a.strict() &&
                    e.unquoted() == a.unquoted();
           })
      .def("__hash__",
           [](const Expression& e) {
             return py::hash(py::make_tuple(e.text(), e.strict(), e.unquoted()));
           })
      .def("__repr__", [](const Expression& e) {
        return "tavlo.Expression(" + py::repr(py::str(e.text())).cast<std::string>() + ")";
      });
}
