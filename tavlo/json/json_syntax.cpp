/*
 * Checks a JSON text and words its fault together with the offset where it lies.
 * FindJSONSyntaxError lets JSONTextWalk go through the text with ErrorPositions as its consumer.
 * The walk brings the grammar and records the fault, while the consumer accepts everything except
 * a number out of range. Only after a failed walk is the fault turned into a message, which quotes
 * the text again, so the text must stay alive until then.
 */
#include "tavlo/json/internal/json_syntax.hpp"

#include <string>

#include "tavlo/json/internal/json_lexer.hpp"
#include "tavlo/json/internal/json_text_walk.hpp"
#include "value/format.hpp"

namespace tavlo {

namespace {

using detail::JSONTextFault;

// The text walk's consumer that positions errors: the walk's grammar, and no number beyond
// the double range.
class ErrorPositions {
 public:
  static constexpr bool kCheckUTF8 = true;
  struct Opened {};

  explicit ErrorPositions(std::string_view text) : t_(text) {}

  Opened open(char, const char*, std::size_t) noexcept { return {}; }
  void close(Opened, char, const char*, const char*, std::size_t, std::size_t) noexcept {}
  void next(const char*) noexcept {}
  // Accepts every name, so a repeated member name is no error here.
  bool name(Opened, std::string_view, bool) noexcept { return true; }
  // An overflow is refused; an underflow rounds to zero.
  bool number(const char* begin, const detail::NumberShape& shape) {
    const std::string_view text(begin, std::size_t(shape.end - begin));
    if (detail::readJSONNumber(text, shape).kind != detail::JSONNumber::Kind::OutOfRange)
      return true;
    // The walk learns only that the number was refused, so the wording is kept here for message()
    // to return.
    refused_ = "Number out of range: " + std::string(text);
    return false;
  }

  // The message for the walk's fault.
  std::string message(const JSONTextFault& f) const {
    using Kind = JSONTextFault::Kind;
    const std::size_t at = f.offset;
    switch (f.kind) {
      case Kind::ExpectedValue:
        return "Expected a JSON value but found " + found(at);
      case Kind::ExpectedDigit:
        return "Expected a digit but found " + found(at);
      case Kind::ExpectedName:
        return "Expected a member name in quotes but found " + found(at);
      case Kind::ExpectedColon:
        return "Expected ':' but found " + found(at);
      case Kind::ExpectedCommaOrClose:
        return std::string("Expected ',' or '") + f.close + "' but found " + found(at);
      case Kind::ExpectedEnd:
        return "Expected EOF after the JSON document but found " + found(at);
      case Kind::UnclosedString:
        return "Expected closing quote but found EOF";
      case Kind::ControlCharacter:
        return "Control character in a string: " + found(at);
      case Kind::InvalidUTF8:
        return "Invalid UTF-8 in a string";
      case Kind::BadEscape:
        switch (f.escape) {
          case detail::JSONEscape::Fault::Truncated:
            return "Expected closing quote but found EOF";
          case detail::JSONEscape::Fault::UnknownLetter:
            // The offset is that of the backslash, so the letter is one further on. A text that
            // ends at the backslash has to come as Truncated, or this index would run past the
            // end.
            return "Invalid escape \\" + std::string(1, t_[at + 1]);
          case detail::JSONEscape::Fault::ShortHex:
            return "Invalid escape: \\u needs four hexadecimal digits";
          case detail::JSONEscape::Fault::UnpairedSurrogate:
          case detail::JSONEscape::Fault::None:
            return "Unpaired surrogate escape";
        }
        break;
      case Kind::TooDeep:
      case Kind::Refused:
      case Kind::None:
        break;
    }
    // Meant for Refused, whose text number() stored. TooDeep is worded by the caller, which knows
    // the limit.
    return refused_;
  }

  std::string refused_;

 private:
  // How a byte is shown in a message.
  std::string found(std::size_t pos) const {
    if (pos >= t_.size()) return "EOF";
    // Where char is signed, a byte from 0x80 up would be negative and the shift below would index
    // before kHex.
    const unsigned char c = static_cast<unsigned char>(t_[pos]);
    if (c >= 0x20 && c < 0x7F) return std::string("'") + char(c) + "'";
    if (c == '\n') return "a line feed";
    static constexpr char kHex[] = "0123456789ABCDEF";
    // One digit for each half of the byte: 0xC3 gives 12 and 3, hence "byte 0xC3".
    return std::string("byte 0x") + kHex[c >> 4] + kHex[c & 15];
  }

  std::string_view t_;
};

}  // namespace

std::optional<JSONSyntaxError> FindJSONSyntaxError(std::string_view text, std::size_t maxDepth) {
  ErrorPositions positions(text);
  detail::JSONTextWalk<ErrorPositions> walk(text, positions, maxDepth);
  if (walk.document()) return std::nullopt;
  const JSONTextFault& f = walk.fault();
  // Handled before message(), which has no depth to show and would return an empty text.
  if (f.kind == JSONTextFault::Kind::TooDeep)
    return JSONSyntaxError{f.offset,
                           Format("nesting deeper than %d levels", std::int64_t(maxDepth))};
  return JSONSyntaxError{f.offset, positions.message(f)};
}

}  // namespace tavlo
