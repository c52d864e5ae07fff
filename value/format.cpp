/*
 * Builds message text in one left-to-right pass over the format, copying plain bytes and letting
 * verbs take arguments in order through a single index. AppendPrinted renders the values, so those
 * inside error markers look the same as %v output. A mismatch never stops the pass; it leaves a
 * marker in the text.
 */
#include "value/format.hpp"

#include "value/print.hpp"

namespace tavlo {

namespace {

void bad(std::string& out, char verb, const Value& arg) {
  out += "%!";
  out.push_back(verb);
  out.push_back('(');
  out += KindName(arg.kind());
  out.push_back('=');
  AppendPrinted(out, arg);
  out.push_back(')');
}

}  // namespace

std::string FormatMessage(std::string_view format, std::span<const Value> args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    // A lone percent sign at the very end is copied as is, which also keeps the ++i below within
    // bounds.
    if (c != '%' || i + 1 == format.size()) {
      out.push_back(c);
      continue;
    }
    char verb = format[++i];
    if (verb == '%') {
      out.push_back('%');
      continue;
    }
    if (next >= args.size()) {
      out += "%!";
      out.push_back(verb);
      out += "(MISSING)";
      continue;
    }
    // The argument is used up before its kind is checked, so later verbs keep their positions
    // after a mismatch.
    const Value& arg = args[next++];
    switch (verb) {
      case 'v':
        AppendPrinted(out, arg);
        break;
      case 's':
        // Bytes go out raw here, whereas %v prints them as bracketed numbers.
        if (arg.isString() || arg.isBytes())
          out += arg.asString();
        else
          bad(out, verb, arg);
        break;
      case 'd':
        if (arg.isInt() || arg.isUint())
          AppendPrinted(out, arg);
        else
          bad(out, verb, arg);
        break;
      case 't':
        if (arg.isBool())
          AppendPrinted(out, arg);
        else
          bad(out, verb, arg);
        break;
      case 'T':
        out += KindName(arg.kind());
        break;
      default:
        bad(out, verb, arg);
        break;
    }
  }
  if (next < args.size()) {
    out += "%!(EXTRA ";
    for (std::size_t i = next; i < args.size(); ++i) {
      if (i > next) out += ", ";
      out += KindName(args[i].kind());
      out.push_back('=');
      AppendPrinted(out, args[i]);
    }
    out.push_back(')');
  }
  return out;
}

}  // namespace tavlo
