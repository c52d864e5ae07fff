// The YAML text of scalars, as the YAML writer writes them; shared with the streaming
// conversion, which must write the same bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "value/value.hpp"

namespace tavlo {

// Keys whose text is longer take the explicit `? ` form: readers may refuse implicit keys
// past 1024 characters.
inline constexpr std::size_t kLongestImplicitYAMLKey = 1000;

// `text` (valid UTF-8) plain when every reader takes it back as this text, double-quoted
// with escapes otherwise.
void AppendYAMLText(std::string& out, std::string_view text);

// A scalar `v` (an empty container as `[]` or `{}`, any other as null); text that is not
// valid UTF-8 is repaired in `repaired` first.
void AppendYAMLScalar(std::string& out, const Value& v, std::string& repaired);

// Whether AppendYAMLText writes `text` (valid UTF-8) as it stands.
bool YAMLTextIsPlain(std::string_view text);

// A double that YAML 1.2 and 1.1 readers both take as a float (`1.0`, `-0.0`, `.inf`).
void AppendYAMLFloat(std::string& out, double f);

}  // namespace tavlo
