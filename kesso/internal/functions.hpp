// Schemas of host callables, as the type checker sees them.
#pragma once

#include <optional>

#include "kesso/typecheck.hpp"
#include "value/function.hpp"

namespace kesso {

// boolean, number (integers of 8 to 64 bits, 32- and 64-bit floats) or string; nothing for
// any other type.
std::optional<SchemaPtr> schemaForScalarType(tavlo::FuncType type);

// The "function" schema of a callable that is not variadic, returns exactly one result, and
// whose result and parameters are all scalar; nothing for anything else.
std::optional<SchemaPtr> getFunctionSchema(const tavlo::Value& value);

}  // namespace kesso
