/*
 * Builds the type checker's schema of a host callable from its signature: the result and then each
 * parameter go through the scalar mapping, and the first type without a schema leaves the whole
 * callable without one.
 */
#include "kesso/internal/functions.hpp"

namespace kesso {

std::optional<SchemaPtr> schemaForScalarType(tavlo::FuncType type) {
  if (type == tavlo::FuncType::Bool) return schemaBool();
  if (tavlo::IsIntegerType(type) || tavlo::IsFloatType(type)) return schemaNumber();
  if (type == tavlo::FuncType::String) return schemaString();
  return std::nullopt;
}

std::optional<SchemaPtr> getFunctionSchema(const tavlo::Value& value) {
  if (!value.isFunction()) return std::nullopt;
  const tavlo::Signature& sig = value.asFunction().signature();
  if (sig.variadic || sig.results.size() != 1) return std::nullopt;
  // The check above leaves exactly one result, so index 0 exists.
  auto result = schemaForScalarType(sig.results[0]);
  if (!result) return std::nullopt;
  auto s = newSchema(kTypeFunction);
  s->result = *result;
  s->parameters.reserve(sig.params.size());
  for (tavlo::FuncType p : sig.params) {
    auto param = schemaForScalarType(p);
    if (!param) return std::nullopt;
    s->parameters.push_back(*param);
  }
  return SchemaPtr(std::move(s));
}

}  // namespace kesso
