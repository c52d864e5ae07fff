// New values written into a YAML text in the style the text around them uses: its line end,
// its indentation step, block sequences indented under their key or not, and the quoting of
// its strings and keys. What is written reads back as the value (the YAML writer's rules for
// scalars), in block or in flow context.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tavlo/formats/internal/yaml_nodes.hpp"
#include "value/value.hpp"

namespace tavlo::detail {

struct YAMLLayout {
  std::string lineEnd = "\n";
  std::size_t unit = 2;          // the indentation of a nested mapping
  bool indentlessLists = false;  // `key:` then `- item` at the key's column
  bool literals = false;         // multi-line text as literal block scalars (`run: |`)
};

// How strings are quoted where a new one is written: Plain (when the text allows it, else
// double-quoted), SingleQuoted or DoubleQuoted.
struct YAMLQuoting {
  YAMLStyle keys = YAMLStyle::Plain;
  YAMLStyle strings = YAMLStyle::Plain;
};

// The layout `text` (read as `nodes`) uses: its line end, the step from a key to the keys of
// the mapping under it, and whether sequences under a key are indented.
YAMLLayout YAMLLayoutOf(std::string_view text, const YAMLNodesResult& nodes);

// A non-empty list or map: it takes lines of its own in block context.
bool IsYAMLBlock(const Value& v);

// `v` on one line: a scalar, or a flow collection (`[a, b]`, `{k: v}`). `flow`: it stands
// inside a flow collection, where plain text may not hold `,[]{}`.
void RenderYAMLInline(const Value& v, const YAMLLayout& layout, const YAMLQuoting& quoting,
                      bool flow, std::string& out);

// A scalar key (the text of a map key) followed by nothing.
void RenderYAMLKey(std::string_view key, const YAMLQuoting& quoting, bool flow, std::string& out);

// A non-empty container in block context: the first line continues the current one (after
// `- `, or an indentation already written), every further line starts at `column`.
void RenderYAMLBlock(const Value& v, std::size_t column, const YAMLLayout& layout,
                     const YAMLQuoting& quoting, std::string& out);

// A scalar in block context whose further lines (a literal block scalar's, when the layout
// writes multi-line text so) stand at `column`.
void RenderYAMLScalar(const Value& v, std::size_t column, const YAMLLayout& layout,
                      const YAMLQuoting& quoting, std::string& out);

// The multi-line text `s` as a literal block scalar (`|`, `|-`, `|+`) whose lines stand at
// `column`; false (nothing written) when a literal cannot hold it as it is.
bool RenderYAMLLiteral(std::string_view s, std::size_t column, const YAMLLayout& layout,
                       std::string& out);

}  // namespace tavlo::detail
