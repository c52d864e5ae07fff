#include "tavlo/json_reader.hpp"

#include <simdjson.h>

#include <optional>
#include <span>
#include <string>

#include "tavlo/json/internal/json_lexer.hpp"
#include "tavlo/json/internal/json_syntax.hpp"
#include "tavlo/json/internal/plain_json.hpp"
#include "value/limits.hpp"
#include "value/utf8.hpp"

namespace tavlo {

namespace {

// Builds the Value while the On-Demand parser walks the document. Any error stops the walk;
// the reader then positions it with the syntax checker. Walks with Keep false check the text
// exactly as building does but build nothing.
class Builder {
 public:
  // Containers and long texts are carved from `arena` when one is given.
  explicit Builder(const JSONReadOptions& options, detail::Arena* arena = nullptr)
      : forceFloat_(options.forceFloat), arena_(arena) {}

  // The root is a container; the reader wraps a scalar document in a list (the parser's
  // scalar documents do not tell reliably whether anything follows them).
  bool root(simdjson::ondemand::document& doc, Value& out) {
    simdjson::ondemand::json_type type;
    if (doc.type().get(type)) return false;
    switch (type) {
      case simdjson::ondemand::json_type::array: {
        simdjson::ondemand::array array;
        return !doc.get_array().get(array) && buildArray<true>(array, 0, out) && atEnd(doc);
      }
      case simdjson::ondemand::json_type::object: {
        simdjson::ondemand::object object;
        return !doc.get_object().get(object) && buildObject<true>(object, 0, out) && atEnd(doc);
      }
      default:
        return false;
    }
  }

  // The member at `keys` of an object document, building only it. Nothing when the text
  // fails or a value on the way is not an object.
  std::optional<JSONMember> member(simdjson::ondemand::document& doc,
                                   std::span<const std::string> keys) {
    simdjson::ondemand::json_type type;
    simdjson::ondemand::object object;
    if (keys.empty() || doc.type().get(type) || type != simdjson::ondemand::json_type::object ||
        doc.get_object().get(object))
      return std::nullopt;
    JSONMember found;
    bool blocked = false;
    if (!memberOf(object, 0, keys, found, blocked) || !atEnd(doc) || blocked) return std::nullopt;
    return found;
  }

  // The members of an object document named in `names`, each built into its slot (the
  // last of a repeated name), every other value checked and not built.
  bool members(simdjson::ondemand::document& doc, std::span<const std::string> names,
               std::span<std::optional<Value>> slots) {
    simdjson::ondemand::json_type type;
    simdjson::ondemand::object object;
    if (doc.type().get(type) || type != simdjson::ondemand::json_type::object ||
        doc.get_object().get(object))
      return false;
    for (std::optional<Value>& slot : slots) slot.reset();
    Value unused;
    for (auto member : object) {
      simdjson::ondemand::field field;
      if (std::move(member).get(field)) return false;
      std::string_view name;
      if (!detail::PlainJSONReader::memberKey(field, name)) return false;
      std::size_t slot = 0;
      while (slot < names.size() && names[slot] != name) ++slot;
      if (slot == names.size()) {
        if (!build<false>(field.value(), 1, unused)) return false;
        continue;
      }
      Value built;
      if (!build<true>(field.value(), 1, built)) return false;
      slots[slot] = std::move(built);
    }
    return atEnd(doc);
  }

 private:
  static bool atEnd(simdjson::ondemand::document& doc) {
    return doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
  }

  // Walks `object` as buildObject does, keeping the value of the last member named
  // keys[0] (or what the rest of `keys` finds in it) in `found`; `blocked` when that member,
  // or one on the rest of the way, is no object.
  bool memberOf(simdjson::ondemand::object& object, std::size_t depth,
                std::span<const std::string> keys, JSONMember& found, bool& blocked) {
    if (depth >= kMaxNestingDepth) return false;
    Value unused;
    for (auto member : object) {
      simdjson::ondemand::field field;
      if (std::move(member).get(field)) return false;
      std::string_view name;
      if (!detail::PlainJSONReader::memberKey(field, name)) return false;
      if (name != keys[0]) {
        if (!build<false>(field.value(), depth + 1, unused)) return false;
        continue;
      }
      // A repeated name keeps its last value: each member named so starts over.
      found = JSONMember{};
      blocked = false;
      if (keys.size() == 1) {
        found.found = true;
        if (!build<true>(field.value(), depth + 1, found.value)) return false;
        continue;
      }
      simdjson::ondemand::value v = field.value();
      simdjson::ondemand::json_type type;
      if (v.type().get(type)) return false;
      if (type != simdjson::ondemand::json_type::object) {
        blocked = true;
        if (!build<false>(v, depth + 1, unused)) return false;
        continue;
      }
      simdjson::ondemand::object inner;
      if (v.get_object().get(inner) || !memberOf(inner, depth + 1, keys.subspan(1), found, blocked))
        return false;
    }
    return true;
  }

  template <bool Keep>
  bool build(simdjson::ondemand::value v, std::size_t depth, Value& out) {
    simdjson::ondemand::json_type type;
    if (v.type().get(type)) return false;
    switch (type) {
      case simdjson::ondemand::json_type::array: {
        simdjson::ondemand::array array;
        return !v.get_array().get(array) && buildArray<Keep>(array, depth, out);
      }
      case simdjson::ondemand::json_type::object: {
        simdjson::ondemand::object object;
        return !v.get_object().get(object) && buildObject<Keep>(object, depth, out);
      }
      case simdjson::ondemand::json_type::number:
        return number<Keep>(v, detail::trimJSONSpace(v.raw_json_token()), out);
      default:
        return scalar<Keep>(v, type, out);
    }
  }

  // Items and members are gathered in a buffer per depth, reused across containers, so each
  // container is allocated once at its final size.
  template <bool Keep>
  bool buildArray(simdjson::ondemand::array& array, std::size_t depth, Value& out) {
    if (depth >= kMaxNestingDepth) return false;
    if constexpr (Keep) {
      if (items_.size() <= depth) items_.resize(depth + 1);
      items_[depth].clear();
    }
    for (auto item : array) {
      simdjson::ondemand::value v;
      if (std::move(item).get(v)) return false;
      Value built;
      if (!build<Keep>(v, depth + 1, built)) return false;
      if constexpr (Keep) items_[depth].push_back(std::move(built));
    }
    if constexpr (Keep) {
      std::vector<Value>& gathered = items_[depth];
      out = Value::FromList(List::WithCapacity(gathered.size(), arena_));
      List& list = out.asList();
      for (Value& v : gathered) list.push_back(std::move(v));
      gathered.clear();
    }
    return true;
  }

  template <bool Keep>
  bool buildObject(simdjson::ondemand::object& object, std::size_t depth, Value& out) {
    if (depth >= kMaxNestingDepth) return false;
    if constexpr (Keep) {
      if (members_.size() <= depth) members_.resize(depth + 1);
      members_[depth].clear();
    }
    for (auto member : object) {
      simdjson::ondemand::field field;
      if (std::move(member).get(field)) return false;
      // A decoded name stays in the parser's buffer until the next document.
      std::string_view name;
      if (!detail::PlainJSONReader::memberKey(field, name)) return false;
      if constexpr (Keep) {
        Value built;
        if (!build<Keep>(field.value(), depth + 1, built)) return false;
        members_[depth].emplace_back(name, std::move(built));
      } else {
        if (!build<Keep>(field.value(), depth + 1, out)) return false;
      }
    }
    if constexpr (Keep) {
      auto& gathered = members_[depth];
      out = Value::FromMap(Map::WithCapacity(gathered.size(), arena_));
      Map& map = out.asMap();
      // A repeated name keeps its first place and its last value.
      for (auto& [name, v] : gathered) map.set(name, std::move(v));
      gathered.clear();
    }
    return true;
  }

  // The notation's number rule on the number's own text, which the lexer checks and reads:
  // the parser looks at a number only as far as its kind (which also takes it), and
  // integers beyond 64 bits become Floats.
  template <bool Keep, class Number>
  bool number(Number& v, std::string_view token, Value& out) {
    detail::NumberShape shape;
    if (!detail::isJSONNumberText(token, shape)) return false;
    simdjson::ondemand::number_type kind;
    if (v.get_number_type().get(kind)) return false;
    const detail::TreeNumber n =
        detail::treeNumber(token, shape, forceFloat_, detail::NumberRule::Strict);
    switch (n.kind) {
      case detail::TreeNumber::Kind::Int:
        if constexpr (Keep) out = Value(n.i);
        return true;
      case detail::TreeNumber::Kind::Uint:
        if constexpr (Keep) out = Value(n.u);
        return true;
      case detail::TreeNumber::Kind::Float:
        if constexpr (Keep) out = Value(n.f);
        return true;
      case detail::TreeNumber::Kind::None:
        return false;
    }
    return false;
  }

  template <bool Keep, class Scalar>
  bool scalar(Scalar& v, simdjson::ondemand::json_type type, Value& out) {
    using simdjson::ondemand::json_type;
    switch (type) {
      case json_type::string: {
        std::string_view s;
        if (v.get_string().get(s)) return false;
        if constexpr (Keep) out = Value(s, arena_);
        return true;
      }
      case json_type::boolean: {
        bool b;
        if (v.get_bool().get(b)) return false;
        if constexpr (Keep) out = Value(b);
        return true;
      }
      case json_type::null: {
        bool isNull = false;
        if (v.is_null().get(isNull) || !isNull) return false;
        if constexpr (Keep) out = Value();
        return true;
      }
      default:
        return false;
    }
  }

  bool forceFloat_;
  detail::Arena* arena_;
  std::vector<std::vector<Value>> items_;
  std::vector<std::vector<std::pair<std::string_view, Value>>> members_;
};

static_assert(PaddedText::kPadding >= simdjson::SIMDJSON_PADDING);

}  // namespace

struct JSONReader::Impl {
  JSONReadOptions options;
  simdjson::ondemand::parser parser;

  JSONReadResult read(std::string_view text, std::size_t capacity) {
    JSONReadResult result;
    const std::string_view body = WithoutByteOrderMark(text);
    const std::size_t first = body.find_first_not_of(" \t\r\n");
    const bool scalar = first != std::string_view::npos && body[first] != '{' && body[first] != '[';
    std::string list;
    if (scalar) {
      list.reserve(body.size() + 3);
      list.push_back('[');
      list.append(body);
      list.append("\n]");
    }
    const PaddedText wrapped = PaddedText::Adopt(std::move(list));
    simdjson::padded_string_view input(body.data(), body.size(),
                                       capacity - (text.size() - body.size()));
    if (scalar) {
      input = simdjson::padded_string_view(wrapped.view().data(), wrapped.size(),
                                           wrapped.size() + PaddedText::kPadding);
    }
    simdjson::ondemand::document doc;
    const simdjson::error_code iterated = parser.iterate(input).get(doc);
    if (!iterated) {
      // Large documents are built in an arena; its objects keep it as long as they need it.
      std::optional<detail::ArenaBuilder> arena;
      if (body.size() >= detail::kArenaMinInput) arena.emplace();
      Builder builder(options, arena ? &arena->get() : nullptr);
      if (builder.root(doc, result.value)) {
        if (!scalar) return result;
        // One item; `[1 2]` and `[1, 2]` were not the document.
        if (result.value.asList().size() == 1 && !FindJSONSyntaxError(body, 1)) {
          Value item = result.value.asList()[0];
          result.value = std::move(item);
          return result;
        }
      }
    }
    result.value = Value();
    const std::size_t skipped = text.size() - body.size();
    if (std::optional<JSONSyntaxError> syntax = FindJSONSyntaxError(body, kMaxNestingDepth)) {
      result.error = ReadErrorAt(text, skipped + syntax->offset, std::move(syntax->message));
    } else {
      // The checker found nothing the parser refused: report the parser's own words.
      result.error = ReadErrorWithoutPosition(
          std::string("Invalid JSON: ") +
          simdjson::error_message(iterated ? iterated : simdjson::TAPE_ERROR));
    }
    return result;
  }
};

std::optional<JSONMember> JSONReader::ReadMemberPadded(std::string_view text,
                                                       std::span<const std::string> keys) {
  const std::string_view body = WithoutByteOrderMark(text);
  const std::size_t first = body.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || body[first] != '{') return std::nullopt;
  const simdjson::padded_string_view input(body.data(), body.size(),
                                           body.size() + PaddedText::kPadding);
  simdjson::ondemand::document doc;
  if (impl_->parser.iterate(input).get(doc)) return std::nullopt;
  Builder builder(impl_->options);
  return builder.member(doc, keys);
}

bool JSONReader::ReadMembersPadded(std::string_view text, std::span<const std::string> names,
                                   std::span<std::optional<Value>> slots) {
  if (slots.size() != names.size()) return false;
  const std::string_view body = WithoutByteOrderMark(text);
  const std::size_t first = body.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || body[first] != '{') return false;
  const simdjson::padded_string_view input(body.data(), body.size(),
                                           body.size() + PaddedText::kPadding);
  simdjson::ondemand::document doc;
  if (impl_->parser.iterate(input).get(doc)) return false;
  Builder builder(impl_->options);
  return builder.members(doc, names, slots);
}

JSONReader::JSONReader(JSONReadOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
}

JSONReader::~JSONReader() = default;

JSONReadResult JSONReader::Read(const PaddedText& text) {
  // A large text is first built over the structural walk, which holds one chunk's index
  // instead of the whole text's and hands a mapped file's pages back behind it. Where it
  // takes a text, the value is the one read here; the rest (and every error) is read below.
  if (text.size() >= detail::kArenaMinInput) {
    ParseOptions walkOptions;
    walkOptions.ForceFloat64Numbers = impl_->options.forceFloat;
    if (std::optional<Value> walked = detail::BuildWalkedJSON(text, walkOptions))
      return {std::move(*walked), {}};
  }
  return impl_->read(text.view(), text.size() + PaddedText::kPadding);
}

JSONReadResult JSONReader::ReadPadded(std::string_view text) {
  return impl_->read(text, text.size() + PaddedText::kPadding);
}

JSONReadResult JSONReader::Read(std::string_view text) {
  const PaddedText padded(text);
  return Read(padded);
}

JSONReadResult ReadJSON(std::string_view text, JSONReadOptions options) {
  JSONReader reader(options);
  return reader.Read(text);
}

}  // namespace tavlo
