// The streamed conversion's JSON writer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tavlo/formats/internal/float_text.hpp"
#include "tavlo/formats/internal/json_colors.hpp"
#include "tavlo/json/internal/stream_walk.hpp"
#include "tavlo/json_string.hpp"
#include "value/utf8.hpp"

namespace tavlo::detail::stream {

namespace {

// Follows JSONWriter.
class JSONOut final : public StreamWriter, Walk {
 public:
  void finish() override { Walk::finish(); }
  JSONOut(const PaddedText& text, ChunkTarget& target, bool forceFloat, JSONLayout layout,
          bool sorted, JSONColor color)
      : Walk(text, target, forceFloat),
        indented_(layout == JSONLayout::Indented),
        sorted_(sorted),
        color_(color == JSONColor::Terminal) {}

  void document() {
    space();
    value(0);
  }

  // Writes one piece (see PieceStart) up to `stop`.
  void piece(const PieceStart& start, const char* stop) override { writePiece(*this, start, stop); }

 private:
  friend class Walk;
  void goOn(std::size_t level, bool list, At from) { elementsOf(*this, level, list, from); }

  // The hooks of the loop over a container's items and members, at its depth.
  void lead(std::size_t depth, bool) { newline(depth + 1); }
  void itemValue(std::size_t depth) { value(depth + 1); }
  void memberValue(std::size_t depth) { value(depth + 1); }
  void between(std::size_t) { out_.put(','); }
  void end(std::size_t depth, bool object) {
    newline(depth);
    out_.put(object ? '}' : ']');
  }
  // The member name at p_, as it stands when it has no escapes.
  void name(std::size_t depth, bool) {
    newline(depth + 1);
    paint(kJSONKeyColor);
    const char* const start = p_;
    bool escaped;
    const std::string_view raw = rawString(escaped);
    if (escaped)
      transcoded(raw);
    else
      copy(start, p_);
    paint(kJSONResetColor);
    out_.put(indented_ ? std::string_view(": ") : std::string_view(":"));
  }

  // A colour code, with colours on.
  void paint(std::string_view code) {
    if (color_) out_.put(code);
  }

  // A scalar in its colour, as the tree writer colours it; containers stay uncoloured.
  void value(std::size_t depth) {
    if (!color_ || *p_ == '{' || *p_ == '[') {
      uncolored(depth);
      return;
    }
    out_.put(*p_ == '"'                               ? kJSONStringColor
             : *p_ == 't' || *p_ == 'f' || *p_ == 'n' ? kJSONLiteralColor
                                                      : kJSONNumberColor);
    uncolored(depth);
    out_.put(kJSONResetColor);
  }

  void uncolored(std::size_t depth) {
    switch (*p_) {
      case '{':
        if (tooDeep(depth)) return;
        if (sorted_)
          sortedObject(depth);
        else
          object(depth);
        return;
      case '[':
        if (tooDeep(depth)) return;
        array(depth);
        return;
      case '"': {
        // Text with nothing to escape is written as it stands.
        const char* const start = p_;
        bool escaped;
        const std::string_view raw = rawString(escaped);
        if (!escaped) {
          copy(start, p_);
          return;
        }
        transcoded(raw);
        return;
      }
      case 't':
      case 'f':
      case 'n':
        word();
        return;
      default:
        number();
    }
  }

  void number() {
    NumberShape shape;
    const std::string_view token = numberToken(shape);
    if (!forceFloat_) {
      if (shape.integral()) {
        if (token == "-0")
          out_.put('0');
        else
          copy(token.data(), p_);
        return;
      }
      if (!shape.exponent && writtenAsIsDecimal(token)) {
        copy(token.data(), p_);
        return;
      }
    }
    const JSONNumber n = readNumber(token, shape, forceFloat_);
    encode(AppendFiniteFloat, n.f);  // every integral number was written above
  }

  void newline(std::size_t depth) {
    if (!indented_) return;
    out_.put('\n');
    out_.spaces(depth * 2);
  }

  void array(std::size_t depth) {
    ++p_;
    space();
    if (*p_ == ']') {
      ++p_;
      out_.put("[]");
      return;
    }
    out_.put('[');
    elements<false>(*this, depth, At::First);
  }

  // A decoded name, as the writer writes it.
  void sortedName(std::string_view text, std::size_t depth) {
    newline(depth + 1);
    paint(kJSONKeyColor);
    encode(AppendJSONString, text, JSONEscaping::Minimal);
    paint(kJSONResetColor);
    out_.put(indented_ ? std::string_view(": ") : std::string_view(":"));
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
      out_.put(p, stop);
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
      const detail::JSONEscape e = detail::readJSONEscape(stop + 1, end);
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
            scratch_.clear();
            AppendRune(scratch_, std::int32_t(r));
            out_.put(scratch_);
          }
      }
    }
    out_.put('"');
  }

  void object(std::size_t depth) {
    ++p_;
    space();
    if (*p_ == '}') {
      ++p_;
      out_.put("{}");
      return;
    }
    out_.put('{');
    elements<true>(*this, depth, At::First);
  }

  void sortedObject(std::size_t depth) {
    std::vector<Member>& members = gather(depth);
    if (members.empty()) {
      out_.put("{}");
      return;
    }
    const char* const after = p_;
    std::sort(members.begin(), members.end(),
              [](const Member& a, const Member& b) { return a.name < b.name; });
    bool first = true;
    for (const Member& m : members) {
      out_.put(first ? '{' : ',');
      first = false;
      sortedName(m.name, depth);
      p_ = m.value;
      value(depth + 1);
    }
    newline(depth);
    out_.put('}');
    p_ = after;
  }

  bool indented_;
  bool sorted_;
  bool color_;
};

}  // namespace

std::unique_ptr<StreamWriter> NewJSONStreamWriter(const PaddedText& text, ChunkTarget& target,
                                                  bool forceFloat, JSONLayout layout, bool sorted,
                                                  JSONColor color) {
  return std::make_unique<JSONOut>(text, target, forceFloat, layout, sorted, color);
}

}  // namespace tavlo::detail::stream
