#include "tavlo/json/internal/json_syntax.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "value/format.hpp"
#include "value/internal/utf8.hpp"

namespace tavlo {

namespace {

bool isSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
int hexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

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
    if (c == '-' || isDigit(c)) return number();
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

  bool digits() {
    if (i_ >= t_.size() || !isDigit(t_[i_]))
      return fail(i_, "Expected a digit but found " + found(i_));
    while (i_ < t_.size() && isDigit(t_[i_])) ++i_;
    return true;
  }

  bool number() {
    const std::size_t start = i_;
    if (at('-')) ++i_;
    if (at('0')) {
      ++i_;
    } else if (!digits()) {
      return false;
    }
    if (at('.')) {
      ++i_;
      if (!digits()) return false;
    }
    if (at('e') || at('E')) {
      ++i_;
      if (at('+') || at('-')) ++i_;
      if (!digits()) return false;
    }
    // Beyond the double range (an overflow; an underflow rounds to zero).
    const std::string text(t_.substr(start, i_ - start));
    if (std::isinf(std::strtod(text.c_str(), nullptr)))
      return fail(start, "Number out of range: " + text);
    return true;
  }

  std::int32_t hex4(std::size_t pos) const {
    if (pos + 4 > t_.size()) return -1;
    std::int32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int d = hexDigit(t_[pos + k]);
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    return v;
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
    const std::size_t start = i_++;
    if (i_ >= t_.size()) return fail(start, "Expected closing quote but found EOF");
    const char e = t_[i_];
    if (std::string_view("\"\\/bfnrt").find(e) != std::string_view::npos) {
      ++i_;
      return true;
    }
    if (e != 'u') return fail(start, "Invalid escape \\" + std::string(1, e));
    const std::int32_t v = hex4(i_ + 1);
    if (v < 0) return fail(start, "Invalid escape: \\u needs four hexadecimal digits");
    i_ += 5;
    if (v >= 0xDC00 && v <= 0xDFFF) return fail(start, "Unpaired surrogate escape");
    if (v >= 0xD800 && v <= 0xDBFF) {
      const bool paired = i_ + 1 < t_.size() && t_[i_] == '\\' && t_[i_ + 1] == 'u';
      const std::int32_t low = paired ? hex4(i_ + 2) : -1;
      if (low < 0xDC00 || low > 0xDFFF) return fail(start, "Unpaired surrogate escape");
      i_ += 6;
    }
    return true;
  }

  bool at(char c) const noexcept { return i_ < t_.size() && t_[i_] == c; }
  void skipSpace() noexcept {
    while (i_ < t_.size() && isSpace(t_[i_])) ++i_;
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

bool IsJSONNumber(std::string_view t) noexcept {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < t.size() && isDigit(t[i])) ++i;
    return i > start;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

std::optional<JSONSyntaxError> FindJSONSyntaxError(std::string_view text, std::size_t maxDepth) {
  return Checker(text, maxDepth).run();
}

}  // namespace tavlo
