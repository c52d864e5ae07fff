// A YAML stream read as positioned nodes: where every node starts and ends in the text, how
// it is written, and the documents with their byte ranges. This is what a splicing editor
// needs to change a few bytes of a YAML file and copy the rest as it is.
//
//   tavlo::YAMLNodesResult r = tavlo::ReadYAMLNodes(text);
//   if (r.error) ...;                     // the same errors as ReadYAML, positioned
//   for (const tavlo::YAMLDocument& d : r.documents) {
//     const tavlo::YAMLNode& root = d.nodes[d.root];
//     for (std::uint32_t i = 0; i < root.size; ++i) {   // a mapping's entries
//       const tavlo::YAMLNode& key = d.key(root, i);
//       const tavlo::YAMLNode& value = d.value(root, i);
//     }
//   }
//
// Offsets count bytes of the text that was read; every span is half-open [begin, end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tavlo/read_error.hpp"
#include "tavlo/yaml_reader.hpp"

namespace tavlo {

struct YAMLSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t size() const noexcept { return end - begin; }
  friend bool operator==(const YAMLSpan&, const YAMLSpan&) = default;
};

enum class YAMLNodeKind : std::uint8_t { Scalar, Sequence, Mapping, Alias };

enum class YAMLStyle : std::uint8_t {
  // Scalars.
  Plain,
  SingleQuoted,
  DoubleQuoted,
  Literal,  // `|`
  Folded,   // `>`
  // Sequences and mappings.
  Block,
  Flow,
};

inline constexpr std::uint32_t kNoYAMLNode = 0xFFFFFFFF;

struct YAMLNode {
  YAMLNodeKind kind = YAMLNodeKind::Scalar;
  YAMLStyle style = YAMLStyle::Plain;
  // The node's text without its anchor and tag:
  //   plain scalar      the scalar's characters (a multi-line one up to its last character);
  //   quoted scalar     from the opening to the closing quote, both included;
  //   block scalar      from the `|` or `>` indicator to the end of its last non-blank line
  //                     (the line break after it is not included);
  //   flow collection   from `[` or `{` to `]` or `}`, both included;
  //   block collection  from its first `-`, key or `?` to the end of its last value;
  //   alias             `*name`.
  // A null written as nothing (`key:`) has an empty span where the value would be.
  YAMLSpan span;
  // Where the node's anchor or tag starts; span.begin when it has neither.
  std::size_t propertiesBegin = 0;
  // The anchor's name (without `&`), or the alias's name (without `*`); empty when none.
  std::string anchor;
  // The tag as written (`!!str`, `!local`, `!<tag:...>`); empty when none. A non-specific `!`
  // is kept as "!".
  std::string tag;
  // A scalar's content: quotes removed, escapes decoded, lines folded.
  std::string text;
  // A sequence's items or a mapping's entries.
  std::uint32_t size = 0;
  // Sequence: index in YAMLDocument::children of the first item. Mapping: of the first key;
  // each entry is a key then its value (so 2 * size indexes).
  std::uint32_t first = 0;
  // Alias: the index of the anchored node it refers to.
  std::uint32_t target = kNoYAMLNode;
  // The node's parent, kNoYAMLNode for the root.
  std::uint32_t parent = kNoYAMLNode;
};

struct YAMLDocument {
  // The documents partition the text: each one runs from where the previous one ended (0 for
  // the first) to where the next one starts (its directives or `---`), or the end of the text.
  // Comments and blank lines between two documents belong to the first, unless it ends with
  // `...` (that line is its last).
  YAMLSpan span;
  // Where `---` stands, when the document has it (else an empty span at span.begin).
  YAMLSpan startMarker;
  bool explicitStart = false;
  // `...` after the document.
  bool explicitEnd = false;
  // Every node; nodes[root] is the document's root, a parent comes before its children.
  std::vector<YAMLNode> nodes;
  // Child indexes into nodes, for YAMLNode::first.
  std::vector<std::uint32_t> children;
  std::uint32_t root = kNoYAMLNode;

  const YAMLNode& item(const YAMLNode& seq, std::uint32_t i) const {
    return nodes[children[seq.first + i]];
  }
  const YAMLNode& key(const YAMLNode& map, std::uint32_t i) const {
    return nodes[children[map.first + 2 * i]];
  }
  const YAMLNode& value(const YAMLNode& map, std::uint32_t i) const {
    return nodes[children[map.first + 2 * i + 1]];
  }
  // The node an alias refers to (followed through), or `node` itself.
  const YAMLNode& resolved(const YAMLNode& node) const {
    return node.kind == YAMLNodeKind::Alias ? nodes[node.target] : node;
  }
};

struct YAMLNodesResult {
  std::vector<YAMLDocument> documents;  // an empty text has none
  ReadError error;
};

// Reads every document of `text` with the limits of ReadYAML (nesting depth); aliases are
// not expanded here, so their cost is not counted.
[[nodiscard]] YAMLNodesResult ReadYAMLNodes(std::string_view text);

// ReadYAMLStream and ReadYAMLNodes in one walk over the text: each document's value goes to
// `each` (which returns false to stop) and the nodes are returned; an error of either is
// the result's error (and no documents).
[[nodiscard]] YAMLNodesResult ReadYAMLStreamAndNodes(
    std::string_view text, const std::function<bool(YAMLStreamDocument&&)>& each,
    YAMLReadOptions options = {});

}  // namespace tavlo
