// The parser's first stage, reached through members the parser keeps for its own use (its
// DOM parser implementation, `stage1` and the structural index). They may change between
// releases: the build asks for the versions this file was written against (CMakeLists.txt,
// find_package(simdjson ...)) and the check below stops a build against any other.
#include "tavlo/json/internal/structural_index.hpp"

#include <simdjson.h>

#include <algorithm>

static_assert(simdjson::SIMDJSON_VERSION_MAJOR == 3 && simdjson::SIMDJSON_VERSION_MINOR == 0,
              "structural_index.cpp uses simdjson internals as of 3.0: check dom_parser_"
              "implementation::stage1, structural_indexes and n_structural_indexes against "
              "the new release, then widen this check and the range in CMakeLists.txt");
static_assert(tavlo::detail::kStructuralIndexPadding >= simdjson::SIMDJSON_PADDING);

namespace tavlo::detail {

struct StructuralIndex::Parser {
  std::unique_ptr<simdjson::internal::dom_parser_implementation> impl;
};

StructuralIndex::StructuralIndex() = default;
StructuralIndex::~StructuralIndex() = default;

bool StructuralIndex::reserve(std::size_t bytes) noexcept {
  bytes = std::max<std::size_t>(bytes, 1);
  if (!parser_) {
    try {
      parser_ = std::make_unique<Parser>();
    } catch (...) {
      return false;
    }
    // The depth is the second stage's, which does not run here.
    if (simdjson::get_active_implementation()->create_dom_parser_implementation(bytes, 1,
                                                                                parser_->impl)) {
      parser_.reset();
      return false;
    }
    return true;
  }
  return bytes <= parser_->impl->capacity() || !parser_->impl->set_capacity(bytes);
}

std::size_t StructuralIndex::capacity() const noexcept {
  return parser_ ? parser_->impl->capacity() : 0;
}

StructuralIndex::Outcome StructuralIndex::index(const char* text, std::size_t size) noexcept {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
  switch (parser_->impl->stage1(bytes, size, simdjson::stage1_mode::regular)) {
    case simdjson::SUCCESS:
      return Outcome::Indexed;
    case simdjson::EMPTY:
      return Outcome::Empty;
    case simdjson::UNCLOSED_STRING:
      return Outcome::UnclosedString;
    default:
      return Outcome::Invalid;
  }
}

const std::uint32_t* StructuralIndex::positions() const noexcept {
  return parser_->impl->structural_indexes.get();
}

std::uint32_t StructuralIndex::count() const noexcept {
  return parser_->impl->n_structural_indexes;
}

}  // namespace tavlo::detail
