/*
 * Turns values into Python objects and Python objects into values, using one short-lived converter
 * for each call. Both directions recurse through containers, counting depth against
 * `kMaxNestingDepth`, and remember the shared ones so that sharing survives the crossing. Going to
 * Python, a failure sets a Python error and travels up as null; coming from Python, it is first
 * kept as a message while the enclosing containers add their steps to a path, and `raise` then
 * builds the exception from both. The two sides agree on details such as escaped bytes, zone names
 * and nanoseconds, so a change to one needs its counterpart in the other. `InitConversions` must
 * succeed before a time is converted, and the caller must hold the GIL throughout.
 */
#include "python/src/convert.hpp"

// clang-format off
#include <datetime.h>
// clang-format on

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "python/src/host_function.hpp"
#include "python/src/python_error.hpp"
#include "value/hash.hpp"
#include "value/limits.hpp"
#include "value/print.hpp"
#include "value/time.hpp"

namespace tavlo::python {

namespace {

// A strong reference to the class used for times finer than a microsecond, or null when there is
// none. It is shared by both directions and replaced by `InitConversions`.
PyObject* timestampClass = nullptr;

std::string nestingMessage() { return NestingTooDeep("the data"); }

// A new reference to `s` as str; bytes that are not UTF-8 become lone surrogates
// (surrogateescape), so that they come back unchanged.
PyObject* text(std::string_view s) {
  return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "surrogateescape");
}

// Owned references, released when the conversion ends.
class Owned {
 public:
  Owned() = default;
  // A copy would hold the same pointers and release each reference a second time.
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    for (PyObject* o : objects_) Py_DECREF(o);
  }
  // Takes over the caller's reference and hands the same pointer back, now borrowed. A caller that
  // also returns the object must therefore pass `Py_NewRef(o)`, as the caches below do.
  PyObject* keep(PyObject* o) {
    objects_.push_back(o);
    return o;
  }

 private:
  std::vector<PyObject*> objects_;
};

// ---- Values to Python ----

class ToPythonConverter {
 public:
  // Gives a new reference, or null with a Python error set. `depth` is the number of containers
  // around `v`, so the outermost value has depth 0.
  PyObject* convert(const Value& v, std::size_t depth) {
    switch (v.kind()) {
      case Kind::Null:
        Py_RETURN_NONE;
      case Kind::Bool:
        return PyBool_FromLong(v.asBool());
      case Kind::Int:
        return PyLong_FromLongLong(v.asInt());
      case Kind::Uint:
        return PyLong_FromUnsignedLongLong(v.asUint());
      case Kind::Float:
        return PyFloat_FromDouble(v.asFloat());
      case Kind::String:
        return text(v.asString());
      // `asString()` gives the raw content for this kind too; no decoding takes place, so the
      // result is a Python bytes object.
      case Kind::Bytes: {
        const std::string_view b = v.asString();
        return PyBytes_FromStringAndSize(b.data(), static_cast<Py_ssize_t>(b.size()));
      }
      case Kind::Time:
        return time(v.asTime());
      case Kind::List:
      case Kind::Map:
      case Kind::AnyMap:
        return container(v, depth);
      case Kind::Function:
        return WrapFunction(v);
    }
    return RaiseError("a value of an unknown kind");
  }

 private:
  // Containers that more than one place refers to become one Python object, as they are one
  // Value; a container referred to once (most of them) skips the bookkeeping.
  PyObject* container(const Value& v, std::size_t depth) {
    // Containers at depths 0 to `kMaxNestingDepth` - 1 are accepted. The test comes before the
    // recursion, so deep data ends in a Python error instead of exhausting the C++ stack.
    if (depth >= kMaxNestingDepth) return RaiseError(nestingMessage());
    // The address of the shared part identifies the container. The casts bring the three container
    // types to one base pointer, so that a single table serves them.
    const detail::Shared* identity = v.isList()  ? static_cast<const detail::Shared*>(&v.asList())
                                     : v.isMap() ? static_cast<const detail::Shared*>(&v.asMap())
                                                 : &v.asAnyMap();
    const bool shared = identity->useCount() > 1;
    if (shared) {
      auto it = seen_.find(identity);
      if (it != seen_.end()) return Py_NewRef(it->second);
    }
    PyObject* out = v.isList()  ? list(v.asList(), depth)
                    : v.isMap() ? map(v.asMap(), depth)
                                : anyMap(v.asAnyMap(), depth);
    // The table holds a plain pointer while `owned_` holds a reference of its own. The entry thus
    // stays valid even if the object's parent is discarded before the next lookup.
    if (out != nullptr && shared) seen_.emplace(identity, owned_.keep(Py_NewRef(out)));
    return out;
  }

  PyObject* list(const List& l, std::size_t depth) {
    PyObject* out = PyList_New(static_cast<Py_ssize_t>(l.size()));
    if (out == nullptr) return nullptr;
    Py_ssize_t i = 0;
    for (const Value& item : l) {
      PyObject* o = convert(item, depth + 1);
      // Slots not yet filled are null, which the list's deallocation accepts, so a half-built list
      // can simply be released.
      if (o == nullptr) {
        Py_DECREF(out);
        return nullptr;
      }
      // This macro takes over the reference to `o`, so there is no release here, unlike the dict
      // code below, where `PyDict_SetItem` takes references of its own.
      PyList_SET_ITEM(out, i++, o);
    }
    return out;
  }

  // Keys repeat across the records of a document; one str per distinct key saves the
  // allocations and lets the dicts reuse its cached hash.
  PyObject* key(std::string_view k) {
    // The table's keys are views into the maps being converted, not copies, so the source value
    // must stay alive and unchanged until the converter is gone.
    auto it = keys_.find(k);
    if (it != keys_.end()) return Py_NewRef(it->second);
    PyObject* o = text(k);
    if (o == nullptr) return nullptr;
    keys_.emplace(k, owned_.keep(Py_NewRef(o)));
    return o;
  }

  PyObject* map(const Map& m, std::size_t depth) {
    PyObject* out = PyDict_New();
    if (out == nullptr) return nullptr;
    for (const Map::Entry& e : m.entries()) {
      PyObject* k = key(e.first.view());
      // A failed key skips the value, so the first Python error is the one reported. Either
      // pointer may then be null, which is why the releases below use the X form.
      PyObject* v = k ? convert(e.second, depth + 1) : nullptr;
      const bool ok = v != nullptr && PyDict_SetItem(out, k, v) == 0;
      Py_XDECREF(k);
      Py_XDECREF(v);
      if (!ok) {
        Py_DECREF(out);
        return nullptr;
      }
    }
    return out;
  }

  PyObject* anyMap(const AnyMap& m, std::size_t depth) {
    PyObject* out = PyDict_New();
    if (out == nullptr) return nullptr;
    for (const AnyMap::Entry& e : m.entries()) {
      PyObject* k = convert(e.first, depth + 1);
      PyObject* v = k ? convert(e.second, depth + 1) : nullptr;
      // Read after the key and value are converted and just before the insertion, because an
      // unchanged size afterwards is the sign of a collision. With 1 already present, adding True
      // leaves the size at 1, and the conversion fails rather than silently overwriting the first
      // value.
      const Py_ssize_t before = PyDict_GET_SIZE(out);
      bool ok = v != nullptr && PyDict_SetItem(out, k, v) == 0;
      // Python takes 1, 1.0 and True for one key; the map had them apart.
      if (ok && PyDict_GET_SIZE(out) == before) {
        ok = false;
        RaiseError("the map's keys " + ToString(sameKeyBefore(m, e, k)) + " and " +
                   ToString(e.first) + " are one and the same key in a Python dict");
      }
      Py_XDECREF(k);
      Py_XDECREF(v);
      if (!ok) {
        Py_DECREF(out);
        return nullptr;
      }
    }
    return out;
  }

  // The key of an entry before `entry` that Python takes for `key`.
  Value sameKeyBefore(const AnyMap& m, const AnyMap::Entry& entry, PyObject* key) {
    for (const AnyMap::Entry& e : m.entries()) {
      if (&e == &entry) break;
      PyObject* earlier = convert(e.first, 0);
      const int same = earlier ? PyObject_RichCompareBool(earlier, key, Py_EQ) : -1;
      Py_XDECREF(earlier);
      if (same < 0) PyErr_Clear();
      if (same == 1) return e.first;
    }
    return Value();
  }

  PyObject* timezone(std::int32_t offset, const std::string& givenZone, char zeroOffset) {
    // A zero offset written `+00:00` or `-00:00` is carried in the name Python gives plain
    // offsets, so that it is written back the same way.
    const std::string zone =
        offset == 0 && zeroOffset != 'Z' ? std::string("UTC") + zeroOffset + "00:00" : givenZone;
    // The shared UTC object is returned itself rather than an equal one, because `zone` recognises
    // it by identity when the value comes back.
    if (offset == 0 && zone == "UTC") return Py_NewRef(PyDateTime_TimeZone_UTC);
    // The offset is part of the cache key because one zone name can go with several offsets, as in
    // summer and winter.
    auto it = zones_.find({offset, zone});
    if (it != zones_.end()) return Py_NewRef(it->second);
    // A negative offset is normalised by Python: -3600 seconds becomes -1 day and 82800 seconds.
    // `awareTime` adds the two parts together again.
    PyObject* delta = PyDelta_FromDSU(0, offset, 0);
    if (delta == nullptr) return nullptr;
    PyObject* tz;
    if (zone.empty() && offset != 0) {
      tz = PyTimeZone_FromOffset(delta);
    } else {
      // An unnamed zero offset keeps its empty name, so that it does not read back as UTC.
      PyObject* name = text(zone);
      tz = name ? PyTimeZone_FromOffsetAndName(delta, name) : nullptr;
      Py_XDECREF(name);
    }
    Py_DECREF(delta);
    if (tz != nullptr) zones_.emplace(std::pair{offset, zone}, owned_.keep(Py_NewRef(tz)));
    return tz;
  }

  PyObject* time(const Time& t) {
    const CivilTime c = ToCivil(t);
    if (c.year < 1 || c.year > 9999)
      return RaiseError("the time " + FormatRFC3339(t) +
                        " is outside the years 1 to 9999 that a Python datetime holds");
    PyObject* tz = timezone(t.offset, t.zone, t.zeroOffset);
    if (tz == nullptr) return nullptr;
    // A datetime stops at microseconds, so the nanoseconds are split: 123456789 gives `micro`
    // 123456 and `nano` 789. The remainder goes to `timestampClass`; without that class it is
    // dropped.
    const int micro = t.nanos / 1000;
    const int nano = t.nanos % 1000;
    PyObject* out;
    if (nano == 0 || timestampClass == nullptr) {
      out = PyDateTimeAPI->DateTime_FromDateAndTime(
          static_cast<int>(c.year), static_cast<int>(c.month), static_cast<int>(c.day),
          static_cast<int>(c.hour), static_cast<int>(c.minute), static_cast<int>(c.second), micro,
          tz, PyDateTimeAPI->DateTimeType);
    } else {
      // The `O` format takes its own reference to `tz`, so the release at the end is right for
      // both branches. The extra digits are passed by keyword, after the eight positional
      // arguments in datetime order.
      PyObject* args =
          Py_BuildValue("(iiiiiiiO)", static_cast<int>(c.year), static_cast<int>(c.month),
                        static_cast<int>(c.day), static_cast<int>(c.hour),
                        static_cast<int>(c.minute), static_cast<int>(c.second), micro, tz);
      PyObject* kwargs = args ? Py_BuildValue("{si}", "nanosecond", nano) : nullptr;
      out = kwargs ? PyObject_Call(timestampClass, args, kwargs) : nullptr;
      Py_XDECREF(args);
      Py_XDECREF(kwargs);
    }
    Py_DECREF(tz);
    return out;
  }

  Owned owned_;  // declared first: released after the maps that point into it
  // Finished containers by address, as borrowed pointers whose references are in `owned_`.
  std::unordered_map<const detail::Shared*, PyObject*> seen_;
  // Keys come from input: the seeded hash keeps a crafted set of them from sharing buckets.
  std::unordered_map<std::string_view, PyObject*, detail::TextHash> keys_;
  std::map<std::pair<std::int32_t, std::string>, PyObject*> zones_;
};

// ---- Python to Values ----

}  // namespace

// The fast path for None and the exact built-in scalar types; subclasses are left to the caller.
// False means "not handled here" rather than failure, and no Python error stays pending, so the
// caller can go on to the slower conversions.
bool PlainScalarFromPython(PyObject* o, std::optional<Value>& out) {
  // Built in place: a Value's bytes are written piece by piece, and copying them at once
  // right after would wait for the stores.
  PyTypeObject* type = Py_TYPE(o);
  if (type == &PyLong_Type) {
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(o, &overflow);
    // -1 is both a real integer and the error result, so the error indicator has to decide.
    // Integers past the signed 64-bit range return false here and are tried as unsigned by
    // `integer`.
    if (overflow != 0 || (n == -1 && PyErr_Occurred())) {
      PyErr_Clear();
      return false;
    }
    out.emplace(static_cast<std::int64_t>(n));
    return true;
  }
  if (type == &PyUnicode_Type) {
    Py_ssize_t n = 0;
    // The length is taken along with the pointer because Python text may contain NUL characters.
    // Text with lone surrogates gives null here and is handled by `string`.
    const char* s = PyUnicode_AsUTF8AndSize(o, &n);
    if (s == nullptr) {
      PyErr_Clear();
      return false;
    }
    out.emplace(std::string_view(s, static_cast<std::size_t>(n)));
    return true;
  }
  if (type == &PyFloat_Type) {
    out.emplace(PyFloat_AS_DOUBLE(o));
    return true;
  }
  if (type == &PyBool_Type) {
    out.emplace(o == Py_True);
    return true;
  }
  if (o == Py_None) {
    out.emplace();
    return true;
  }
  return false;
}

namespace {

// Holds the state of one conversion. The message and path are never reset, so a converter must not
// be used again after a failure.
class FromPythonConverter {
 public:
  // False with the failure recorded (message_) or a Python error pending (message_ empty).
  bool convert(PyObject* o, Value& out, std::size_t depth) {
    if (o == Py_None) {
      out = Value();
      return true;
    }
    if (std::optional<Value> plain; PlainScalarFromPython(o, plain)) {
      out = std::move(*plain);
      return true;
    }
    PyTypeObject* type = Py_TYPE(o);
    // An exact str or int gets here when the fast path refused it: text with a lone surrogate, or
    // an integer beyond the signed 64-bit range.
    if (type == &PyUnicode_Type) return string(o, out);
    if (type == &PyLong_Type) return integer(o, out);
    if (type == &PyFloat_Type) {
      out = Value(PyFloat_AS_DOUBLE(o));
      return true;
    }
    if (type == &PyBool_Type) {
      out = Value(o == Py_True);
      return true;
    }
    // From here on the checks also accept subclasses, so an IntEnum member converts as an integer
    // and an OrderedDict as a dict.
    if (PyDict_Check(o) || PyList_Check(o) || PyTuple_Check(o)) return container(o, out, depth);
    if (PyUnicode_Check(o)) return string(o, out);
    if (PyLong_Check(o)) return integer(o, out);
    if (PyFloat_Check(o)) {
      out = Value(PyFloat_AsDouble(o));
      return true;
    }
    if (PyBytes_Check(o)) {
      out = Value::FromBytes(
          std::string_view(PyBytes_AS_STRING(o), static_cast<std::size_t>(PyBytes_GET_SIZE(o))));
      return true;
    }
    if (PyByteArray_Check(o)) {
      out = Value::FromBytes(std::string_view(PyByteArray_AS_STRING(o),
                                              static_cast<std::size_t>(PyByteArray_GET_SIZE(o))));
      return true;
    }
    if (PyMemoryView_Check(o)) return buffer(o, out);
    if (PyDateTime_Check(o)) return time(o, out);
    // Tested last, so an object that already converts as data is not taken for a function.
    if (IsFunction(o)) {
      out = FunctionValue(o);
      return true;
    }
    return fail(std::string("cannot convert a Python ") + type->tp_name + " to a value");
  }

  // The entry under one name.
  bool entry(PyObject* dict, const EntryName& name, std::optional<Value>& slot) {
    return eachEntry(dict, std::span(&name, 1), [&](std::size_t, Value* value) {
      if (value != nullptr)
        slot = std::move(*value);
      else
        slot.reset();
    });
  }

  // Raises what convert recorded, naming where in the object it happened.
  std::nullptr_t raise() {
    if (message_.empty()) return nullptr;  // a Python error is already set
    std::string where;
    // Steps were added from the inside out, so they are read backwards. For `{"items": [1,
    // object()]}` the path holds `[1]` and then `.items`, and the message ends in "at .items[1]".
    for (auto it = path_.rbegin(); it != path_.rend(); ++it) where += *it;
    return RaiseError(where.empty() ? message_ : message_ + " at " + where);
  }

 private:
  // Calls put(i, value) for each name in turn, with null for a name the dict lacks.
  template <class Put>
  bool eachEntry(PyObject* dict, std::span<const EntryName> names, Put put) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      PyObject* v = PyDict_GetItemWithError(dict, names[i].key);
      if (v == nullptr) {
        if (PyErr_Occurred()) return false;
        put(i, nullptr);
        continue;
      }
      // The lookup gives a borrowed reference. Holding one of our own keeps the value alive if its
      // conversion runs Python code that changes the dict.
      Py_INCREF(v);
      Value value;
      // Depth 1, as if the dict itself had been converted at depth 0, so an entry meets the same
      // nesting limit as it would within the whole dict.
      const bool ok = convert(v, value, 1);
      Py_DECREF(v);
      if (!ok) return failedAtKey(names[i].key);
      put(i, &value);
    }
    return true;
  }

  bool fail(std::string message) {
    message_ = std::move(message);
    return false;
  }
  // Records the step into a container on the way out of a failed conversion.
  bool failedAt(std::string step) {
    path_.push_back(std::move(step));
    return false;
  }
  // Text keys become `.name`; other keys are shown by their repr, so the integer key 3 gives
  // `[3]`. A key that can be shown neither way becomes `[?]`.
  bool failedAtKey(PyObject* k) {
    if (PyUnicode_Check(k)) {
      Py_ssize_t n = 0;
      const char* s = PyUnicode_AsUTF8AndSize(k, &n);
      if (s != nullptr) return failedAt("." + std::string(s, static_cast<std::size_t>(n)));
      PyErr_Clear();
    }
    PyObject* r = PyObject_Repr(k);
    const char* s = r ? PyUnicode_AsUTF8(r) : nullptr;
    std::string step = s ? "[" + std::string(s) + "]" : "[?]";
    Py_XDECREF(r);
    if (s == nullptr) PyErr_Clear();
    return failedAt(std::move(step));
  }

  bool string(PyObject* o, Value& out) {
    Py_ssize_t n = 0;
    if (const char* s = PyUnicode_AsUTF8AndSize(o, &n)) {
      out = Value(std::string_view(s, static_cast<std::size_t>(n)));
      return true;
    }
    // Lone surrogates: those that stand for undecodable bytes turn back into them.
    PyErr_Clear();
    // The inverse of `text`: byte 0xFF was decoded to U+DCFF and becomes 0xFF again. A surrogate
    // outside the escape range, such as U+D800, has no byte to return to and fails.
    PyObject* raw = PyUnicode_AsEncodedString(o, "utf-8", "surrogateescape");
    if (raw == nullptr) {
      PyErr_Clear();
      return fail("text with a lone surrogate cannot be UTF-8");
    }
    out = Value(
        std::string_view(PyBytes_AS_STRING(raw), static_cast<std::size_t>(PyBytes_GET_SIZE(raw))));
    Py_DECREF(raw);
    return true;
  }

  bool integer(PyObject* o, Value& out) {
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(o, &overflow);
    if (overflow == 0) {
      if (n == -1 && PyErr_Occurred()) return false;
      out = Value(static_cast<std::int64_t>(n));
      return true;
    }
    if (overflow > 0) {
      // Covers 9223372036854775808 to 18446744073709551615. The top value equals the error result
      // -1 when read as unsigned, so the error indicator is consulted here as well.
      const unsigned long long u = PyLong_AsUnsignedLongLong(o);
      if (!(u == static_cast<unsigned long long>(-1) && PyErr_Occurred())) {
        out = Value(static_cast<std::uint64_t>(u));
        return true;
      }
      PyErr_Clear();
    }
    PyObject* digits = PyObject_Str(o);
    // Python may refuse to print an extremely long integer; the message then goes out without the
    // digits. Otherwise more than 40 characters are cut to the first and last 20.
    const char* s = digits ? PyUnicode_AsUTF8(digits) : nullptr;
    std::string shown = s ? s : "";
    Py_XDECREF(digits);
    if (s == nullptr) PyErr_Clear();
    if (shown.size() > 40) shown = shown.substr(0, 20) + "…" + shown.substr(shown.size() - 20);
    return fail("the integer " + shown +
                " is outside the range -9223372036854775808 to 18446744073709551615");
  }

  bool buffer(PyObject* o, Value& out) {
    Py_buffer view;
    // `PyBUF_SIMPLE` asks for one contiguous run of bytes, so a stepped view such as
    // `memoryview(b)[::2]` is refused instead of being copied with its gaps.
    if (PyObject_GetBuffer(o, &view, PyBUF_SIMPLE) != 0) {
      PyErr_Clear();
      return fail("cannot read the bytes of a memoryview that is not contiguous");
    }
    out = Value::FromBytes(
        std::string_view(static_cast<const char*>(view.buf), static_cast<std::size_t>(view.len)));
    PyBuffer_Release(&view);
    return true;
  }

  bool time(PyObject* o, Value& out) {
    if (PyDateTime_DATE_GET_TZINFO(o) != Py_None) return awareTime(o, out);
    // A naive datetime is local time, as Python's own conversions take it.
    PyObject* aware = PyObject_CallMethod(o, "astimezone", nullptr);
    if (aware == nullptr) return false;
    const bool ok = awareTime(aware, out);
    Py_DECREF(aware);
    return ok;
  }

  bool awareTime(PyObject* o, Value& out) {
    PyObject* delta = PyObject_CallMethod(o, "utcoffset", nullptr);
    if (delta == nullptr) return false;
    // `utcoffset` may return None even though a tzinfo is present.
    if (!PyDelta_Check(delta)) {
      Py_DECREF(delta);
      return fail("a datetime whose tzinfo gives no UTC offset");
    }
    const std::int64_t offset = std::int64_t{PyDateTime_DELTA_GET_DAYS(delta)} * 86400 +
                                PyDateTime_DELTA_GET_SECONDS(delta);
    const int offsetMicros = PyDateTime_DELTA_GET_MICROSECONDS(delta);
    Py_DECREF(delta);
    if (offsetMicros != 0) return fail("a UTC offset with a fraction of a second");

    Time t;
    t.offset = static_cast<std::int32_t>(offset);
    const std::int64_t days =
        DaysFromCivil(PyDateTime_GET_YEAR(o), static_cast<unsigned>(PyDateTime_GET_MONTH(o)),
                      static_cast<unsigned>(PyDateTime_GET_DAY(o)));
    // The clock fields are local, so subtracting the offset gives UTC: 02:00 at +02:00 contributes
    // 7200 - 7200 = 0 seconds.
    t.seconds = days * 86400 + PyDateTime_DATE_GET_HOUR(o) * 3600 +
                PyDateTime_DATE_GET_MINUTE(o) * 60 + PyDateTime_DATE_GET_SECOND(o) - offset;
    t.nanos = PyDateTime_DATE_GET_MICROSECOND(o) * 1000;
    if (timestampClass != nullptr && PyObject_TypeCheck(o, (PyTypeObject*)timestampClass)) {
      PyObject* nano = PyObject_GetAttrString(o, "nanosecond");
      if (nano == nullptr) return false;
      const long n = PyLong_AsLong(nano);
      Py_DECREF(nano);
      if (n == -1 && PyErr_Occurred()) return false;
      if (n < 0 || n > 999) return fail("a nanosecond field outside 0 to 999");
      // The field holds just the last three digits, so it is added to the microseconds: 123456000
      // + 789 = 123456789.
      t.nanos += static_cast<std::int32_t>(n);
    }
    // Must follow the assignments to `seconds` and `offset`, because choosing a local zone name
    // needs both.
    if (!zone(o, t)) return false;
    out = Value::FromTime(t);
    return true;
  }

  // The zone name: UTC for timezone.utc, a real name as the tzinfo gives it, and for the
  // made-up names of plain offsets (`UTC+02:00`) what the notation's parser would choose.
  bool zone(PyObject* o, Time& t) {
    PyObject* tz = PyDateTime_DATE_GET_TZINFO(o);
    if (tz == PyDateTime_TimeZone_UTC) {
      t.zone = "UTC";
      return true;
    }
    PyObject* name = PyObject_CallMethod(o, "tzname", nullptr);
    if (name == nullptr) return false;
    std::string zoneName;
    if (PyUnicode_Check(name)) {
      const char* s = PyUnicode_AsUTF8(name);
      if (s == nullptr) {
        Py_DECREF(name);
        return false;
      }
      zoneName = s;
    }
    Py_DECREF(name);
    // `UTC+02:00` counts as made up, while plain `UTC` is too short and stays a real name.
    const bool madeUp = zoneName.size() > 3 && zoneName.compare(0, 3, "UTC") == 0 &&
                        (zoneName[3] == '+' || zoneName[3] == '-');
    t.zone = madeUp || (zoneName.empty() && t.offset != 0) ? LocalZoneName(t.seconds, t.offset)
                                                           : zoneName;
    // Undoes what `timezone` did: the name `UTC-00:00` gives back the sign `-`, so the zero offset
    // is written as before. An empty name at offset zero stays empty.
    if (madeUp && t.offset == 0) t.zeroOffset = zoneName[3];
    return true;
  }

  // Lists, tuples and dicts. Those referred to from more than one place are converted once
  // and shared; one met again while it is being converted holds itself, which no Value can.
  bool container(PyObject* o, Value& out, std::size_t depth) {
    if (depth >= kMaxNestingDepth) return fail(nestingMessage());
    // The root is always tracked (its caller holds references too); below it, the parent's
    // reference and the one taken while converting are the only two of an unshared object.
    const bool tracked = depth == 0 || Py_REFCNT(o) > 2;
    // A list held by two parents counts 3 with the reference taken for the conversion, so it is
    // tracked; with one parent it counts 2 and skips the table. An object inside a cycle has the
    // cycle's reference as well, so it is tracked too.
    if (tracked) {
      auto it = seen_.find(o);
      if (it != seen_.end()) {
        if (!it->second) return fail("the value contains itself");
        out = *it->second;
        return true;
      }
      // An empty optional marks a conversion in progress. Meeting it again means a cycle; the
      // finished value replaces it below.
      seen_.emplace(o, std::nullopt);
    }
    const bool ok = PyDict_Check(o) ? dict(o, out, depth) : sequence(o, out, depth);
    if (tracked) {
      if (ok)
        seen_[o] = out;
      else
        seen_.erase(o);
    }
    return ok;
  }

  bool sequence(PyObject* o, Value& out, std::size_t depth) {
    const bool isList = PyList_Check(o);
    auto size = [&] { return isList ? PyList_GET_SIZE(o) : PyTuple_GET_SIZE(o); };
    List* list = List::WithCapacity(static_cast<std::size_t>(size()));
    out = Value::FromList(list);
    // The size is read again each time: converting may run Python code (a tzinfo).
    for (Py_ssize_t i = 0; i < size(); ++i) {
      // Keeps the item alive should its conversion shrink the list. It is also one of the two
      // references `container` expects: without it, an item shared by two parents would count just
      // 2 and be converted twice.
      PyObject* item = Py_NewRef(isList ? PyList_GET_ITEM(o, i) : PyTuple_GET_ITEM(o, i));
      Value v;
      const bool ok = convert(item, v, depth + 1);
      Py_DECREF(item);
      if (!ok) return failedAt("[" + std::to_string(i) + "]");
      list->push_back(std::move(v));
    }
    return true;
  }

  // One key that is not text makes the whole dict an AnyMap, so the keys are scanned before
  // anything is built. An empty dict becomes a Map.
  bool dict(PyObject* o, Value& out, std::size_t depth) {
    Py_ssize_t pos = 0;
    PyObject *k, *v;
    bool textKeys = true;
    while (PyDict_Next(o, &pos, &k, &v)) {
      if (!PyUnicode_Check(k)) {
        textKeys = false;
        break;
      }
    }
    return textKeys ? textKeyDict(o, out, depth) : anyKeyDict(o, out, depth);
  }

  bool textKeyDict(PyObject* o, Value& out, std::size_t depth) {
    Map* map = Map::WithCapacity(static_cast<std::size_t>(PyDict_GET_SIZE(o)));
    out = Value::FromMap(map);
    Py_ssize_t pos = 0;
    PyObject *k, *v;
    while (PyDict_Next(o, &pos, &k, &v)) {
      Py_INCREF(k);
      Py_INCREF(v);
      Value key, value;
      // The value is not converted once the key has failed, so the recorded message belongs to the
      // first failure.
      const bool ok = string(k, key) && convert(v, value, depth + 1);
      if (ok) map->set(key.asString(), std::move(value));
      if (!ok) failedAtKey(k);
      Py_DECREF(k);
      Py_DECREF(v);
      if (!ok) return false;
    }
    return true;
  }

  bool anyKeyDict(PyObject* o, Value& out, std::size_t depth) {
    out = Value::NewAnyMap();
    AnyMap& map = out.asAnyMap();
    map.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(o)));
    Py_ssize_t pos = 0;
    PyObject *k, *v;
    while (PyDict_Next(o, &pos, &k, &v)) {
      Py_INCREF(k);
      Py_INCREF(v);
      Value key, value;
      bool ok = convert(k, key, depth + 1);
      // A tuple is a valid Python key but converts to a list, so it is refused here: `{(1, 2): 0}`
      // fails with "a map key cannot be a Python tuple at [(1, 2)]".
      if (ok && !key.isScalar())
        ok = fail(std::string("a map key cannot be a Python ") + Py_TYPE(k)->tp_name);
      ok = ok && convert(v, value, depth + 1);
      if (ok) map.set(key, std::move(value));
      if (!ok) failedAtKey(k);
      Py_DECREF(k);
      Py_DECREF(v);
      if (!ok) return false;
    }
    return true;
  }

  std::unordered_map<PyObject*, std::optional<Value>> seen_;
  std::string message_;
  std::vector<std::string> path_;  // innermost step first
};

}  // namespace

bool InitConversions(PyObject* cls) {
  // Fills the `PyDateTimeAPI` pointer behind the datetime macros and calls in this source file. On
  // failure the import's Python error is left set.
  PyDateTime_IMPORT;
  if (PyDateTimeAPI == nullptr) return false;
  // The new reference is taken before the old one is dropped, so passing the current class again
  // cannot free it. Null is accepted and turns the finer class off.
  Py_XINCREF(cls);
  Py_XDECREF(timestampClass);
  timestampClass = cls;
  return true;
}

// The result carries its own reference, so it outlives the temporary converter, whose caches are
// released when this statement ends.
PyObject* ToPython(const Value& v) { return ToPythonConverter().convert(v, 0); }

FromPythonResult FromPython(PyObject* obj) {
  FromPythonConverter converter;
  FromPythonResult result;
  result.ok = converter.convert(obj, result.value, 0);
  if (!result.ok) {
    // Containers are filled in place, so a failure can leave a partial value here; it is replaced
    // by null.
    result.value = Value();
    converter.raise();
  }
  return result;
}

bool FromPythonEntry(PyObject* dict, const EntryName& name, std::optional<Value>& slot) {
  FromPythonConverter converter;
  if (converter.entry(dict, name, slot)) return true;
  converter.raise();
  return false;
}

}  // namespace tavlo::python
