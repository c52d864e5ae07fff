// The YAML parser's events with the byte spans of the nodes they start and end, for the
// readers that build values (yaml_reader.cpp) and positioned nodes (yaml_nodes.cpp) from
// one walk over the text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tavlo/formats/internal/yaml_nodes.hpp"
#include "tavlo/read_error.hpp"

namespace tavlo::detail {

// What a node carries besides its content. The views live until the handler returns.
struct YAMLProperties {
  std::string_view anchor;   // without `&`; empty when none
  std::string_view tag;      // resolved (`tag:yaml.org,2002:str`, `!local`); empty when none
  std::string_view written;  // the tag as written (`!!str`)
  std::size_t begin = 0;     // where the first of them starts (the node's start when none)
};

class YAMLEventHandler {
 public:
  virtual ~YAMLEventHandler() = default;
  // `marker`: where `---` stands (empty at the content's start when implicit).
  virtual bool documentStart(YAMLSpan marker, bool explicitStart) = 0;
  // `span`: the document's share of the text (see YAMLDocument::span).
  virtual bool documentEnd(YAMLSpan span, bool explicitEnd) = 0;
  virtual bool scalar(std::string_view text, YAMLStyle style, YAMLSpan span,
                      const YAMLProperties& properties) = 0;
  virtual bool alias(std::string_view name, YAMLSpan span) = 0;
  // `begin`: the collection's start; its span comes with collectionEnd.
  virtual bool collectionStart(bool mapping, YAMLStyle style, std::size_t begin,
                               const YAMLProperties& properties) = 0;
  virtual bool collectionEnd(YAMLSpan span) = 0;
  // Set by a handler that returns false: the reason and where.
  std::string failure;
  std::size_t failureAt = 0;
};

// Hands every event to two handlers, the first first; stops when either stops, with its
// failure.
class YAMLEventTee final : public YAMLEventHandler {
 public:
  YAMLEventTee(YAMLEventHandler& first, YAMLEventHandler& second)
      : first_(first), second_(second) {}
  bool documentStart(YAMLSpan marker, bool explicitStart) override {
    return both([&](YAMLEventHandler& h) { return h.documentStart(marker, explicitStart); });
  }
  bool documentEnd(YAMLSpan span, bool explicitEnd) override {
    return both([&](YAMLEventHandler& h) { return h.documentEnd(span, explicitEnd); });
  }
  bool scalar(std::string_view text, YAMLStyle style, YAMLSpan span,
              const YAMLProperties& properties) override {
    return both([&](YAMLEventHandler& h) { return h.scalar(text, style, span, properties); });
  }
  bool alias(std::string_view name, YAMLSpan span) override {
    return both([&](YAMLEventHandler& h) { return h.alias(name, span); });
  }
  bool collectionStart(bool mapping, YAMLStyle style, std::size_t begin,
                       const YAMLProperties& properties) override {
    return both(
        [&](YAMLEventHandler& h) { return h.collectionStart(mapping, style, begin, properties); });
  }
  bool collectionEnd(YAMLSpan span) override {
    return both([&](YAMLEventHandler& h) { return h.collectionEnd(span); });
  }

 private:
  template <typename Event>
  bool both(const Event& event) {
    for (YAMLEventHandler* h : {&first_, &second_}) {
      if (!event(*h)) {
        failure = h->failure;
        failureAt = h->failureAt;
        return false;
      }
    }
    return true;
  }
  YAMLEventHandler& first_;
  YAMLEventHandler& second_;
};

// The handler that ReadYAMLNodes walks the text with, filling `out`.
std::unique_ptr<YAMLEventHandler> MakeYAMLNodeBuilder(std::vector<YAMLDocument>& out);

// Walks the YAML stream `text`, calling `handler` for each event, until the end, a handler
// returning false (its failure becomes the error) or a syntax error. Collections nest at
// most kMaxNestingDepth deep. Returns the error, empty on success.
[[nodiscard]] ReadError WalkYAML(std::string_view text, YAMLEventHandler& handler);

}  // namespace tavlo::detail
