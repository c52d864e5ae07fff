// The value of a YAML scalar: its tag when it has one the reader knows, else the core
// schema for plain scalars and text for quoted and block ones.
#pragma once

#include <string>
#include <string_view>

#include "tavlo/formats/internal/yaml_nodes.hpp"
#include "value/value.hpp"

namespace tavlo::detail {

// Sets `out` to the scalar's value; returns the reason when the scalar cannot be read (an
// integer out of range, a `!!int` that is no integer, bad `!!binary`), else the empty text.
// `tag` is the resolved tag (`tag:yaml.org,2002:str`), empty when none.
[[nodiscard]] std::string ResolveYAMLScalar(std::string_view text, YAMLStyle style,
                                            std::string_view tag, bool forceFloat, Value& out);

// The text of a scalar used as a map key: its own text, and "null" for a plain null.
std::string YAMLKeyFromScalar(std::string_view text, YAMLStyle style, std::string_view tag);

}  // namespace tavlo::detail
