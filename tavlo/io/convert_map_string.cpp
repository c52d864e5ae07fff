// ConvertMapString: maps with keys of any kind become maps with text keys.
#include "tavlo/input.hpp"
#include "value/internal/nesting_level.hpp"
#include "value/print.hpp"

namespace tavlo {

namespace {

// Recurses with one shared depth counter. Past the limit a value is returned untouched, so an
// AnyMap down there stays an AnyMap.
Value convert(Value value, std::size_t& depth) {
  const NestingLevel level(depth);
  if (level.tooDeep()) return value;
  switch (value.kind()) {
    case Kind::AnyMap: {
      const AnyMap& any = value.asAnyMap();
      // A new map is filled, which leaves the source AnyMap with its own entries and keys.
      Value out = Value::NewMap();
      Map& map = out.asMap();
      map.reserve(any.size());
      for (const AnyMap::Entry& e : any.entries()) {
        const std::string key =
            e.first.isString() ? std::string(e.first.asString()) : ToString(e.first);
        map.set(key, convert(e.second, depth));
      }
      return out;
    }
    case Kind::Map:
      // The result must be stored back: a nested AnyMap comes back as a different object, while
      // maps and lists come back as themselves.
      for (Map::Entry& e : value.asMap().entries()) e.second = convert(e.second, depth);
      return value;
    case Kind::List:
      for (Value& item : value.asList()) item = convert(item, depth);
      return value;
    default:
      return value;
  }
}

}  // namespace

Value ConvertMapString(Value value) {
  std::size_t depth = 0;
  return convert(std::move(value), depth);
}

}  // namespace tavlo
