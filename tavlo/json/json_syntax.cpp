#include "tavlo/json/internal/json_syntax.hpp"

#include <string>
#include <vector>

#include "tavlo/json/internal/json_lexer.hpp"
#include "value/format.hpp"
#include "value/utf8.hpp"

namespace tavlo {

namespace {

using detail::isJSONDigit;
using detail::isJSONSpace;

class Checker {
 public:
  Checker(std::string_view text, std::size_t maxDepth) : t_(text), maxDepth_(maxDepth) {}

  std::optional<JSONSyntaxError> run() {
    skipSpace();
    if (!document()) return std::move(error_);
    return std::nullopt;
  }

 private:
  // One document, walked without recursion: `stack_` holds the open containers.
  bool document() {
    for (;;) {
      // A value is expected at i_.
      if (at('{') || at('[')) {
        const char open = t_[i_];
        if (stack_.size() >= maxDepth_)
          return fail(i_, Format("nesting deeper than %d levels", std::int64_t(maxDepth_)));
        stack_.push_back(open);
        ++i_;
        skipSpace();
        if (!at(open == '[' ? ']' : '}')) {
          if (open == '{' && !memberName()) return false;
          continue;
        }
        // An empty container is closed below.
      } else if (!scalar()) {
        return false;
      }
      // After a value: close containers until the next item or member starts.
      for (;;) {
        skipSpace();
        if (stack_.empty()) {
          if (i_ != t_.size())
            return fail(i_, "Expected EOF after the JSON document but found " + found(i_));
          return true;
        }
        const char open = stack_.back();
        const char close = open == '[' ? ']' : '}';
        if (at(close)) {
          ++i_;
          stack_.pop_back();
          continue;
        }
        if (!at(','))
          return fail(i_, std::string("Expected ',' or '") + close + "' but found " + found(i_));
        ++i_;
        skipSpace();
        if (open == '{' && !memberName()) return false;
        break;
      }
    }
  }

  bool scalar() {
    if (i_ >= t_.size()) return fail(i_, "Expected a JSON value but found EOF");
    const char c = t_[i_];
    if (c == '"') return string();
    if (c == '-' || isJSONDigit(c)) return number();
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    if (c == 'n') return literal("null");
    return fail(i_, "Expected a JSON value but found " + found(i_));
  }

  // A member name and its colon; the value follows.
  bool memberName() {
    if (!at('"')) return fail(i_, "Expected a member name in quotes but found " + found(i_));
    if (!string()) return false;
    skipSpace();
    if (!at(':')) return fail(i_, "Expected ':' but found " + found(i_));
    ++i_;
    skipSpace();
    return true;
  }

  bool literal(std::string_view word) {
    for (std::size_t k = 0; k < word.size(); ++k) {
      if (i_ + k >= t_.size() || t_[i_ + k] != word[k])
        return fail(i_ + k, "Expected a JSON value but found " + found(i_ + k));
    }
    i_ += word.size();
    return true;
  }

  bool number() {
    const char* const begin = t_.data() + i_;
    const char* const end = t_.data() + t_.size();
    const detail::NumberShape shape = detail::scanNumber(begin, end);
    if (!shape.end) {
      const std::size_t at = std::size_t(shape.stop - t_.data());
      return fail(at, "Expected a digit but found " + found(at));
    }
    const std::size_t start = i_;
    const std::string_view text(begin, std::size_t(shape.end - begin));
    i_ += text.size();
    // Beyond the double range (an overflow; an underflow rounds to zero).
    if (detail::readJSONNumber(text, shape).kind == detail::JSONNumber::Kind::OutOfRange)
      return fail(start, "Number out of range: " + std::string(text));
    return true;
  }

  bool string() {
    const std::size_t start = i_++;
    for (;;) {
      if (i_ >= t_.size()) return fail(start, "Expected closing quote but found EOF");
      const unsigned char c = static_cast<unsigned char>(t_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return fail(i_, "Control character in a string: " + found(i_));
      if (c == '\\') {
        if (!escape()) return false;
        continue;
      }
      if (c < 0x80) {
        ++i_;
        continue;
      }
      std::size_t width = 0;
      const std::int32_t r = DecodeRune(t_, i_, width);
      if (r == kReplacementChar && width == 1) return fail(i_, "Invalid UTF-8 in a string");
      i_ += width;
    }
  }

  bool escape() {
    const std::size_t start = i_;
    const detail::JSONEscape e = detail::readJSONEscape(t_.data() + i_ + 1, t_.data() + t_.size());
    switch (e.fault) {
      case detail::JSONEscape::Fault::None:
        i_ = std::size_t(e.end - t_.data());
        return true;
      case detail::JSONEscape::Fault::Truncated:
        return fail(start, "Expected closing quote but found EOF");
      case detail::JSONEscape::Fault::UnknownLetter:
        return fail(start, "Invalid escape \\" + std::string(1, t_[i_ + 1]));
      case detail::JSONEscape::Fault::ShortHex:
        return fail(start, "Invalid escape: \\u needs four hexadecimal digits");
      case detail::JSONEscape::Fault::UnpairedSurrogate:
        return fail(start, "Unpaired surrogate escape");
    }
    return false;
  }

  bool at(char c) const noexcept { return i_ < t_.size() && t_[i_] == c; }
  void skipSpace() noexcept {
    while (i_ < t_.size() && isJSONSpace(t_[i_])) ++i_;
  }

  // How a byte is shown in a message.
  std::string found(std::size_t pos) const {
    if (pos >= t_.size()) return "EOF";
    const unsigned char c = static_cast<unsigned char>(t_[pos]);
    if (c >= 0x20 && c < 0x7F) return std::string("'") + char(c) + "'";
    if (c == '\n') return "a line feed";
    static constexpr char kHex[] = "0123456789ABCDEF";
    return std::string("byte 0x") + kHex[c >> 4] + kHex[c & 15];
  }

  bool fail(std::size_t offset, std::string message) {
    error_ = JSONSyntaxError{offset, std::move(message)};
    return false;
  }

  std::string_view t_;
  std::size_t maxDepth_;
  std::size_t i_ = 0;
  std::vector<char> stack_;
  std::optional<JSONSyntaxError> error_;
};

}  // namespace

std::optional<JSONSyntaxError> FindJSONSyntaxError(std::string_view text, std::size_t maxDepth) {
  return Checker(text, maxDepth).run();
}

}  // namespace tavlo
