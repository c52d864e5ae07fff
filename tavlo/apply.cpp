// Placeholder until the applier lands.
#include "tavlo/document.hpp"

namespace tavlo {
UnmarshalResult Document::applyOp(const Value&, const Operation&) {
  return {Value(), error(1, "not implemented")};
}
}  // namespace tavlo
