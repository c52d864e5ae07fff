// Editing YAML text where it lies, for programs that change a file and keep how it was
// written: each document of the stream that an edit changed is rewritten only where its value
// changed. Comments, blank lines, `---` and `...`, block scalars, flow collections, quoting,
// number spelling, line ends, the byte order mark and the final line break stay as they were;
// new entries and items follow the layout around them. The result is read back and compared
// with the edited values, so a splice that would read as anything else is refused.
//
//   std::vector<tavlo::Value> before;
//   tavlo::YAMLLayout layout;
//   tavlo::ReadError e = tavlo::ReadYAMLWithLayout(file, [&](tavlo::YAMLStreamDocument&& d) {
//     before.push_back(std::move(d.value));
//     return true;
//   }, {}, layout);
//   ... after = before, edited ...
//   tavlo::YAMLSpliceResult r = tavlo::SpliceYAMLText(file, layout, before, after);
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "tavlo/read_error.hpp"
#include "tavlo/yaml_reader.hpp"
#include "value/value.hpp"

namespace tavlo {

// The nodes themselves; their type is internal to the library.
struct YAMLNodesResult;

// Where every node of a YAML stream lies in its text, as ReadYAMLWithLayout found it.
class YAMLLayout {
 public:
  YAMLLayout();
  ~YAMLLayout();
  YAMLLayout(YAMLLayout&&) noexcept;
  YAMLLayout& operator=(YAMLLayout&&) noexcept;

  const YAMLNodesResult& nodes() const { return *nodes_; }
  YAMLNodesResult& nodes() { return *nodes_; }

 private:
  std::unique_ptr<YAMLNodesResult> nodes_;
};

// ReadYAMLStream, also recording in `layout` where each node lies (one walk over the text).
[[nodiscard]] ReadError ReadYAMLWithLayout(std::string_view text,
                                           const std::function<bool(YAMLStreamDocument&&)>& each,
                                           YAMLReadOptions options, YAMLLayout& layout);

struct YAMLSpliceResult {
  std::string text;     // the edited stream, when `problem` is empty
  std::string problem;  // why the edit cannot be spliced into the text
  // The edit reaches into a node that an alias also refers to: changing its text would change
  // the alias too, and rewriting the file would drop the anchor.
  bool shared = false;
};

// `text`, read as `layout` and as `before` (one value a document, in order), edited so that
// document i holds `after[i]`. `forceFloat`: the values were read with every number a Float.
[[nodiscard]] YAMLSpliceResult SpliceYAMLText(std::string_view text, const YAMLLayout& layout,
                                              std::span<const Value> before,
                                              std::span<const Value> after,
                                              bool forceFloat = false);

// What writing the values of `text` anew would drop: "comments", "anchors and aliases",
// "tags", "merge keys", "several documents", joined with ", "; empty when nothing but
// spelling and layout would change.
[[nodiscard]] std::string YAMLRewriteLoss(std::string_view text, const YAMLLayout& layout);

}  // namespace tavlo
