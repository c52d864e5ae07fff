/*
 * Turns the events of a YAML walk into flat documents: nodes sit in one vector and refer to each
 * other by index, and each collection's children are a run in a second vector. Events must nest,
 * because a new node is attached to the innermost open collection, and closing that collection
 * pops it and writes its run. ReadYAMLNodes() drives the walk with this handler alone, while the
 * factory hands the handler out so that it can share a walk with another one.
 */
#include "tavlo/formats/internal/yaml_nodes.hpp"

#include <algorithm>
#include <new>
#include <unordered_map>

#include "tavlo/formats/internal/yaml_events.hpp"

namespace tavlo {

namespace {

class NodeBuilder final : public detail::YAMLEventHandler {
 public:
  explicit NodeBuilder(std::vector<YAMLDocument>& out) : out_(out) {}

  bool documentStart(YAMLSpan marker, bool explicitStart) override {
    doc_ = YAMLDocument();
    doc_.startMarker = marker;
    doc_.explicitStart = explicitStart;
    anchors_.clear();
    return true;
  }

  bool documentEnd(YAMLSpan span, bool explicitEnd) override {
    doc_.span = span;
    doc_.explicitEnd = explicitEnd;
    out_.push_back(std::move(doc_));
    doc_ = YAMLDocument();
    return true;
  }

  bool scalar(std::string_view text, YAMLStyle style, YAMLSpan span,
              const detail::YAMLProperties& p) override {
    YAMLNode& n = add(YAMLNodeKind::Scalar, style, span, p);
    n.text = std::string(text);
    return true;
  }

  bool alias(std::string_view name, YAMLSpan span) override {
    const auto it = anchors_.find(std::string(name));
    if (it == anchors_.end()) {
      failure = "unknown alias \"*" + std::string(name) + "\"";
      failureAt = span.begin;
      return false;
    }
    YAMLNode& n = add(YAMLNodeKind::Alias, YAMLStyle::Plain, span, {});
    n.anchor = std::string(name);
    n.target = it->second;
    return true;
  }

  bool collectionStart(bool mapping, YAMLStyle style, std::size_t begin,
                       const detail::YAMLProperties& p) override {
    add(mapping ? YAMLNodeKind::Mapping : YAMLNodeKind::Sequence, style, {begin, begin}, p);
    // Kept as an index, since a reference into `nodes` would dangle once later nodes make the
    // vector grow.
    open_.push_back({std::uint32_t(doc_.nodes.size() - 1), {}});
    return true;
  }

  bool collectionEnd(YAMLSpan span) override {
    Open o = std::move(open_.back());
    open_.pop_back();
    YAMLNode& n = doc_.nodes[o.node];
    n.span = span;
    // An implicit mapping's start is known only once its first key is read.
    n.propertiesBegin =
        n.anchor.empty() && n.tag.empty() ? span.begin : std::min(n.propertiesBegin, span.begin);
    // Runs are written when a collection closes, so an inner one comes before its parent's. `[1,
    // [2]]` has nodes 0 to 3 in reading order and children {3, 1, 2}: the inner list has first 0,
    // the outer one first 1 and size 2.
    n.first = std::uint32_t(doc_.children.size());
    // A mapping's children alternate key and value, so four children make a size of 2.
    n.size =
        std::uint32_t(n.kind == YAMLNodeKind::Mapping ? o.children.size() / 2 : o.children.size());
    doc_.children.insert(doc_.children.end(), o.children.begin(), o.children.end());
    return true;
  }

 private:
  struct Open {
    std::uint32_t node;
    std::vector<std::uint32_t> children;
  };

  YAMLNode& add(YAMLNodeKind kind, YAMLStyle style, YAMLSpan span,
                const detail::YAMLProperties& p) {
    const auto index = std::uint32_t(doc_.nodes.size());
    // The reference returned from here holds only until the next node is added.
    YAMLNode& n = doc_.nodes.emplace_back();
    n.kind = kind;
    n.style = style;
    n.span = span;
    n.propertiesBegin = p.anchor.empty() && p.written.empty() ? span.begin : p.begin;
    n.anchor = std::string(p.anchor);
    n.tag = std::string(p.written);
    // A repeated anchor name takes the later node; aliases already read keep the index they
    // stored.
    if (!p.anchor.empty()) anchors_[n.anchor] = index;
    if (open_.empty()) {
      doc_.root = index;
    } else {
      n.parent = open_.back().node;
      open_.back().children.push_back(index);
    }
    return n;
  }

  std::vector<YAMLDocument>& out_;
  YAMLDocument doc_;
  std::vector<Open> open_;
  std::unordered_map<std::string, std::uint32_t> anchors_;
};

}  // namespace

namespace detail {

std::unique_ptr<YAMLEventHandler> MakeYAMLNodeBuilder(std::vector<YAMLDocument>& out) {
  return std::make_unique<NodeBuilder>(out);
}

}  // namespace detail

YAMLNodesResult ReadYAMLNodes(std::string_view text) {
  YAMLNodesResult result;
  try {
    NodeBuilder builder(result.documents);
    result.error = detail::WalkYAML(text, builder);
  } catch (const std::bad_alloc&) {
    result.error = ReadErrorWithoutPosition("out of memory while reading YAML");
  }
  // Documents finished before the error are dropped too, so a caller gets the whole stream or
  // nothing.
  if (result.error) result.documents.clear();
  return result;
}

}  // namespace tavlo
