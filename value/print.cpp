/*
 * Turns a Value into text by appending to a string the caller owns, so nested values all build up
 * one buffer. AppendPrinted starts a depth counter at zero and hands it to the recursive
 * appendPrinted, which switches on the kind and calls itself for container elements. Floats go
 * through AppendFloat, which takes digits and exponent from std::to_chars and places the decimal
 * point itself.
 */
#include "value/print.hpp"

#include <charconv>
#include <cmath>

#include "value/internal/nesting_level.hpp"

namespace tavlo {

void AppendFloat(std::string& out, double f) {
  if (std::isnan(f)) {
    out += "NaN";
    return;
  }
  if (std::isinf(f)) {
    out += f > 0 ? "+Inf" : "-Inf";
    return;
  }
  // The standard library finds the shortest round-trip digits; only the layout is ours.
  char buf[64];
  // The longest shortest-form result, such as -1.7976931348623157e+308, takes 24 characters, so
  // the buffer cannot run out.
  auto res = std::to_chars(buf, buf + sizeof(buf), f, std::chars_format::scientific);
  std::string_view sci(buf, std::size_t(res.ptr - buf));
  std::size_t pos = 0;
  if (sci[0] == '-') {
    out.push_back('-');
    pos = 1;
  }
  std::size_t e = sci.find('e');
  std::string digits;
  for (std::size_t i = pos; i < e; ++i)
    if (sci[i] != '.') digits.push_back(sci[i]);
  int x = 0;
  // from_chars accepts a minus sign but rejects a plus, so a plus is stepped over; otherwise x
  // would stay 0 and 1e+06 would print as 1.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), x);
  if (x < -4 || x >= 6) {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(x < 0 ? '-' : '+');
    int ax = x < 0 ? -x : x;
    // Exponents get at least two digits: 6 becomes 06, while 100 stays as it is.
    if (ax < 10) out.push_back('0');
    out += std::to_string(ax);
    return;
  }
  if (x < 0) {
    out += "0.";
    // 0.00012 has digits 12 and x = -4, so three zeros go between the point and the digits.
    out.append(std::size_t(-x - 1), '0');
    out += digits;
    return;
  }
  const auto intDigits = std::size_t(x) + 1;
  // 1500 arrives as digits 15 with x = 3, so two zeros fill its four integer places; 12.5 has
  // digits 125 and x = 1, so the point falls after 12.
  if (digits.size() <= intDigits) {
    out += digits;
    out.append(intDigits - digits.size(), '0');
  } else {
    out.append(digits, 0, intDigits);
    out.push_back('.');
    out.append(digits, intDigits);
  }
}

std::string FormatFloat(double f) {
  std::string out;
  AppendFloat(out, f);
  return out;
}

namespace {

void appendPrinted(std::string& out, const Value& v, std::size_t& depth) {
  // Containers deeper than the limit (host-built data may nest without bound, even hold
  // itself) print as "...".
  const NestingLevel level(depth);
  // Scalars still print one level past the limit, since they end the recursion anyway.
  if (level.tooDeep() && !v.isScalar()) {
    out += "...";
    return;
  }
  switch (v.kind()) {
    case Kind::Null:
      out += "<nil>";
      return;
    case Kind::Bool:
      out += v.asBool() ? "true" : "false";
      return;
    case Kind::Int: {
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof(buf), v.asInt());
      out.append(buf, r.ptr);
      return;
    }
    case Kind::Uint: {
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof(buf), v.asUint());
      out.append(buf, r.ptr);
      return;
    }
    case Kind::Float:
      AppendFloat(out, v.asFloat());
      return;
    case Kind::String:
      out += v.asString();
      return;
    case Kind::Bytes: {
      out.push_back('[');
      bool first = true;
      // The loop variable must be unsigned: where char is signed, byte 0xFF would otherwise
      // convert to 4294967295 instead of 255.
      for (unsigned char c : v.asString()) {
        if (!first) out.push_back(' ');
        first = false;
        out += std::to_string(unsigned(c));
      }
      out.push_back(']');
      return;
    }
    case Kind::Time:
      AppendTimeDefault(out, v.asTime());
      return;
    case Kind::List: {
      out.push_back('[');
      bool first = true;
      for (const Value& item : v.asList()) {
        if (!first) out.push_back(' ');
        first = false;
        appendPrinted(out, item, depth);
      }
      out.push_back(']');
      return;
    }
    case Kind::Map: {
      out += "map[";
      bool first = true;
      for (const auto* e : v.asMap().sorted()) {
        if (!first) out.push_back(' ');
        first = false;
        out += e->first;
        out.push_back(':');
        appendPrinted(out, e->second, depth);
      }
      out.push_back(']');
      return;
    }
    case Kind::AnyMap: {
      out += "map[";
      bool first = true;
      for (const auto* e : v.asAnyMap().sorted()) {
        if (!first) out.push_back(' ');
        first = false;
        appendPrinted(out, e->first, depth);
        out.push_back(':');
        appendPrinted(out, e->second, depth);
      }
      out.push_back(']');
      return;
    }
    case Kind::Function: {
      const Signature& s = v.asFunction().signature();
      out += "func(";
      for (std::size_t i = 0; i < s.params.size(); ++i) {
        if (i) out += ", ";
        // The dots go before the last parameter only, the one that a variadic signature repeats.
        if (s.variadic && i + 1 == s.params.size()) out += "...";
        out += FuncTypeName(s.params[i]);
      }
      out.push_back(')');
      if (s.results.size() == 1) {
        out.push_back(' ');
        out += FuncTypeName(s.results[0]);
      } else if (!s.results.empty()) {
        out += " (";
        for (std::size_t i = 0; i < s.results.size(); ++i) {
          if (i) out += ", ";
          out += FuncTypeName(s.results[i]);
        }
        out.push_back(')');
      }
      return;
    }
  }
}

}  // namespace

void AppendPrinted(std::string& out, const Value& v) {
  std::size_t depth = 0;
  appendPrinted(out, v, depth);
}

std::string ToString(const Value& v) {
  std::string out;
  AppendPrinted(out, v);
  return out;
}

}  // namespace tavlo
