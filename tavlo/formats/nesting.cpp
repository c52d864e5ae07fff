/*
 * Tells whether a value's containers nest within a limit, and words the error for output that does
 * not. The recursion stops once the limit is used up, so its own depth stays bounded however deep
 * the value is.
 */
#include "tavlo/nesting.hpp"

#include "value/limits.hpp"

namespace tavlo {

bool NestsWithin(const Value& v, std::size_t limit) {
  switch (v.kind()) {
    case Kind::List:
      // Each container uses one level, even an empty one: `[[1]]` passes with limit 2, but with
      // limit 1 the inner list arrives here with 0.
      if (limit == 0) return false;
      for (const Value& item : v.asList())
        if (!item.isScalar() && !NestsWithin(item, limit - 1)) return false;
      return true;
    case Kind::Map:
      if (limit == 0) return false;
      for (const auto& entry : v.asMap().entries())
        if (!entry.second.isScalar() && !NestsWithin(entry.second, limit - 1)) return false;
      return true;
    case Kind::AnyMap:
      if (limit == 0) return false;
      for (const auto& entry : v.asAnyMap().entries())
        if (!entry.second.isScalar() && !NestsWithin(entry.second, limit - 1)) return false;
      return true;
    default:
      return true;
  }
}

std::string NestingTooDeepForOutput() {
  return NestingTooDeep("the result") + " and cannot be written";
}

}  // namespace tavlo
