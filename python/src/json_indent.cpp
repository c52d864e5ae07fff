/*
 * Lays out compact JSON in one pass without parsing it, tracking only the nesting level, which
 * sets how many units follow each line break.
 */
#include "python/src/json_indent.hpp"

namespace tavlo::python {

std::string IndentJSON(std::string_view compact, std::string_view unit) {
  std::string out;
  out.reserve(compact.size() + compact.size() / 2);
  std::size_t level = 0;
  const auto newline = [&] {
    out.push_back('\n');
    for (std::size_t i = 0; i < level; ++i) out.append(unit);
  };
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    switch (c) {
      case '"': {
        // A string, copied as it is: its escapes hold no quote that ends it.
        const std::size_t start = i++;
        while (i < compact.size() && compact[i] != '"') i += compact[i] == '\\' ? 2 : 1;
        // `i` rests on the closing quote, so the length takes in both quotes: `"a"` at 0 ends at 2
        // and copies three bytes.
        out.append(compact.substr(start, i - start + 1));
        break;
      }
      case '{':
      case '[':
        out.push_back(c);
        if (i + 1 < compact.size() && (compact[i + 1] == '}' || compact[i + 1] == ']')) {
          out.push_back(compact[++i]);
          break;
        }
        ++level;
        newline();
        break;
      case '}':
      case ']':
        // Lowered before the line break, so the bracket lines up with the line that opened it;
        // brackets must balance, as `level` is unsigned.
        --level;
        newline();
        out.push_back(c);
        break;
      case ',':
        out.push_back(',');
        newline();
        break;
      case ':':
        out.append(": ");
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace tavlo::python
