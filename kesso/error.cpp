#include "kesso/error.hpp"

#include <algorithm>
#include <ostream>

#include "kesso/internal/utf8.hpp"

namespace kesso {

const std::string& Error::Message() const noexcept {
  static const std::string kNone;
  return rec_ ? rec_->message : kNone;
}

std::string Error::Pretty(std::string_view source) const {
  if (!rec_) return {};
  const std::size_t offset = rec_->offset;

  // One pass over the source in code points: where the error line starts, where the shown
  // window starts (three lines above), and where the error line ends.
  std::size_t lineNo = 1;
  std::size_t lineStartCp = 0;
  std::size_t newlinesAfter[4] = {0, 0, 0, 0};  // byte positions after the last 4 newlines
  std::size_t newlineCount = 0;
  std::size_t endByte = source.size();
  std::size_t endCp = 0;
  std::size_t cp = 0;
  bool reachedOffset = false;
  for (std::size_t i = 0; i < source.size(); ++cp) {
    if (cp == offset) reachedOffset = true;
    const std::size_t width = utf8::widthAt(source, i);
    if (source[i] == '\n') {
      if (reachedOffset) {
        endByte = i;
        endCp = cp;
        break;
      }
      ++lineNo;
      lineStartCp = cp + 1;
      newlinesAfter[newlineCount % 4] = i + 1;
      ++newlineCount;
    }
    i += width;
  }
  if (endByte == source.size()) endCp = cp;
  // An offset past the end (an error about other text) is shown at the end.
  const std::size_t at = std::min(offset, endCp);
  const std::size_t startByte = newlineCount >= 4 ? newlinesAfter[newlineCount % 4] : 0;

  const std::size_t column = at - lineStartCp;
  const std::size_t carets =
      std::max<std::size_t>(1, std::min<std::size_t>(rec_->length, endCp - at));
  std::string out = rec_->message;
  out += " at line ";
  out += std::to_string(lineNo);
  out += " col ";
  out += std::to_string(column + 1);
  out.push_back('\n');
  out.append(source.substr(startByte, endByte - startByte));
  out.push_back('\n');
  out.append(column, '.');
  out.append(carets, '^');
  return out;
}

void PrintTo(const Error& err, std::ostream* os) {
  if (!err) {
    *os << "no error";
    return;
  }
  *os << '"' << err.Message() << "\" at " << err.Offset() << "+" << unsigned(err.Length());
}

}  // namespace kesso
