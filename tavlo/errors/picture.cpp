#include "tavlo/errors/internal/picture.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>

#include "value/internal/utf8.hpp"

namespace tavlo::detail {

namespace {

constexpr std::size_t kTabStop = 8;
constexpr std::size_t kLinesBefore = 3;
constexpr std::string_view kCut = "\xE2\x80\xA6";  // … (one column)
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Characters that would reorder the text around them on screen.
bool reordersText(std::int32_t r) {
  return r == 0x061C || r == 0x200E || r == 0x200F || (r >= 0x202A && r <= 0x202E) ||
         (r >= 0x2066 && r <= 0x2069);
}

// The code point at byte `pos` of `line` as the picture shows it from display column `col`:
// its width in columns and byte length; its display text is appended to `out` when given.
// Tabs become spaces up to the next tab stop; C0 controls and DEL their visible symbols
// (U+2400...); C1 controls, invalid bytes and reordering marks U+FFFD.
std::size_t glyph(std::string_view line, std::size_t pos, std::size_t col, std::size_t& bytes,
                  std::string* out) {
  const std::int32_t r = DecodeRune(line, pos, bytes);
  if (r == '\t') {
    const std::size_t n = kTabStop - col % kTabStop;
    if (out) out->append(n, ' ');
    return n;
  }
  if (r < 0x20 || r == 0x7F) {
    if (out) AppendRune(*out, r == 0x7F ? 0x2421 : 0x2400 + r);
    return 1;
  }
  if ((r >= 0x80 && r <= 0x9F) || r == kReplacementChar || reordersText(r)) {
    if (out) out->append(kReplacement);
    return 1;
  }
  if (out) out->append(line.substr(pos, bytes));
  return static_cast<std::size_t>(std::max(0, utf8proc_charwidth(r)));
}

// Display columns of `line`, and those of the bytes before `offset` and before `spanEnd`.
struct Columns {
  std::size_t width = 0, caret = 0, spanEnd = 0;
};

Columns measure(std::string_view line, std::size_t offset, std::size_t spanEnd) {
  Columns c;
  bool caretSet = false, spanSet = false;
  for (std::size_t pos = 0, bytes = 0; pos < line.size(); pos += bytes) {
    if (!caretSet && pos >= offset) c.caret = c.width, caretSet = true;
    if (!spanSet && pos >= spanEnd) c.spanEnd = c.width, spanSet = true;
    c.width += glyph(line, pos, c.width, bytes, nullptr);
  }
  if (!caretSet) c.caret = c.width;
  if (!spanSet) c.spanEnd = c.width;
  return c;
}

// Appends what of `line` lies in display columns [from, to), with `…` where it is cut.
void drawLine(std::string& out, std::string_view line, std::size_t from, std::size_t to) {
  if (from > 0 && !line.empty()) out += kCut;
  std::size_t col = 0;
  for (std::size_t pos = 0, bytes = 0; pos < line.size(); pos += bytes) {
    std::string text;
    const std::size_t w = glyph(line, pos, col, bytes, &text);
    if (col + w > to || (w > 0 && col >= to)) {
      out += kCut;
      return;
    }
    if (col >= from)
      out += text;
    else if (col + w > from)
      out.append(col + w - from, ' ');  // a wide character or tab cut at the left
    col += w;
  }
}

}  // namespace

std::string DrawPicture(std::string_view header, std::string_view source, std::size_t offset,
                        std::size_t length) {
  offset = std::min(offset, source.size());
  const std::size_t lineStart = offset == 0 ? 0 : source.rfind('\n', offset - 1) + 1;
  std::size_t lineEnd = source.find('\n', offset);
  if (lineEnd == source.npos) lineEnd = source.size();
  const std::string_view line = source.substr(lineStart, lineEnd - lineStart);
  const std::size_t at = offset - lineStart;
  const Columns c = measure(line, at, at + std::max<std::size_t>(length, 1));

  // Without cuts everything fits; otherwise a window with room for both cut marks, the
  // caret a third of the way in, as far right as the line (and a caret after it) reaches.
  std::size_t from = 0, to = std::max(kPictureColumns, c.width);
  const std::size_t needed = std::max(c.width, c.caret + 1);
  if (needed > kPictureColumns) {
    const std::size_t visible = kPictureColumns - 2;
    from = c.caret > visible / 3 ? c.caret - visible / 3 : 0;
    to = std::min(from + visible, needed);
    from = to - visible;
  }

  std::size_t start = lineStart;
  for (std::size_t n = 0; n < kLinesBefore && start > 0; ++n)
    start = start >= 2 ? source.rfind('\n', start - 2) + 1 : 0;
  std::string out(header);
  out.push_back('\n');
  while (start < lineStart) {
    const std::size_t end = source.find('\n', start);
    drawLine(out, source.substr(start, end - start), from, to);
    out.push_back('\n');
    start = end + 1;
  }
  drawLine(out, line, from, to);
  out.push_back('\n');
  out.append((from > 0 ? 1 : 0) + c.caret - from, '.');
  const std::size_t spanEnd = std::min(c.spanEnd, to);
  out.append(spanEnd > c.caret ? spanEnd - c.caret : 1, '^');
  return out;
}

}  // namespace tavlo::detail
