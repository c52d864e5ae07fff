// The CBOR writer, the one place of CBOR's layout: a head with the count before each
// container's items, text names, and the `-S` order of encoded keys. The heads and scalars'
// bytes are cbor_scalar.hpp's. The events are json_event_writer.hpp's; beginList and
// beginMap need the container's count.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "tavlo/formats/internal/cbor_scalar.hpp"
#include "tavlo/formats/internal/json_tokens.hpp"
#include "tavlo/formats/internal/valid_text.hpp"
#include "value/value.hpp"

namespace tavlo::detail {

template <class Out>
class CBOREventWriter {
 public:
  static constexpr bool kCounts = true;

  // The writer holds its Out, made from `outArgs`.
  template <class... OutArgs>
  explicit CBOREventWriter(OutArgs&&... outArgs) : out_(std::forward<OutArgs>(outArgs)...) {}
  Out& out() noexcept { return out_; }

  // Sorted (-S) members go in byte-wise order of their encoded keys, the deterministic
  // order. For text names (valid UTF-8, as SortName makes them) that is shorter names first,
  // then byte-wise: a text head grows with the length.
  static bool NameBefore(std::string_view a, std::string_view b) noexcept {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  }
  static std::string_view SortName(std::string_view name, std::string& storage) {
    return ValidText(name, storage);
  }
  static void AnyKeyText(const Value& key, bool sorted, std::string& text) {
    if (!sorted) return;
    std::string repaired;
    AppendCBORScalar(text, key, repaired);
  }

  void startDocument() {}
  void beginList(std::size_t, std::size_t size) {
    out_.encode([&](std::string& s) { AppendCBORArrayHead(s, size); });
  }
  void beginMap(std::size_t, std::size_t size) {
    out_.encode([&](std::string& s) { AppendCBORMapHead(s, size); });
  }
  void item(std::size_t, bool) {}
  // A name of any bytes (those not valid UTF-8 are written as U+FFFD).
  void name(std::size_t depth, bool first, std::string_view text) {
    validName(depth, first, ValidText(text, repaired_));
  }
  void validName(std::size_t, bool, std::string_view text) {
    out_.encode([&](std::string& s) { AppendCBORText(s, text); });
  }
  // Keys of any kind are scalars.
  void anyName(std::size_t, bool, const Value& key, std::string_view) { scalar(key); }
  void jsonName(std::size_t depth, bool first, const JSONStringToken& t) {
    validName(depth, first, t.text(decoded_));
  }
  void end(std::size_t, bool, bool) {}
  void beyondLimit(std::size_t, const Value&) {
    out_.encode([](std::string& s) { AppendCBORNull(s); });
  }
  void flush() { out_.flush(); }

  void scalar(const Value& v) {
    out_.encode([&](std::string& s) { AppendCBORScalar(s, v, repaired_); });
  }
  void jsonString(const JSONStringToken& t) {
    const std::string_view text = t.text(decoded_);
    out_.encode([&](std::string& s) { AppendCBORText(s, text); });
  }
  void jsonNumber(const JSONNumberToken& t) {
    const JSONNumber n = t.read();
    out_.encode([&](std::string& s) {
      switch (n.kind) {
        case JSONNumber::Kind::Int:
          AppendCBORInt(s, n.i);
          return;
        case JSONNumber::Kind::Uint:
          AppendCBORUint(s, n.u);
          return;
        default:  // a Float: the first pass takes no other number
          AppendCBORFloat(s, n.f);
          return;
      }
    });
  }
  // `true`, `false` or `null` at `p`.
  void jsonWord(const char* p, std::size_t) {
    out_.encode([&](std::string& s) {
      if (*p == 'n')
        AppendCBORNull(s);
      else
        AppendCBORBool(s, *p == 't');
    });
  }

 private:
  Out out_;
  std::string decoded_;
  std::string repaired_;
};

}  // namespace tavlo::detail
