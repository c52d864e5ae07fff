/*
 * Builds a message in one pass over a format string, taking the next argument at each verb except
 * %%. Everything is appended to one string: values through AppendPrinted, long %v values shortened
 * in place after printing, and misfits through bad. A mistake in the format or the argument list
 * becomes part of the message, so the caller gets text back instead of an error.
 */
#include "value/format.hpp"

#include <string>

#include "value/containers.hpp"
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

// The printed form of `arg`, or its preview when that is longer than its room.
void appendPreview(std::string& out, const Value& arg) {
  const std::size_t start = out.size();
  AppendPrinted(out, arg);
  const std::size_t room =
      arg.isString() || arg.isBytes() ? kMessagePreviewTextBytes : kMessagePreviewBytes;
  if (out.size() - start <= room) return;
  // More than room bytes were appended, so out[cut] exists: it is the first byte to drop. If it is
  // a UTF-8 continuation byte, its whole character must go. In a text of one "a" and then two-byte
  // letters, byte 320 is the second half of a letter, and the cut moves to 319.
  std::size_t cut = start + room;
  // Back to the start of a code point.
  while (cut > start && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
  out.resize(cut);
  out += "\u2026 (";
  out += KindName(arg.kind());
  std::size_t size = 0;
  const char* unit = "";
  switch (arg.kind()) {
    case Kind::List:
      size = arg.asList().size();
      unit = " items";
      break;
    case Kind::Map:
      size = arg.asMap().size();
      unit = " entries";
      break;
    case Kind::AnyMap:
      size = arg.asAnyMap().size();
      unit = " entries";
      break;
    case Kind::String:
    case Kind::Bytes:
      size = arg.asString().size();
      unit = " bytes";
      break;
    default:
      break;
  }
  if (*unit != '\0') {
    out += " of ";
    out += std::to_string(size);
    out += unit;
  }
  out.push_back(')');
}

}  // namespace

std::string FormatMessage(std::string_view format, std::span<const Value> args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    // A lone % at the very end has no verb and is copied as it stands.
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
    // The argument is used up even when the verb does not fit it, so later verbs still meet their
    // own arguments.
    const Value& arg = args[next++];
    switch (verb) {
      case 'v':
        appendPreview(out, arg);
        break;
      case 's':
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
  // Surplus values are printed whole here; only %v shortens.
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
