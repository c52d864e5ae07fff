// The YAML text of scalars, as the YAML writer writes them; shared with the streaming
// conversion, which must write the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "value/value.hpp"

namespace tavlo {

// Keys whose text is longer take the explicit `? ` form: readers may refuse implicit keys
// past 1024 characters.
inline constexpr std::size_t kLongestImplicitYAMLKey = 1000;

// Code points a document cannot hold raw, or that a reader takes for a line break.
bool YAMLNeedsEscape(std::int32_t r);

// Whether `s` (valid UTF-8) written plain reads back as this very text in every reader.
bool YAMLPlainIsSafe(std::string_view s);

// `s` (valid UTF-8) double-quoted on one line, with escapes.
void AppendYAMLDoubleQuoted(std::string& out, std::string_view s);

// `text` (valid UTF-8) plain when every reader takes it back as this text, double-quoted
// with escapes otherwise.
void AppendYAMLText(std::string& out, std::string_view text);

// A scalar `v` (an empty container as `[]` or `{}`, any other as null); text that is not
// valid UTF-8 is repaired in `repaired` first.
void AppendYAMLScalar(std::string& out, const Value& v, std::string& repaired);

// A double that YAML 1.2 and 1.1 readers both take as a float (`1.0`, `-0.0`, `.inf`).
void AppendYAMLFloat(std::string& out, double f);

}  // namespace tavlo
