// The YAML readers on any bytes: a value or an error, never a crash, a hang or unbounded
// memory (aliases and nesting are bounded). The value reader, the stream reader and the
// positioned reader agree on what they accept and on the documents; the documents partition
// the text, and every node's span lies inside its parent's and its document's.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/testing/check.hpp"
#include "tavlo/formats/internal/yaml_nodes.hpp"
#include "tavlo/yaml_reader.hpp"

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = {
    "a: 1\n",
    "- x\n",
    "&a [1]\n",
    "*a",
    "b: *a\n",
    "---\n",
    "...\n",
    "? ",
    ": ",
    "{",
    "[",
    "'",
    "\"",
    "!!binary ",
    "!!str ",
    "~",
    "0x1F",
    "0o17",
    ".inf",
    "2020-01-01T12:00:00Z",
    "#",
    "|\n",
    ">\n",
    "  ",
    "\t",
    "\xff",
    "a: &x {b: *x}\n",
    "a: 1\n---\nb: 2\n...\n--- c\n",
    "base: &b {x: 1}\nuse:\n  <<: *b\n  y: 2\n",
    "- &s [1, 2]\n- <<: [*s]\n",
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tavlo::YAMLReadResult one = tavlo::ReadYAML(text);
  std::vector<tavlo::YAMLStreamDocument> docs;
  const tavlo::ReadError streamError = tavlo::ReadYAMLStream(text, [&](auto&& d) {
    docs.push_back(std::move(d));
    return true;
  });
  const tavlo::YAMLNodesResult nodes = tavlo::ReadYAMLNodes(text);
  // The positioned reader does not expand aliases, so it may take what the others refuse.
  if (!nodes.error) {
    std::size_t at = 0;
    for (const tavlo::YAMLDocument& d : nodes.documents) {
      tavlo::fuzzing::Require(
          d.span.begin == at && d.span.begin <= d.span.end && d.span.end <= size,
          "the documents do not partition the text", text);
      at = d.span.end;
      for (const tavlo::YAMLNode& n : d.nodes) {
        tavlo::fuzzing::Require(
            n.span.begin <= n.span.end && n.span.end <= size && n.propertiesBegin <= n.span.begin,
            "a span outside the text", text);
        if (n.parent == tavlo::kNoYAMLNode || n.span.size() == 0) continue;
        const tavlo::YAMLNode& p = d.nodes[n.parent];
        tavlo::fuzzing::Require(p.span.begin <= n.propertiesBegin && n.span.end <= p.span.end,
                                "a node outside its parent", text);
      }
    }
    if (!nodes.documents.empty())
      tavlo::fuzzing::Require(at == size, "the documents end early", text);
  } else {
    tavlo::fuzzing::Require(bool(streamError), "only the positioned reader refuses", text);
  }
  // Both in one walk: the values and nodes of the separate readers, or the stream's error.
  {
    std::vector<tavlo::Value> values;
    const tavlo::YAMLNodesResult both = tavlo::ReadYAMLStreamAndNodes(text, [&](auto&& d) {
      values.push_back(std::move(d.value));
      return true;
    });
    tavlo::fuzzing::Require(bool(both.error) == bool(streamError) &&
                                (!streamError || both.error.picture == streamError.picture),
                            "reading values and nodes in one walk fails otherwise", text);
    if (!streamError) {
      tavlo::fuzzing::Require(
          values.size() == docs.size() && both.documents.size() == nodes.documents.size(),
          "reading values and nodes in one walk sees other documents", text);
      for (std::size_t i = 0; i < values.size(); ++i)
        tavlo::fuzzing::Require(tavlo::SameValueInOrder(values[i], docs[i].value),
                                "reading values and nodes in one walk gives other values", text);
      for (std::size_t i = 0; i < both.documents.size(); ++i)
        tavlo::fuzzing::Require(
            both.documents[i].span == nodes.documents[i].span &&
                both.documents[i].nodes.size() == nodes.documents[i].nodes.size(),
            "reading values and nodes in one walk gives other nodes", text);
    }
  }
  if (!streamError) {
    tavlo::fuzzing::Require(!nodes.error && nodes.documents.size() == docs.size(),
                            "the readers see different documents", text);
    tavlo::fuzzing::Require(bool(one.error) == (docs.size() > 1),
                            "ReadYAML and the stream disagree", text);
  }
  return 0;
}
