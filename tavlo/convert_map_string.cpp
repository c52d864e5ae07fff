// ConvertMapString: maps with keys of any kind become maps with text keys.
#include "tavlo/input.hpp"
#include "value/limits.hpp"
#include "value/print.hpp"

namespace tavlo {

namespace {

Value convert(Value value, std::size_t depth) {
  // Containers below the limit come back unconverted, which bounds the recursion; an AnyMap down
  // there keeps its own keys.
  if (depth > kMaxNestingDepth) return value;
  switch (value.kind()) {
    case Kind::AnyMap: {
      const AnyMap& any = value.asAnyMap();
      Value out = Value::NewMap();
      Map& map = out.asMap();
      map.reserve(any.size());
      for (const AnyMap::Entry& e : any.entries()) {
        const std::string key =
            e.first.isString() ? std::string(e.first.asString()) : ToString(e.first);
        // Different keys can give the same text, such as the integer 1 and the string "1", so a
        // key may be set twice and the result can hold fewer entries than were reserved.
        map.set(key, convert(e.second, depth + 1));
      }
      return out;
    }
    case Kind::Map:
      // The keys are text already, so only the values are rewritten, in place and in their order.
      for (Map::Entry& e : value.asMap().entries()) e.second = convert(e.second, depth + 1);
      return value;
    case Kind::List:
      for (Value& item : value.asList()) item = convert(item, depth + 1);
      return value;
    default:
      return value;
  }
}

}  // namespace

Value ConvertMapString(Value value) { return convert(std::move(value), 0); }

}  // namespace tavlo
