// Test helper (tavlo::testing): a kind-exact text for a Value, so expectations can be written as
// short literals.
//   null  true  1 (Int)  1u (Uint)  1.5f (Float)  "s" (String)  b"C2" (Bytes, hex)
//   t"2020-01-01T12:00:00Z" (Time, with its zone name after a | when it is not UTC)
//   [a, b]  {k: v} (Map, sorted)  any{1: v, "k": v} (AnyMap, sorted, keys described too)
#pragma once

#include <string>

#include "tavlo/document.hpp"
#include "value/print.hpp"
#include "value/value.hpp"

namespace tavlo::testing {

// Parse options from a set of flags, for tables of cases.
enum Flags : unsigned {
  kNone = 0,
  kDetect = 1,   // EnableObjectDetection
  kFiles = 2,    // EnableFileInput
  kStrKeys = 4,  // ForceStringKeys
  kFloats = 8,   // ForceFloat64Numbers
};

inline ParseOptions optionsFor(unsigned flags) {
  ParseOptions o;
  o.EnableObjectDetection = flags & kDetect;
  o.EnableFileInput = flags & kFiles;
  o.ForceStringKeys = flags & kStrKeys;
  o.ForceFloat64Numbers = flags & kFloats;
  return o;
}

inline void AppendDescribed(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Kind::Null:
      out += "null";
      return;
    case Kind::Bool:
      out += v.asBool() ? "true" : "false";
      return;
    case Kind::Int:
      out += std::to_string(v.asInt());
      return;
    case Kind::Uint:
      out += std::to_string(v.asUint()) + "u";
      return;
    case Kind::Float:
      AppendFloat(out, v.asFloat());
      out += "f";
      return;
    case Kind::String:
      out += '"';
      for (char c : v.asString()) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
          out += "\\n";
          continue;
        }
        out += c;
      }
      out += '"';
      return;
    case Kind::Bytes: {
      static const char* hex = "0123456789ABCDEF";
      out += "b\"";
      for (unsigned char c : v.asString()) {
        out += hex[c >> 4];
        out += hex[c & 15];
      }
      out += '"';
      return;
    }
    case Kind::Time:
      out += "t\"" + FormatRFC3339(v.asTime());
      if (v.asTime().zone != "UTC") out += "|" + v.asTime().zone;
      out += '"';
      return;
    case Kind::List: {
      out += '[';
      bool first = true;
      for (const Value& item : v.asList()) {
        if (!first) out += ", ";
        first = false;
        AppendDescribed(out, item);
      }
      out += ']';
      return;
    }
    case Kind::Map: {
      out += '{';
      bool first = true;
      for (const auto* e : v.asMap().sorted()) {
        if (!first) out += ", ";
        first = false;
        out += e->first;
        out += ": ";
        AppendDescribed(out, e->second);
      }
      out += '}';
      return;
    }
    case Kind::AnyMap: {
      out += "any{";
      bool first = true;
      for (const auto* e : v.asAnyMap().sorted()) {
        if (!first) out += ", ";
        first = false;
        AppendDescribed(out, e->first);
        out += ": ";
        AppendDescribed(out, e->second);
      }
      out += '}';
      return;
    }
    case Kind::Function:
      out += "func";
      return;
  }
}

inline std::string Describe(const Value& v) {
  std::string out;
  AppendDescribed(out, v);
  return out;
}

}  // namespace tavlo::testing
