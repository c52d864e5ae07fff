// Filters: `[expression]` keeps the list items for which the expression is true.
#include "tavlo/path_query.hpp"

namespace tavlo::detail {

GetResult PathQuery::getFiltered(std::string_view expr, std::size_t closePos, const Value&) {
  const std::size_t start = closePos >= expr.size() ? closePos - expr.size() : 0;
  return {Value(), false,
          NewError(doc_.expression, start, std::max<std::size_t>(1, expr.size()),
                   "filters are not supported yet: %s", expr)};
}

}  // namespace tavlo::detail
