/*
 * Builds the immutable records behind Error and draws the picture of the place they point to. Each
 * new record owns a copy of its source text, and Pretty works from that copy alone. Offsets,
 * columns and marker widths are all counted in bytes.
 */
#include "tavlo/error.hpp"

#include <algorithm>

namespace tavlo {

namespace {
// Message and Source return references, so an Error without a record needs a string that outlives
// the call.
const std::string kEmpty;
}

const std::string& Error::Message() const noexcept { return rec_ ? rec_->message : kEmpty; }

const std::string& Error::Source() const noexcept {
  return rec_ && rec_->source ? *rec_->source : kEmpty;
}

std::string Error::Pretty() const {
  if (!rec_) return {};
  const std::string& src = Source();
  // An offset past the end is treated as the end, which keeps the loop and the subtraction below
  // in range.
  const std::size_t offset = std::min(rec_->offset, src.size());
  std::size_t lineNo = 1;
  std::size_t lineStart = 0;
  // Newlines before the offset, most recent last; the picture starts after the fourth-last.
  std::size_t newlines[4] = {0, 0, 0, 0};
  std::size_t seen = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (src[i] != '\n') continue;
    ++lineNo;
    lineStart = i + 1;
    newlines[seen % 4] = i;
    ++seen;
  }
  const std::size_t start = seen >= 4 ? newlines[seen % 4] + 1 : 0;
  std::size_t end = src.find('\n', offset);
  if (end == std::string::npos) end = src.size();
  const std::size_t carets = std::max<std::size_t>(1, std::min(rec_->length, end - offset));

  std::string out = rec_->message;
  out += " at line ";
  out += std::to_string(lineNo);
  out += " col ";
  out += std::to_string(offset - lineStart + 1);
  out.push_back('\n');
  out.append(src, start, end - start);
  out.push_back('\n');
  out.append(offset - lineStart, '.');
  out.append(carets, '^');
  return out;
}

Error MarkWrappedInBraces(const Error& err) {
  if (!err) return err;
  // The existing record is const and may be shared by other copies of the error, so the mark goes
  // on a new one.
  auto rec = std::make_shared<exprErr>();
  rec->source = std::make_shared<const std::string>(err.Source());
  rec->offset = err.Offset();
  rec->length = err.Length();
  rec->message = err.Message();
  rec->wrappedInBraces = true;
  return Error(std::move(rec));
}

Error NewErrorMessage(std::string_view source, std::size_t offset, std::size_t length,
                      std::string message) {
  auto rec = std::make_shared<exprErr>();
  rec->source = std::make_shared<const std::string>(source);
  rec->offset = offset;
  rec->length = length == 0 ? 1 : length;
  rec->message = std::move(message);
  return Error(std::move(rec));
}

}  // namespace tavlo
