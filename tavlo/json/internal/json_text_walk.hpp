// The JSON grammar read a byte at a time, for the two readers that the structural walk's
// index cannot serve: the error positioning (json_syntax.cpp), which needs the first fault
// in a text and where it lies, and the streamed conversion's first pass
// (stream_first_pass.cpp), which checks a text and records its plan in one pass, without
// indexing it first. The walk reads every token with the lexer and tells a consumer what it
// meets; the consumer adds its own rules (numbers, names) and records what it needs.
//
// A consumer provides:
//   static constexpr bool kCheckUTF8;  // strings' UTF-8 is checked here, or by the caller
//   Opened open(char bracket, const char* at, std::size_t depth);
//   void close(const Opened&, char bracket, const char* begin, const char* end,
//              std::size_t depth, std::size_t count);  // [begin, end): the whole container
//   void next(const char* at);         // an item or member after a ',' starts at `at`
//   bool name(const Opened&, std::string_view contents, bool escaped);
//   bool number(const char* begin, const NumberShape& shape);
// where `name` and `number` return false to refuse the token (the walk then stops with
// Refused at it), `depth` is that of the container, and a name is given the Opened of its
// object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "tavlo/json/internal/json_lexer.hpp"
#include "value/utf8.hpp"

namespace tavlo::detail {

// Where and why a text walk stopped.
struct JSONTextFault {
  enum class Kind : std::uint8_t {
    None,
    ExpectedValue,         // no value starts at `offset` (the text's end included)
    ExpectedDigit,         // a number lacks a digit at `offset`
    ExpectedName,          // no quoted member name at `offset`
    ExpectedColon,         // no ':' after a member name
    ExpectedCommaOrClose,  // neither ',' nor `close`, the container's closing bracket
    ExpectedEnd,           // more than white space after the document
    UnclosedString,        // the string whose quote is at `offset` runs to the end
    ControlCharacter,      // a byte below 0x20 inside a string
    InvalidUTF8,           // a byte inside a string that starts no UTF-8 character
    BadEscape,             // the escape whose backslash is at `offset`, faulty as `escape` says
    TooDeep,               // the container at `offset` is nested deeper than the limit
    Refused,               // the consumer refused the token at `offset`
  };
  Kind kind = Kind::None;
  std::size_t offset = 0;
  char close = 0;
  JSONEscape::Fault escape = JSONEscape::Fault::None;
};

template <class Consumer>
class JSONTextWalk {
 public:
  // Containers nest at most `maxDepth` deep: one at depth `maxDepth` (the root's is 0) is
  // TooDeep.
  JSONTextWalk(std::string_view text, Consumer& consumer, std::size_t maxDepth) noexcept
      : text_(text),
        p_(text.data()),
        end_(text.data() + text.size()),
        consumer_(consumer),
        maxDepth_(maxDepth) {}

  // Walks the one value that the text holds, with white space around it; false at the first
  // fault, which fault() then tells.
  bool document() {
    space();
    if (!value(0)) return false;
    space();
    if (p_ != end_) return fail(JSONTextFault::Kind::ExpectedEnd, p_);
    return true;
  }

  const JSONTextFault& fault() const noexcept { return fault_; }

 private:
  using Kind = JSONTextFault::Kind;

  char at() const noexcept { return p_ < end_ ? *p_ : '\0'; }
  void space() noexcept {
    while (p_ < end_ && isJSONSpace(*p_)) ++p_;
  }

  bool value(std::size_t depth) {
    switch (at()) {
      case '{':
        return container<true>(depth);
      case '[':
        return container<false>(depth);
      default:
        return scalar();
    }
  }

  [[gnu::always_inline]] bool scalar() {
    switch (at()) {
      case '"': {
        bool escaped;
        return string(escaped);
      }
      case 't':
        return word("true");
      case 'f':
        return word("false");
      case 'n':
        return word("null");
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        return number();
      default:
        return fail(Kind::ExpectedValue, p_);
    }
  }

  // An object or an array: its members or items, one loop for both.
  // Containers call each other; the scalars inside one are read in its loop.
  template <bool Object>
  [[gnu::noinline]] bool container(std::size_t depth) {
    constexpr char kOpen = Object ? '{' : '[';
    constexpr char kClose = Object ? '}' : ']';
    const char* const start = p_;
    if (depth >= maxDepth_) return fail(Kind::TooDeep, p_);
    const auto opened = consumer_.open(kOpen, start, depth);
    ++p_;
    space();
    std::size_t count = 0;
    if (at() != kClose) {
      for (;;) {
        if constexpr (Object) {
          if (!memberName(opened)) return false;
        }
        const char c = at();
        if (!(c == '{'   ? container<true>(depth + 1)
              : c == '[' ? container<false>(depth + 1)
                         : scalar()))
          return false;
        ++count;
        space();
        if (at() == ',') {
          ++p_;
          space();
          consumer_.next(p_);
          continue;
        }
        if (at() != kClose) {
          fail(Kind::ExpectedCommaOrClose, p_);
          fault_.close = kClose;
          return false;
        }
        break;
      }
    }
    ++p_;
    consumer_.close(opened, kOpen, start, p_, depth, count);
    return true;
  }

  // A member's name, the ':' after it and the white space up to its value.
  template <class Opened>
  bool memberName(const Opened& object) {
    if (at() != '"') return fail(Kind::ExpectedName, p_);
    const char* const quote = p_;
    bool escaped;
    if (!string(escaped)) return false;
    const std::string_view contents(quote + 1, std::size_t(p_ - quote - 2));
    if (!consumer_.name(object, contents, escaped)) return fail(Kind::Refused, quote);
    space();
    if (at() != ':') return fail(Kind::ExpectedColon, p_);
    ++p_;
    space();
    return true;
  }

  bool word(std::string_view w) noexcept {
    if (std::size_t(end_ - p_) >= w.size() && std::memcmp(p_, w.data(), w.size()) == 0) {
      p_ += w.size();
      return true;
    }
    std::size_t k = 0;
    while (p_ + k < end_ && p_[k] == w[k]) ++k;
    return fail(Kind::ExpectedValue, p_ + k);
  }

  bool number() {
    const NumberShape shape = scanNumber(p_, end_);
    if (shape.end == nullptr) return fail(Kind::ExpectedDigit, shape.stop);
    const char* const begin = p_;
    p_ = shape.end;
    if (!consumer_.number(begin, shape)) return fail(Kind::Refused, begin);
    return true;
  }

  // The string whose opening quote is at p_; moves past its closing quote.
  bool string(bool& escaped) {
    const char* p = p_ + 1;
    escaped = false;
    for (;;) {
      const char* const stop = stringStop(p, end_);
      if constexpr (Consumer::kCheckUTF8) {
        if (!utf8(p, stop)) return false;
      }
      p = stop;
      if (p == end_) return fail(Kind::UnclosedString, p_);
      if (*p == '"') break;
      if (static_cast<unsigned char>(*p) < 0x20) return fail(Kind::ControlCharacter, p);
      escaped = true;
      const JSONEscape e = readJSONEscape(p + 1, end_);
      if (e.fault != JSONEscape::Fault::None) {
        fail(Kind::BadEscape, p);
        fault_.escape = e.fault;
        return false;
      }
      p = e.end;
    }
    p_ = p + 1;
    return true;
  }

  // Whether [p, stop), plain string text, is UTF-8. A character never runs past `stop`: its
  // continuation bytes are none of the bytes a run stops at.
  bool utf8(const char* p, const char* stop) {
    while (p < stop) {
      if (static_cast<unsigned char>(*p) < 0x80) {
        ++p;
        continue;
      }
      std::size_t width = 0;
      const std::int32_t r = DecodeRune(text_, std::size_t(p - text_.data()), width);
      if (r == kReplacementChar && width == 1) return fail(Kind::InvalidUTF8, p);
      p += width;
    }
    return true;
  }

  bool fail(Kind kind, const char* at) noexcept {
    fault_.kind = kind;
    fault_.offset = std::size_t(at - text_.data());
    return false;
  }

  std::string_view text_;
  const char* p_;
  const char* const end_;
  Consumer& consumer_;
  const std::size_t maxDepth_;
  JSONTextFault fault_;
};

}  // namespace tavlo::detail
