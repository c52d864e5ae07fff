// Placeholder until the object, list and value readers land.
#include "tavlo/document.hpp"

namespace tavlo {
Error Document::parseValue(std::string_view, bool) { return error(1, "not implemented"); }
Document::PropResult Document::parseProp(std::string_view, bool) {
  return {{}, error(1, "not implemented")};
}
}  // namespace tavlo
