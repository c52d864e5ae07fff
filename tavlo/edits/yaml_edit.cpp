/*
 * Wraps the YAML splice behind a layout object that owns the positioned nodes of one read: reading
 * fills it, and the later calls need the same text again because they pair it with those nodes.
 */
#include "tavlo/yaml_edit.hpp"

#include "tavlo/edits/internal/yaml_splice.hpp"
#include "tavlo/formats/internal/yaml_nodes.hpp"

namespace tavlo {

YAMLLayout::YAMLLayout() : nodes_(std::make_unique<YAMLNodesResult>()) {}
// Defined here, where the node type is complete, as the owning pointer needs it to delete the
// nodes.
YAMLLayout::~YAMLLayout() = default;
YAMLLayout::YAMLLayout(YAMLLayout&&) noexcept = default;
YAMLLayout& YAMLLayout::operator=(YAMLLayout&&) noexcept = default;

ReadError ReadYAMLWithLayout(std::string_view text,
                             const std::function<bool(YAMLStreamDocument&&)>& each,
                             YAMLReadOptions options, YAMLLayout& layout) {
  layout.nodes() = ReadYAMLStreamAndNodes(text, each, options);
  return layout.nodes().error;
}

YAMLSpliceResult SpliceYAMLText(std::string_view text, const YAMLLayout& layout,
                                std::span<const Value> before, std::span<const Value> after,
                                bool forceFloat) {
  return detail::SpliceYAMLText(text, layout.nodes(), before, after, forceFloat);
}

std::string YAMLRewriteLoss(std::string_view text, const YAMLLayout& layout) {
  return detail::YAMLRewriteLoss(text, layout.nodes());
}

}  // namespace tavlo
