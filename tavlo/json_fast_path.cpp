#include "tavlo/internal/json_fast_path.hpp"

#include <simdjson.h>

#include <charconv>

#include "value/limits.hpp"

namespace tavlo {

namespace {

// Nesting at which the general path's own depth bounds (parsing and walking the paths)
// come close; deeper documents are left to it.
constexpr std::size_t kPlainDepthLimit = kMaxNestingDepth - 16;

// A number text of at most this many bytes holds at most this many digits, which the
// parser's own reading rounds correctly.
constexpr std::size_t kParserExactDigits = 19;

bool isJSONSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first byte a JSON text can start with after white space. Anything else (notation such
// as `a: 1`, a byte-order mark) is not worth handing to the JSON parser.
bool canStartJSON(std::string_view input) noexcept {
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

// Builds the Value while walking the document with the On-Demand parser, so no parsed tape
// is kept next to the tree. Errors can surface midway (the parser validates as it goes): the
// caller then drops the partial value.
class PlainJSONBuilder {
 public:
  explicit PlainJSONBuilder(const ParseOptions& options)
      : forceFloat_(options.ForceFloat64Numbers) {}

  // False when the general path has to decide.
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
        built = buildScalar(doc, type, out);
    }
    // Anything after the document (`{} x`, `"a" "b"`) is not JSON.
    return built && doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
  }

 private:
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
        return buildScalar(v, type, out);
    }
  }

  // Items and members are gathered in a buffer per depth, reused across containers, so each
  // container is allocated once at its final size.
  bool buildArray(simdjson::ondemand::array& array, std::size_t depth, Value& out) {
    if (depth >= kPlainDepthLimit) return false;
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
    out = Value::FromList(List::WithCapacity(gathered.size()));
    List& list = out.asList();
    for (Value& v : gathered) list.push_back(std::move(v));
    gathered.clear();
    return true;
  }

  bool buildObject(simdjson::ondemand::object& object, std::size_t depth, Value& out) {
    if (depth >= kPlainDepthLimit) return false;
    if (members_.size() <= depth) members_.resize(depth + 1);
    members_[depth].clear();
    for (auto member : object) {
      simdjson::ondemand::field field;
      if (std::move(member).get(field)) return false;
      // The decoded name lives in the parser's string buffer until the next document.
      std::string_view key;
      if (field.unescaped_key().get(key)) return false;
      Value built;
      if (!build(field.value(), depth + 1, built)) return false;
      members_[depth].emplace_back(key, std::move(built));
    }
    auto& gathered = members_[depth];
    out = Value::FromMap(Map::WithCapacity(gathered.size()));
    Map& map = out.asMap();
    for (auto& [key, v] : gathered) {
      // A repeated member merges into the first in the notation; not handled here.
      if (!map.insertNew(key, std::move(v))) return false;
    }
    gathered.clear();
    return true;
  }

  // The text of a number, without the white space the parser counts into it.
  static std::string_view trimmed(std::string_view token) {
    while (!token.empty() && isJSONSpace(token.back())) token.remove_suffix(1);
    return token;
  }
  static std::string_view tokenOf(simdjson::ondemand::value& v) {
    return trimmed(v.raw_json_token());
  }
  static std::string_view tokenOf(simdjson::ondemand::document& doc) {
    std::string_view token;
    if (doc.raw_json_token().get(token)) return {};
    return trimmed(token);
  }
  // Whether `n` is what `token` says: the parser's integer reading of a long root number
  // can be cut short, and a JSON integer has a single spelling.
  template <class Integer>
  static bool spelledAs(Integer n, std::string_view token) {
    char digits[24];
    const auto res = std::to_chars(digits, digits + sizeof digits, n);
    return token == std::string_view(digits, static_cast<std::size_t>(res.ptr - digits));
  }

  // `v` is an ondemand::value or, for a scalar document, the ondemand::document.
  template <class Scalar>
  bool buildScalar(Scalar& v, simdjson::ondemand::json_type type, Value& out) {
    using simdjson::ondemand::json_type;
    using simdjson::ondemand::number_type;
    switch (type) {
      case json_type::number: {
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
              const auto res = std::from_chars(token.data(), token.data() + token.size(), d);
              if (res.ec != std::errc() || res.ptr != token.data() + token.size()) return false;
            }
            out = Value(d);
            return true;
          }
        }
        return false;
      }
      case json_type::string: {
        std::string_view s;
        if (v.get_string().get(s)) return false;
        out = Value(s);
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

  bool forceFloat_;
  std::vector<std::vector<Value>> items_;
  std::vector<std::vector<std::pair<std::string_view, Value>>> members_;
};

static_assert(PaddedText::kPadding >= simdjson::SIMDJSON_PADDING);

std::optional<Value> buildPlainJSON(simdjson::padded_string_view input,
                                    const ParseOptions& options) {
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  if (parser.iterate(input).get(doc)) return std::nullopt;
  PlainJSONBuilder builder(options);
  Value out;
  if (!builder.buildRoot(doc, out)) return std::nullopt;
  return out;
}

}  // namespace

std::optional<Value> UnmarshalPlainJSON(std::string_view input, const ParseOptions& options) {
  if (!canStartJSON(input)) return std::nullopt;
  // The parser reads a little past the end of its input, so it gets a padded copy.
  const simdjson::padded_string padded(input);
  return buildPlainJSON(padded, options);
}

std::optional<Value> UnmarshalPlainJSON(const PaddedText& input, const ParseOptions& options) {
  if (!canStartJSON(input.view())) return std::nullopt;
  return buildPlainJSON(simdjson::padded_string_view(input.view().data(), input.size(),
                                                     input.size() + PaddedText::kPadding),
                        options);
}

}  // namespace tavlo
