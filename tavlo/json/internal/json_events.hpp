// JSON text as a series of events, each with the byte span it covers in the text: the
// start and end of an object or array (the end with its count of members or items), a
// member's name (decoded), and a scalar. The events come from the structural walk, so a text
// whose walk ends has passed every check the tree builder makes; a consumer that needs to
// know where values lie (splicing edits into the text, positioning) reads them here rather
// than walking the text again.
//
//   detail::WalkJSONEvents(text, options, [&](const detail::JSONEvent& e) {
//     if (e.kind == detail::JSONEvent::Kind::Scalar) spans.push_back(e.span);
//     return true;  // false stops the walk
//   });
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tavlo/document.hpp"
#include "tavlo/json/internal/json_lexer.hpp"
#include "tavlo/json/internal/plain_json.hpp"
#include "tavlo/json/internal/structural_walk.hpp"
#include "tavlo/padded_text.hpp"

namespace tavlo::detail {

// Bytes [begin, end) of the text.
struct JSONSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct JSONEvent {
  enum class Kind : std::uint8_t { BeginObject, EndObject, BeginArray, EndArray, Name, Scalar };
  Kind kind = Kind::Scalar;
  // Begin: the opening bracket; End: the whole container, brackets included; Name: the name
  // with its quotes; Scalar: the token.
  JSONSpan span;
  std::size_t depth = 0;  // of the container, or of the value the name or scalar is
  std::size_t count = 0;  // End: the members or items
  std::string_view name;  // Name: the decoded name, valid until the walk ends
  char first = 0;         // Scalar: its first byte ('"', 't', 'f', 'n' or a number's)
};

// What the walk takes: the structural walk's rules (those of the tree builder, repeated
// names included), or only the brackets for a text another reader has checked already.
enum class JSONEventChecks : std::uint8_t { Full, BracketsOnly };

// Bytes of text the structural walk indexes at a time for an event walk.
inline constexpr std::size_t kEventChunkBytes = std::size_t{1} << 20;

namespace events_detail {

template <class Visit>
class EventWalk {
 public:
  EventWalk(std::string_view text, StructuralWalk& walk, Visit& visit, bool names)
      : text_(text), walk_(walk), visit_(visit), checkNames_(names) {}

  bool value(std::size_t depth) {
    const std::size_t begin = here();
    const char c = walk_.peek();
    if (c == '{') return object(depth, begin);
    if (c == '[') return array(depth, begin);
    if (!walk_.skip(depth) || walk_.failed()) return false;
    JSONEvent e;
    e.kind = JSONEvent::Kind::Scalar;
    e.span = {begin, endBefore(here())};
    e.depth = depth;
    e.first = c;
    return visit_(static_cast<const JSONEvent&>(e));
  }

 private:
  bool object(std::size_t depth, std::size_t begin) {
    if (!walk_.openObject(depth) || !emit(JSONEvent::Kind::BeginObject, depth, {begin, begin + 1}))
      return false;
    // A repeated name merges in the tree; such texts are left to it.
    std::optional<PlainJSONReader::KeySet> names;
    if (checkNames_) names.emplace(keySets_, depth);
    std::size_t count = 0;
    for (bool first = true;; first = false) {
      const std::size_t at = here();  // the name, or the ',' before it, or the '}'
      std::string_view name;
      const StructuralWalk::Step step = walk_.nextMember(first, name);
      if (step == StructuralWalk::Step::Fail) return false;
      if (step == StructuralWalk::Step::End)
        return emit(JSONEvent::Kind::EndObject, depth, {begin, at + 1}, count);
      if (walk_.failed() || (names && !names->insert(name))) return false;
      ++count;
      JSONEvent e;
      e.kind = JSONEvent::Kind::Name;
      // The cursor is on the value now, past the ':' that follows the name.
      const std::size_t colon = endBefore(here()) - 1;
      e.span = {first ? at : startFrom(at + 1), endBefore(colon)};
      e.depth = depth + 1;
      e.name = name;
      if (!visit_(static_cast<const JSONEvent&>(e)) || !value(depth + 1)) return false;
    }
  }

  bool array(std::size_t depth, std::size_t begin) {
    if (!walk_.openArray(depth) || !emit(JSONEvent::Kind::BeginArray, depth, {begin, begin + 1}))
      return false;
    std::size_t count = 0;
    for (bool first = true;; first = false) {
      const std::size_t at = here();  // the ',' before an item, or the ']'
      const StructuralWalk::Step step = walk_.nextItem(first);
      if (step == StructuralWalk::Step::Fail) return false;
      if (step == StructuralWalk::Step::End)
        return emit(JSONEvent::Kind::EndArray, depth, {begin, at + 1}, count);
      ++count;
      if (!value(depth + 1)) return false;
    }
  }

  bool emit(JSONEvent::Kind kind, std::size_t depth, JSONSpan span, std::size_t count = 0) {
    JSONEvent e;
    e.kind = kind;
    e.span = span;
    e.depth = depth;
    e.count = count;
    return visit_(static_cast<const JSONEvent&>(e));
  }

  // The offset of the token at the cursor (the end of the text past the last one).
  std::size_t here() const {
    return walk_.atEnd() ? text_.size() : static_cast<std::size_t>(walk_.cursor() - text_.data());
  }
  std::size_t endBefore(std::size_t pos) const {
    while (pos > 0 && isJSONSpace(text_[pos - 1])) --pos;
    return pos;
  }
  std::size_t startFrom(std::size_t pos) const {
    while (pos < text_.size() && isJSONSpace(text_[pos])) ++pos;
    return pos;
  }

  std::string_view text_;
  StructuralWalk& walk_;
  Visit& visit_;
  bool checkNames_;
  std::deque<std::vector<std::string_view>> keySets_;  // one set of names per depth
};

}  // namespace events_detail

// Walks the one JSON document that `text` holds, calling `visit(const JSONEvent&)` for each
// event in the order of the text; `visit` returns false to stop. True when the whole text
// was walked: one value with white space around it, taken by `checks`. Texts the structural
// walk leaves to the tree (a scalar root, nesting at its limit, integers beyond 64 bits,
// repeated names, ...) give false; the events already sent then say nothing.
template <class Visit>
bool WalkJSONEvents(const PaddedText& text, const ParseOptions& options, Visit&& visit,
                    JSONEventChecks checks = JSONEventChecks::Full,
                    std::size_t chunkBytes = kEventChunkBytes) {
  StructuralWalk walk(options, chunkBytes);
  if (!walk.start(text)) return false;
  if (checks == JSONEventChecks::BracketsOnly) walk.followBracketsOnly();
  const char c = walk.peek();
  if (walk.atEnd() || (c != '{' && c != '[')) return false;
  events_detail::EventWalk<std::remove_reference_t<Visit>> events(text.view(), walk, visit,
                                                                  checks == JSONEventChecks::Full);
  return events.value(0) && walk.atEnd();
}

}  // namespace tavlo::detail
