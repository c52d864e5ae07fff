#include "tavlo/yaml_writer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tavlo/formats/internal/float_text.hpp"
#include "tavlo/formats/internal/sink_out.hpp"
#include "tavlo/formats/internal/valid_text.hpp"
#include "tavlo/formats/internal/value_events.hpp"
#include "tavlo/formats/internal/yaml_event_writer.hpp"
#include "tavlo/formats/internal/yaml_scalar.hpp"
#include "tavlo/nesting.hpp"
#include "tavlo/notation/internal/coerce.hpp"
#include "value/limits.hpp"
#include "value/print.hpp"
#include "value/time.hpp"
#include "value/utf8.hpp"

namespace tavlo {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x | 0x20) == (y | 0x20);
         });
}

}  // namespace

// Code points a YAML document cannot hold raw or a reader would take for a line break: the
// C0 controls (tab included, so that no plain scalar holds one), DEL, the C1 controls (U+0085
// is a break), the line and paragraph separators, the byte order mark and the two
// non-characters outside the printable set. Other non-characters are printable and stay.
bool YAMLNeedsEscape(std::int32_t r) {
  return r < 0x20 || r == 0x7F || (r >= 0x80 && r <= 0x9F) || r == 0x2028 || r == 0x2029 ||
         r == 0xFEFF || r == 0xFFFE || r == 0xFFFF;
}

// Whether `s` can be written as a plain scalar that every reader, of YAML 1.2 or 1.1, reads
// back as this very text: no indicator first, nothing a reader resolves to null, a boolean,
// a number, a timestamp, a merge or a value key, no `: ` or ` #`, no white space at either
// end, nothing that needs an escape. Quoting a few more texts than necessary is harmless.
bool YAMLPlainIsSafe(std::string_view s) {
  if (s.empty()) return false;
  static constexpr auto kUnsafeFirst = [] {
    std::array<bool, 256> unsafe{};
    for (char c = '0'; c <= '9'; ++c) unsafe[static_cast<unsigned char>(c)] = true;
    for (char c : std::string_view("+-.~?:,[]{}#&*!|>'\"%@`<= "))
      unsafe[static_cast<unsigned char>(c)] = true;
    return unsafe;
  }();
  if (kUnsafeFirst[static_cast<unsigned char>(s[0])]) return false;
  static constexpr std::string_view kWords[] = {"null", "true", "false", "yes", "no",
                                                "on",   "off",  "y",     "n"};
  if (s.size() <= 5) {  // the longest word
    for (std::string_view word : kWords)
      if (equalsIgnoringCase(s, word)) return false;
  }
  if (s.back() == ':') return false;
  std::int32_t first = 0, last = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::int32_t r = b;
    std::size_t width = 1;
    if (b < 0x80) {
      // ASCII bytes never occur inside a multi-byte sequence, so `: ` and ` #` are found here.
      if (YAMLNeedsEscape(r)) return false;
      if (i + 1 < s.size() && ((b == ':' && s[i + 1] == ' ') || (b == ' ' && s[i + 1] == '#')))
        return false;
    } else {
      r = DecodeRune(s, i, width);
      if (YAMLNeedsEscape(r)) return false;
    }
    if (i == 0) first = r;
    last = r;
    i += width;
  }
  return !IsSpace(first) && !IsSpace(last);
}

namespace {

void appendHex(std::string& out, char kind, std::uint32_t r, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('\\');
  out.push_back(kind);
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(r >> shift) & 15]);
}

}  // namespace

// A double-quoted scalar on one line: every break and every character a reader may not take
// raw is escaped; everything else (U+10000 to U+10FFFF included) is copied.
void AppendYAMLDoubleQuoted(std::string& out, std::string_view s) {
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    std::size_t width;
    const std::int32_t r = DecodeRune(s, i, width);
    switch (r) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case 0:
        out += "\\0";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\v':
        out += "\\v";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case 0x1B:
        out += "\\e";
        break;
      case 0x2028:
        out += "\\L";
        break;
      case 0x2029:
        out += "\\P";
        break;
      default:
        if (r < 0x100 && YAMLNeedsEscape(r))
          appendHex(out, 'x', static_cast<std::uint32_t>(r), 2);
        else if (YAMLNeedsEscape(r))
          appendHex(out, 'u', static_cast<std::uint32_t>(r), 4);
        else
          out.append(s.substr(i, width));
    }
    i += width;
  }
  out.push_back('"');
}

void AppendYAMLText(std::string& out, std::string_view text) {
  if (YAMLPlainIsSafe(text))
    out += text;
  else
    AppendYAMLDoubleQuoted(out, text);
}

// A finite double that both YAML 1.2 and 1.1 readers take as a float: 1.1 wants a `.` in
// every float and a sign on the exponent, which the shortest text has (`1e+21` becomes
// `1.0e+21`, `1` becomes `1.0`, `-0` becomes `-0.0`).
void AppendYAMLFloat(std::string& out, double f) {
  if (std::isnan(f)) {
    out += ".nan";
    return;
  }
  if (std::isinf(f)) {
    out += f > 0 ? ".inf" : "-.inf";
    return;
  }
  std::string text;
  AppendFiniteFloat(text, f);
  const std::size_t e = text.find_first_of("eE");
  const std::string_view mantissa = std::string_view(text).substr(0, e);
  if (mantissa.find('.') == std::string_view::npos)
    text.insert(e == std::string::npos ? text.size() : e, ".0");
  out += text;
}

void AppendYAMLScalar(std::string& out, const Value& v, std::string& repaired) {
  switch (v.kind()) {
    case Kind::Null:
    case Kind::Function:
      out += "null";
      return;
    case Kind::Bool:
      out += v.asBool() ? "true" : "false";
      return;
    case Kind::Int:
      out += std::to_string(v.asInt());
      return;
    case Kind::Uint:
      out += std::to_string(v.asUint());
      return;
    case Kind::Float:
      AppendYAMLFloat(out, v.asFloat());
      return;
    case Kind::String:
      AppendYAMLText(out, ValidText(v.asString(), repaired));
      return;
    case Kind::Bytes:
      out += "!!binary \"";
      AppendBase64(out, v.asString());
      out.push_back('"');
      return;
    case Kind::Time:
      AppendRFC3339(out, v.asTime());
      return;
    case Kind::List:
      out += v.asList().empty() ? "[]" : "null";
      return;
    case Kind::Map:
    case Kind::AnyMap:
      out += (v.isMap() ? v.asMap().empty() : v.asAnyMap().empty()) ? "{}" : "null";
      return;
  }
}

void WriteYAML(OutputSink& sink, const Value& v, KeyOrder order) {
  detail::ValueEvents<detail::YAMLEventWriter<detail::SinkOut>>(order == KeyOrder::Sorted, sink)
      .write(v, 0);
}

std::expected<std::string, std::string> ToYAML(const Value& v, KeyOrder order) {
  if (!NestsWithin(v, kMaxNestingDepth)) return std::unexpected(NestingTooDeepForOutput());
  OutputSink sink(-1);
  WriteYAML(sink, v, order);
  return std::move(sink.buffer());
}

}  // namespace tavlo
