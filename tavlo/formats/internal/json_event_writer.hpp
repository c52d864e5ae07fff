// The JSON writer, the one place of JSON's layout: indentation, commas, colours, the `-S`
// order, and the text of each scalar. Events come from a Value (value_events.hpp) or from
// a JSON text (the streamed conversion's walk, tavlo/json/internal/stream_walk.hpp), and the
// output goes to an Out: SinkOut (sink_out.hpp) or the stream's chunks.
//
// The events, for a container at `depth` (the root is at 0), its items at depth + 1:
//   beginList(depth, size), beginMap(depth, size)  size: the count (JSON: only whether 0)
//   item(depth, first)                              before each item's value
//   name(depth, first, text) and its kin            each member's name, before its value
//   end(depth, list, empty)
//   scalar(Value), jsonString, jsonNumber, jsonWord the scalars
//   beyondLimit(depth, v)                           a container deeper than kMaxNestingDepth
//   flush()                                         between items, where output may go on
// and for the sorted (-S) order, NameBefore, SortName and AnyKeyText.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "tavlo/formats/internal/float_text.hpp"
#include "tavlo/formats/internal/json_colors.hpp"
#include "tavlo/formats/internal/json_scalar.hpp"
#include "tavlo/formats/internal/json_tokens.hpp"
#include "tavlo/json_string.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/notation/internal/coerce.hpp"
#include "value/print.hpp"
#include "value/utf8.hpp"
#include "value/value.hpp"

namespace tavlo::detail {

// Texts longer than this are written in pieces of this size.
inline constexpr std::size_t kJSONTextPieceBytes = std::size_t{1} << 20;

template <class Out>
class JSONEventWriter {
 public:
  // Container heads need no count, only whether the container is empty.
  static constexpr bool kCounts = false;

  // The writer holds its Out, made from `outArgs`.
  template <class... OutArgs>
  JSONEventWriter(JSONLayout layout, JSONColor color, OutArgs&&... outArgs)
      : out_(std::forward<OutArgs>(outArgs)...),
        indented_(layout == JSONLayout::Indented),
        color_(color == JSONColor::Terminal) {}
  Out& out() noexcept { return out_; }

  // Sorted (-S) members go in byte-wise order of their names.
  static bool NameBefore(std::string_view a, std::string_view b) noexcept { return a < b; }
  static std::string_view SortName(std::string_view name, std::string&) noexcept { return name; }
  // Keys of any kind are written as their printed text, and sorted by it.
  static void AnyKeyText(const Value& key, bool, std::string& text) {
    text = key.isString() ? std::string(key.asString()) : ToString(key);
  }

  void startDocument() {}
  [[gnu::always_inline]] void beginList(std::size_t, std::size_t) { out_.put('['); }
  [[gnu::always_inline]] void beginMap(std::size_t, std::size_t) { out_.put('{'); }
  [[gnu::always_inline]] void item(std::size_t depth, bool first) {
    if (!first) out_.put(',');
    newline(depth + 1);
  }
  // A name of any bytes (those not valid UTF-8 are written as `\ufffd`).
  void name(std::size_t depth, bool first, std::string_view text) {
    nameStart(depth, first);
    out_.encode([&](std::string& s) { AppendJSONString(s, text, JSONEscaping::Minimal); });
    nameEnd();
  }
  void validName(std::size_t depth, bool first, std::string_view text) { name(depth, first, text); }
  void anyName(std::size_t depth, bool first, const Value&, std::string_view text) {
    name(depth, first, text);
  }
  // A name as it stands in JSON text: copied when it holds no escapes.
  [[gnu::always_inline]] void jsonName(std::size_t depth, bool first, const JSONStringToken& t) {
    nameStart(depth, first);
    stringToken(t);
    nameEnd();
  }
  [[gnu::always_inline]] void end(std::size_t depth, bool list, bool empty) {
    if (!empty) newline(depth);
    out_.put(list ? ']' : '}');
  }
  void beyondLimit(std::size_t, const Value&) { out_.put("null"); }
  // Between items: where output may go on.
  void flush() { out_.flush(); }

  // A scalar Value, in its colour.
  void scalar(const Value& v) {
    if (color_) out_.put(colorOf(v));
    if ((v.isString() || v.isBytes()) && v.asString().size() > kJSONTextPieceBytes)
      longText(v);
    else
      out_.encode([&](std::string& s) { AppendJSONScalar(s, v); });
    if (color_) out_.put(kJSONResetColor);
  }
  // A string token: as it stands when it holds no escapes.
  [[gnu::always_inline]] void jsonString(const JSONStringToken& t) {
    paint(kJSONStringColor);
    stringToken(t);
    paint(kJSONResetColor);
  }
  [[gnu::always_inline]] void jsonNumber(const JSONNumberToken& t) {
    paint(kJSONNumberColor);
    if (t.plain()) {
      if (t.text == "-0")
        out_.put('0');
      else
        out_.copy(t.text.data(), t.text.data() + t.text.size());
    } else {
      const double f = t.read().f;  // every integer is plain
      out_.encode([&](std::string& s) { AppendFiniteFloat(s, f); });
    }
    paint(kJSONResetColor);
  }
  // `true`, `false` or `null` at `p`, `n` bytes.
  [[gnu::always_inline]] void jsonWord(const char* p, std::size_t n) {
    paint(kJSONLiteralColor);
    out_.copy(p, p + n);
    paint(kJSONResetColor);
  }

 private:
  static std::string_view colorOf(const Value& v) {
    switch (v.kind()) {
      case Kind::Int:
      case Kind::Uint:
        return kJSONNumberColor;
      case Kind::Float:
        return std::isfinite(v.asFloat()) ? kJSONNumberColor : kJSONLiteralColor;
      case Kind::String:
      case Kind::Bytes:
      case Kind::Time:
        return kJSONStringColor;
      default:
        return kJSONLiteralColor;
    }
  }

  [[gnu::always_inline]] void paint(std::string_view code) {
    if (color_) out_.put(code);
  }

  [[gnu::always_inline]] void newline(std::size_t depth) {
    if (!indented_) return;
    out_.put('\n');
    out_.spaces(depth * 2);
  }

  [[gnu::always_inline]] void nameStart(std::size_t depth, bool first) {
    if (!first) out_.put(',');
    newline(depth + 1);
    paint(kJSONKeyColor);
  }
  [[gnu::always_inline]] void nameEnd() {
    paint(kJSONResetColor);
    out_.put(indented_ ? std::string_view(": ") : std::string_view(":"));
  }

  [[gnu::always_inline]] void stringToken(const JSONStringToken& t) {
    if (t.escaped)
      transcoded(t.contents);
    else
      out_.copy(t.begin, t.end);
  }

  // A long text or byte string goes out in pieces, so that the buffer never holds its
  // escaped (or base64) form whole. Each piece of a text ends before a byte that starts a
  // UTF-8 sequence, each of bytes on a multiple of three: the output is the same.
  void longText(const Value& v) {
    std::string_view rest = v.asString();
    out_.put('"');
    while (!rest.empty()) {
      std::size_t n = std::min(rest.size(), kJSONTextPieceBytes);
      if (v.isBytes()) {
        if (n < rest.size()) n -= n % 3;
        out_.encode([&](std::string& s) { AppendBase64(s, rest.substr(0, n)); });
      } else {
        std::size_t cut = n;
        while (cut < rest.size() && cut > n - 4 &&
               (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80)
          --cut;
        if (cut > n - 4) n = cut;
        out_.encode([&](std::string& s) {
          AppendJSONStringBody(s, rest.substr(0, n), JSONEscaping::Minimal);
        });
      }
      rest.remove_prefix(n);
      out_.flush();
    }
    out_.put('"');
  }

  // The contents of a string with escapes, quoted, as the writer writes the text they
  // decode to: the short escapes it uses stay, everything else decodes (control characters
  // to the writer's escapes).
  void transcoded(std::string_view raw) {
    static constexpr char kHex[] = "0123456789abcdef";
    out_.put('"');
    const char* p = raw.data();
    const char* const end = p + raw.size();
    while (p < end) {
      const char* stop = p;
      while (stop < end && *stop != '\\') ++stop;
      out_.put(std::string_view(p, std::size_t(stop - p)));
      if (stop == end) break;
      const char c = stop[1];
      p = stop + 2;
      if (c != 'u') {
        if (c == '/')
          out_.put('/');
        else
          out_.put(std::string_view(stop, 2));
        continue;
      }
      // Checked by the first pass.
      const JSONEscape e = readJSONEscape(stop + 1, end);
      p = e.end;
      const auto r = static_cast<std::uint32_t>(e.rune);
      switch (r) {
        case '"':
          out_.put("\\\"");
          break;
        case '\\':
          out_.put("\\\\");
          break;
        case '\b':
          out_.put("\\b");
          break;
        case '\f':
          out_.put("\\f");
          break;
        case '\n':
          out_.put("\\n");
          break;
        case '\r':
          out_.put("\\r");
          break;
        case '\t':
          out_.put("\\t");
          break;
        default:
          if (r < 0x20) {
            const char esc[6] = {'\\', 'u', '0', '0', kHex[r >> 4], kHex[r & 0xF]};
            out_.put(std::string_view(esc, sizeof esc));
          } else {
            out_.encode([&](std::string& s) { AppendRune(s, std::int32_t(r)); });
          }
      }
    }
    out_.put('"');
  }

  Out out_;
  bool indented_;
  bool color_;
};

}  // namespace tavlo::detail
