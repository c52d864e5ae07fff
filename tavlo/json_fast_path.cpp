#include "tavlo/json_fast_path.hpp"

#include <simdjson.h>

#include <charconv>

#include "tavlo/coerce.hpp"
#include "value/limits.hpp"

namespace tavlo {

namespace {

// Nesting at which the general path's own depth bounds (parsing and walking the paths)
// come close; deeper documents are left to it.
constexpr std::size_t kPlainDepthLimit = kMaxNestingDepth - 16;

bool isJSONSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first byte a JSON text can start with after white space. Anything else (notation such
// as `a: 1`, a byte-order mark) is not worth handing to the JSON parser.
bool canStartJSON(std::string_view input) noexcept {
  std::size_t i = 0;
  while (i < input.size() && isJSONSpace(input[i])) ++i;
  if (i == input.size()) return false;
  switch (input[i]) {
    case '{': case '[': case '"': case '-': case 't': case 'f': case 'n':
      return true;
    default:
      return input[i] >= '0' && input[i] <= '9';
  }
}

// Whether `input` may hold the number token `-0`: the parse reports it as the integer 0,
// which only matters when every number becomes a Float (the text `-0` gives -0.0).
bool mayHoldNegativeZero(std::string_view input) noexcept {
  for (std::size_t at = input.find("-0"); at != std::string_view::npos;
       at = input.find("-0", at + 2)) {
    const std::size_t after = at + 2;
    if (after == input.size()) return true;
    const char c = input[after];
    if (c == ',' || c == ']' || c == '}' || isJSONSpace(c)) return true;
  }
  return false;
}

class PlainJSONBuilder {
 public:
  PlainJSONBuilder(const ParseOptions& options, bool negativeZero)
      : forceFloat_(options.ForceFloat64Numbers),
        forceStringKeys_(options.ForceStringKeys),
        negativeZero_(negativeZero) {}

  // False when the general path has to decide.
  bool build(simdjson::dom::element e, std::size_t depth, Value& out) {
    using simdjson::dom::element_type;
    switch (e.type()) {
      case element_type::ARRAY: {
        if (depth >= kPlainDepthLimit) return false;
        simdjson::dom::array array = e.get_array().value_unsafe();
        out = Value::NewList();
        List& list = out.asList();
        list.reserve(array.size());
        for (simdjson::dom::element item : array) {
          Value v;
          if (!build(item, depth + 1, v)) return false;
          list.push_back(std::move(v));
        }
        return true;
      }
      case element_type::OBJECT: {
        if (depth >= kPlainDepthLimit) return false;
        simdjson::dom::object object = e.get_object().value_unsafe();
        out = Value::NewMap();
        Map& map = out.asMap();
        map.reserve(object.size());
        for (simdjson::dom::key_value_pair field : object) {
          if (coercedKey(field.key)) return false;
          Value v;
          if (!build(field.value, depth + 1, v)) return false;
          // A repeated member merges into the first in the notation; not handled here.
          if (!map.insertNew(field.key, std::move(v))) return false;
        }
        return true;
      }
      case element_type::INT64: {
        const std::int64_t n = e.get_int64().value_unsafe();
        if (!forceFloat_) {
          out = Value(n);
          return true;
        }
        if (n == 0 && negativeZero_) return false;
        out = Value(static_cast<double>(n));
        return true;
      }
      case element_type::UINT64: {
        // Only integers beyond the int64 range arrive here. They stay text, which JSON
        // writes without sign or leading zeros, so the decimal form is the text itself.
        const std::uint64_t n = e.get_uint64().value_unsafe();
        if (forceFloat_) {
          out = Value(static_cast<double>(n));
          return true;
        }
        char digits[24];
        const auto res = std::to_chars(digits, digits + sizeof digits, n);
        out = Value(std::string_view(digits, static_cast<std::size_t>(res.ptr - digits)));
        return true;
      }
      case element_type::DOUBLE:
        // Only texts with a fraction or an exponent arrive here; both parsers round
        // correctly, and texts out of the double range fail the parse.
        out = Value(e.get_double().value_unsafe());
        return true;
      case element_type::STRING:
        out = Value(e.get_string().value_unsafe());
        return true;
      case element_type::BOOL:
        out = Value(e.get_bool().value_unsafe());
        return true;
      case element_type::NULL_VALUE:
        out = Value();
        return true;
    }
    return false;
  }

 private:
  // A quoted member name stays a text key in the notation unless its path form loses the
  // quotes: a name starting with `.` is written as `\.…`, which the applier reads unquoted
  // and may coerce (".5" becomes the Float key 0.5).
  bool coercedKey(std::string_view key) const {
    if (forceStringKeys_ || key.empty() || key[0] != '.') return false;
    return coerceValue(key, forceFloat_).ok;
  }

  bool forceFloat_;
  bool forceStringKeys_;
  bool negativeZero_;
};

}  // namespace

std::optional<Value> UnmarshalPlainJSON(std::string_view input, const ParseOptions& options) {
  if (!canStartJSON(input)) return std::nullopt;
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  {
    // The parser reads a little past the end of its input, so it gets a padded copy. The
    // parsed document keeps its own copy of every string, so the input copy goes at once.
    const simdjson::padded_string padded(input);
    if (parser.parse(padded).get(root) != simdjson::SUCCESS) return std::nullopt;
  }
  PlainJSONBuilder builder(options,
                           options.ForceFloat64Numbers && mayHoldNegativeZero(input));
  Value out;
  if (!builder.build(root, 0, out)) return std::nullopt;
  return out;
}

}  // namespace tavlo
