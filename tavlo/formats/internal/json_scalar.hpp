// The JSON text of one scalar Value, as the JSON writer writes it.
#pragma once

#include <string>

#include "value/value.hpp"

namespace tavlo {

// Appends `v`, which is not a container, as the JSON writer writes it.
void AppendJSONScalar(std::string& out, const Value& v);

}  // namespace tavlo
