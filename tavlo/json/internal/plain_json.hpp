// Reading plain JSON with the On-Demand parser: the rules under which a JSON text's
// notation reading is certain to equal its JSON reading, shared by everything that reads
// piped JSON without the general notation path (building the tree, answering queries and
// converting while walking). Every reader here either builds a value or walks past one; both
// check the same things, so a walk that finishes means building would have succeeded, and
// a value built from part of a walked document is what the whole build holds there.
#pragma once

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tavlo/document.hpp"
#include "tavlo/json/internal/json_lexer.hpp"
#include "tavlo/padded_text.hpp"
#include "value/hash.hpp"
#include "value/internal/arena.hpp"
#include "value/limits.hpp"
#include "value/value.hpp"

namespace tavlo::detail {

// Nesting at which the general path's own depth bounds (parsing and walking the paths)
// come close; deeper documents are left to it.
inline constexpr std::size_t kPlainDepthLimit = kMaxNestingDepth - 16;

// A number text of at most this many bytes holds at most this many digits, which the
// parser's own reading rounds correctly.
inline constexpr std::size_t kParserExactDigits = 19;

// The first byte a JSON text can start with after white space. Anything else (notation such
// as `a: 1`, a byte-order mark) is not worth handing to the JSON parser.
inline bool canStartJSON(std::string_view input) noexcept {
  std::size_t i = 0;
  while (i < input.size() && isJSONSpace(input[i])) ++i;
  if (i == input.size()) return false;
  switch (input[i]) {
    case '{':
    case '[':
    case '"':
    case '-':
    case 't':
    case 'f':
    case 'n':
      return true;
    default:
      return input[i] >= '0' && input[i] <= '9';
  }
}

static_assert(PaddedText::kPadding >= simdjson::SIMDJSON_PADDING);

inline simdjson::padded_string_view paddedView(const PaddedText& text) noexcept {
  return simdjson::padded_string_view(text.view().data(), text.size(),
                                      text.size() + PaddedText::kPadding);
}

// The whole of `input` as a value, built while walking it with the On-Demand parser (so no
// parsed tape is kept next to the tree), in an arena when the text has `arenaFrom` bytes or
// more. Nothing when the general path has to decide (see UnmarshalPlainJSON).
std::optional<Value> BuildPlainJSON(simdjson::padded_string_view input, const ParseOptions& options,
                                    std::size_t arenaFrom = kArenaMinInput);

// Bytes of text the structural walk indexes at a time when it builds a whole document.
inline constexpr std::size_t kBuildChunkBytes = std::size_t{256} << 10;

// The same value as BuildPlainJSON, built over the structural walk (StructuralWalk), which
// indexes the text a chunk of `chunkBytes` at a time instead of all at once and hands the
// pages of a mapped text back as it passes them. Nothing where the walk does not take the
// text (also for a scalar document, which it leaves to BuildPlainJSON).
std::optional<Value> BuildWalkedJSON(const PaddedText& input, const ParseOptions& options,
                                     std::size_t arenaFrom = kArenaMinInput,
                                     std::size_t chunkBytes = kBuildChunkBytes);

// Builds Values while walking the document, or walks past values checking the same things.
// Errors can surface midway (the parser validates as it goes): a false return means the
// general path has to decide, and any partial result is dropped.
class PlainJSONReader {
 public:
  // Containers and long texts are carved from `arena` when one is given.
  explicit PlainJSONReader(const ParseOptions& options, Arena* arena = nullptr)
      : forceFloat_(options.ForceFloat64Numbers), arena_(arena) {}

  // The whole document as a value.
  bool buildRoot(simdjson::ondemand::document& doc, Value& out) {
    simdjson::ondemand::json_type type;
    if (doc.type().get(type)) return false;
    bool built = false;
    switch (type) {
      case simdjson::ondemand::json_type::array: {
        simdjson::ondemand::array array;
        built = !doc.get_array().get(array) && buildArray(array, 0, out);
        break;
      }
      case simdjson::ondemand::json_type::object: {
        simdjson::ondemand::object object;
        built = !doc.get_object().get(object) && buildObject(object, 0, out);
        break;
      }
      default:
        built = scalar<true>(doc, type, out);
    }
    return built && atEnd(doc);
  }

  // Anything after the document (`{} x`, `"a" "b"`) is not JSON.
  static bool atEnd(simdjson::ondemand::document& doc) {
    return doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
  }

  // `v`, nested `depth` levels below the root (the root's items are at depth 1), as a value.
  bool build(simdjson::ondemand::value v, std::size_t depth, Value& out) {
    simdjson::ondemand::json_type type;
    if (v.type().get(type)) return false;
    switch (type) {
      case simdjson::ondemand::json_type::array: {
        simdjson::ondemand::array array;
        return !v.get_array().get(array) && buildArray(array, depth, out);
      }
      case simdjson::ondemand::json_type::object: {
        simdjson::ondemand::object object;
        return !v.get_object().get(object) && buildObject(object, depth, out);
      }
      default:
        return scalar<true>(v, type, out);
    }
  }

  // What a walk tells about the containers it passes, in the order they open.
  struct Containers {
    // Called when a container opens; returns its number.
    std::size_t open() { return 0; }
    // Called when container `number` closes, with its item or member count and, for an
    // object, whether its names come in ascending byte-wise order.
    void close(std::size_t /*number*/, std::size_t /*count*/, bool /*sortedNames*/) {}
  };

  // Walks past `v`, checking everything build() checks.
  bool skip(simdjson::ondemand::value v, std::size_t depth) {
    Containers ignored;
    return skip(v, depth, ignored);
  }
  template <class Visit>
  bool skip(simdjson::ondemand::value v, std::size_t depth, Visit& visit) {
    simdjson::ondemand::json_type type;
    if (v.type().get(type)) return false;
    switch (type) {
      case simdjson::ondemand::json_type::array: {
        simdjson::ondemand::array array;
        if (v.get_array().get(array) || !enterContainer(depth)) return false;
        const std::size_t number = visit.open();
        std::size_t count = 0;
        for (auto item : array) {
          simdjson::ondemand::value inner;
          if (std::move(item).get(inner) || !skip(inner, depth + 1, visit)) return false;
          ++count;
        }
        visit.close(number, count, true);
        return true;
      }
      case simdjson::ondemand::json_type::object: {
        simdjson::ondemand::object object;
        if (v.get_object().get(object) || !enterContainer(depth)) return false;
        const std::size_t number = visit.open();
        KeySet keys(keySets_, depth);
        std::size_t count = 0;
        bool sorted = true;
        std::string_view previous;
        for (auto member : object) {
          simdjson::ondemand::field field;
          if (std::move(member).get(field)) return false;
          std::string_view key;
          if (!memberKey(field, key) || !keys.insert(key)) return false;
          if (count++ > 0 && key < previous) sorted = false;
          previous = key;
          if (!skip(field.value(), depth + 1, visit)) return false;
        }
        visit.close(number, count, sorted);
        return true;
      }
      default: {
        Value ignored;
        return scalar<false>(v, type, ignored);
      }
    }
  }

  // Whether a container at `depth` is within what this reader takes.
  static bool enterContainer(std::size_t depth) noexcept { return depth < kPlainDepthLimit; }

  // The decoded name of `field`, which the notation reads as the same text key. A name
  // without escapes is its own text in the input; the decoded form of others lives in the
  // parser's string buffer until the next document.
  static bool memberKey(simdjson::ondemand::field& field, std::string_view& key) {
    // The raw name ends at its closing quote, which the parser has found (the input is
    // padded, so the scan stays inside it).
    const char* start = field.key().raw();
    const char* end = start;
    while (*end != '"' && *end != '\\') ++end;
    if (*end == '"') {
      key = std::string_view(start, static_cast<std::size_t>(end - start));
      return true;
    }
    return !field.unescaped_key().get(key);
  }

  // The member names of one object seen so far, to find repeated names (which merge in the
  // notation and are left to it). One set per depth is reused.
  class KeySet {
   public:
    KeySet(std::deque<std::vector<std::string_view>>& pool, std::size_t depth) {
      if (pool.size() <= depth) pool.resize(depth + 1);
      keys_ = &pool[depth];
      keys_->clear();
    }
    KeySet(const KeySet&) = delete;
    KeySet& operator=(const KeySet&) = delete;
    // False when `key` was seen before.
    bool insert(std::string_view key) {
      if (hashed_) return hashed_->insert(key).second;
      // A name whose length and ends no earlier name shares is new without comparing.
      const std::uint64_t bit =
          std::uint64_t{1} << ((key.size() * 7 + (key.empty() ? 0 : key[0] + 3 * key.back())) & 63);
      if ((seen_ & bit) != 0) {
        for (std::string_view k : *keys_)
          if (k == key) return false;
      }
      seen_ |= bit;
      // Built from its parts: copying the view whole stalls on the halves just stored.
      keys_->emplace_back(key.data(), key.size());
      if (keys_->size() > kLinear) {
        hashed_.emplace(keys_->begin(), keys_->end());
      }
      return true;
    }

    // The names seen so far, in no particular order.
    std::vector<std::string_view> names() const {
      if (hashed_) return {hashed_->begin(), hashed_->end()};
      return *keys_;
    }

   private:
    // Below this many names a linear scan beats hashing.
    static constexpr std::size_t kLinear = 16;
    std::vector<std::string_view>* keys_;
    std::uint64_t seen_ = 0;  // one bit per name, by a hash of its length and ends
    std::optional<std::unordered_set<std::string_view, detail::TextHash>> hashed_;
  };

 private:
  // Items and members are gathered in a buffer per depth, reused across containers, so each
  // container is allocated once at its final size.
  bool buildArray(simdjson::ondemand::array& array, std::size_t depth, Value& out) {
    if (!enterContainer(depth)) return false;
    if (items_.size() <= depth) items_.resize(depth + 1);
    items_[depth].clear();
    for (auto item : array) {
      simdjson::ondemand::value v;
      if (std::move(item).get(v)) return false;
      Value built;
      if (!build(v, depth + 1, built)) return false;
      items_[depth].push_back(std::move(built));
    }
    std::vector<Value>& gathered = items_[depth];
    out = Value::FromList(List::WithCapacity(gathered.size(), arena_));
    List& list = out.asList();
    for (Value& v : gathered) list.push_back(std::move(v));
    gathered.clear();
    return true;
  }

  bool buildObject(simdjson::ondemand::object& object, std::size_t depth, Value& out) {
    if (!enterContainer(depth)) return false;
    if (members_.size() <= depth) members_.resize(depth + 1);
    members_[depth].clear();
    for (auto member : object) {
      simdjson::ondemand::field field;
      if (std::move(member).get(field)) return false;
      std::string_view key;
      if (!memberKey(field, key)) return false;
      Value built;
      if (!build(field.value(), depth + 1, built)) return false;
      members_[depth].emplace_back(key, std::move(built));
    }
    auto& gathered = members_[depth];
    out = Value::FromMap(Map::WithCapacity(gathered.size(), arena_));
    Map& map = out.asMap();
    for (auto& [key, v] : gathered) {
      // A repeated member merges into the first in the notation; not handled here.
      if (!map.insertNew(key, std::move(v))) return false;
    }
    gathered.clear();
    return true;
  }

 public:
  // The text of a scalar, without the white space the parser counts into it.
  static std::string_view tokenOf(simdjson::ondemand::value& v) {
    return trimJSONSpace(v.raw_json_token());
  }
  static std::string_view tokenOf(simdjson::ondemand::document& doc) {
    std::string_view token;
    if (doc.raw_json_token().get(token)) return {};
    return trimJSONSpace(token);
  }

 private:
  // Whether `n` is what `token` says: the parser's integer reading of a long root number
  // can be cut short, and a JSON integer has a single spelling.
  template <class Integer>
  static bool spelledAs(Integer n, std::string_view token) {
    char digits[24];
    const auto res = std::to_chars(digits, digits + sizeof digits, n);
    return token == std::string_view(digits, static_cast<std::size_t>(res.ptr - digits));
  }

 public:
  // A scalar `v` (an ondemand::value or, for a scalar document, the ondemand::document) of
  // type `type`. With `Materialize` false, text is checked but not copied into `out`.
  template <bool Materialize, class Scalar>
  bool scalar(Scalar& v, simdjson::ondemand::json_type type, Value& out) {
    using simdjson::ondemand::json_type;
    using simdjson::ondemand::number_type;
    switch (type) {
      case json_type::number: {
        // Most numbers are short integers (at most 18 digits, not `-0`): read once, with no
        // look at their kind.
        if (!forceFloat_ && isShortInteger(tokenOf(v))) {
          std::int64_t n;
          if (v.get_int64().get(n)) return false;
          if constexpr (Materialize) out = Value(n);
          return true;
        }
        number_type kind;
        if (v.get_number_type().get(kind)) return false;
        switch (kind) {
          case number_type::signed_integer: {
            const std::string_view token = tokenOf(v);
            std::int64_t n;
            if (v.get_int64().get(n)) return false;
            // The parse reports `-0` as the integer 0; as a Float its text gives -0.0.
            if (token == "-0") {
              if (forceFloat_) return false;
            } else if (!spelledAs(n, token)) {
              return false;
            }
            out = forceFloat_ ? Value(static_cast<double>(n)) : Value(n);
            return true;
          }
          case number_type::unsigned_integer: {
            // Only integers above the int64 range arrive here; the notation reads them as
            // a Uint.
            const std::string_view token = tokenOf(v);
            std::uint64_t n;
            if (v.get_uint64().get(n)) return false;
            if (!spelledAs(n, token)) return false;
            out = forceFloat_ ? Value(static_cast<double>(n)) : Value(n);
            return true;
          }
          case number_type::floating_point_number: {
            // Only texts with a fraction or an exponent arrive here. The parser rounds
            // texts of up to 19 digits correctly (and is faster), but can misread longer
            // ones: those are read with from_chars, which rounds correctly at any length.
            // Texts beyond the double range fail either way and are left to the general
            // path.
            const std::string_view token = tokenOf(v);
            double d;
            if (token.size() <= kParserExactDigits) {
              if (v.get_double().get(d)) return false;
            } else {
              bool underflow = false;
              if (!readJSONDouble(token, d, &underflow) || underflow) return false;
              // The parser still has to take the value: one left unread is skipped in a way
              // that can pass over a missing comma.
              double ignored;
              if (v.get_double().get(ignored)) return false;
            }
            out = Value(d);
            return true;
          }
        }
        return false;
      }
      case json_type::string: {
        // Text without escapes cannot fail to decode; the walk takes it without decoding.
        // (It must still be consumed: a value left unread is skipped in a way that can pass
        // over a missing comma.)
        if constexpr (!Materialize) {
          if (tokenOf(v).find('\\') == std::string_view::npos) {
            simdjson::ondemand::raw_json_string raw;
            return !v.get_raw_json_string().get(raw);
          }
        }
        if constexpr (Materialize) {
          // Text without escapes is taken from the input as it is, between its quotes.
          const std::string_view token = tokenOf(v);
          const std::string_view text =
              token.size() >= 2 ? token.substr(1, token.size() - 2) : std::string_view();
          if (token.size() >= 2 && token.back() == '"' &&
              text.find_first_of("\"\\") == std::string_view::npos) {
            simdjson::ondemand::raw_json_string raw;
            if (v.get_raw_json_string().get(raw)) return false;
            out = Value(text, arena_);
            return true;
          }
        }
        std::string_view s;
        if (v.get_string().get(s)) return false;
        if (Materialize) out = Value(s, arena_);
        return true;
      }
      case json_type::boolean: {
        // The parser takes `falsex` at the root for `false`: the token must be the word.
        bool b;
        if (v.get_bool().get(b) || tokenOf(v) != (b ? "true" : "false")) return false;
        out = Value(b);
        return true;
      }
      case json_type::null: {
        bool isNull = false;
        if (v.is_null().get(isNull) || !isNull || tokenOf(v) != "null") return false;
        out = Value();
        return true;
      }
      default:
        return false;
    }
  }

 private:
  bool forceFloat_;
  Arena* arena_;
  std::vector<std::vector<Value>> items_;
  std::vector<std::vector<std::pair<std::string_view, Value>>> members_;
  // A deque keeps the sets of outer levels in place while deeper ones are added.
  std::deque<std::vector<std::string_view>> keySets_;
};

}  // namespace tavlo::detail
