// The text key of a Map entry. It is held like a String Value (16 bytes, up to 14 bytes
// inline, longer texts in one shared heap block), half the size of a std::string, and reads
// as a std::string_view so most callers treat it as text.
//
// Public header of the value library, reached through value/value.hpp: it needs Value
// complete, so include value/value.hpp rather than this file.
#pragma once

#include <compare>
#include <string>
#include <string_view>

namespace tavlo {

class MapKey {
 public:
  MapKey() = default;
  explicit MapKey(std::string_view text) : text_(text) {}

  std::string_view view() const noexcept { return text_.asString(); }
  operator std::string_view() const noexcept { return view(); }
  explicit operator std::string() const { return std::string(view()); }
  std::string str() const { return std::string(view()); }
  std::size_t size() const noexcept { return view().size(); }
  bool empty() const noexcept { return view().empty(); }

  friend bool operator==(const MapKey& a, const MapKey& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const MapKey& a, std::string_view b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const MapKey& a, const MapKey& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const MapKey& a, std::string_view b) noexcept {
    return a.view() <=> b;
  }

 private:
  Value text_{std::string_view()};
};

}  // namespace tavlo
