// Positioned YAML nodes: the spans a splicing editor cuts by, for each way a node is written,
// and the documents of a stream partitioning the text.
#include "tavlo/formats/internal/yaml_nodes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavlo/json_reader.hpp"
#include "tavlo/testing/json_documents.hpp"
#include "tavlo/yaml_reader.hpp"
#include "tavlo/yaml_writer.hpp"

namespace tavlo {
namespace {

// The result is a view into `text`, which must outlive it. A span that begins past the end makes
// substr() throw.
std::string_view cut(std::string_view text, YAMLSpan s) { return text.substr(s.begin, s.size()); }

// The node reached from the root by `path`: map keys by text, list items by number.
const YAMLNode* at(const YAMLDocument& d, const std::vector<std::string>& path) {
  const YAMLNode* n = &d.nodes[d.root];
  for (const std::string& step : path) {
    // Aliases are followed before a step, not after the last one, so a path can lead through an
    // alias while a path that ends on one returns the alias node itself.
    n = &d.resolved(*n);
    bool found = false;
    // `!found` has to end the loop as soon as `n` moves to the child; otherwise the search would
    // go on among the child's own entries.
    for (std::uint32_t i = 0; i < n->size && !found; ++i) {
      if (n->kind == YAMLNodeKind::Mapping && d.key(*n, i).text == step) {
        n = &d.value(*n, i);
        found = true;
      } else if (n->kind == YAMLNodeKind::Sequence && std::to_string(i) == step) {
        n = &d.item(*n, i);
        found = true;
      }
    }
    if (!found) return nullptr;
  }
  return n;
}

// Each case finds one node by its path and checks its style, its span, and the wider range that
// also takes in its anchor and tag.
TEST(YAMLNodes, SpansOfEveryStyle) {
  struct Case {
    std::string text;
    std::vector<std::string> path;
    YAMLStyle style;
    // Null stands for the whole text without its trailing line feeds.
    const char* span;        // the node's text
    // Null means that the range with properties equals the span.
    const char* properties;  // from the anchor or tag to the node's end, when it has them
  };
  // One text holds most styles, nested and next to comments and blank lines, so a span that runs
  // on into its surroundings shows up as a mismatch.
  const std::string doc =
      "key: &x !!str \"quoted\"  # c\nb:\n  - 1\n  - |\n    lit\n    more\n\n"
      "  - {a: 1, \"b\": [x]}\nlast: plain text\n  goes on\n";
  // A block scalar's span starts at its `|` or `>` and stops before its last line break, even with
  // the keep sign `+` or with CRLF breaks; with no lines it is the indicator alone. A block
  // sequence starts at its first dash, so an anchor on the line above lies only in the range with
  // properties.
  const Case cases[] = {
      {doc, {}, YAMLStyle::Block, nullptr, nullptr},
      {doc, {"key"}, YAMLStyle::DoubleQuoted, "\"quoted\"", "&x !!str \"quoted\""},
      {doc,
       {"b"},
       YAMLStyle::Block,
       "- 1\n  - |\n    lit\n    more\n\n  - {a: 1, \"b\": [x]}",
       nullptr},
      {doc, {"b", "0"}, YAMLStyle::Plain, "1", nullptr},
      {doc, {"b", "1"}, YAMLStyle::Literal, "|\n    lit\n    more", nullptr},
      {doc, {"b", "2"}, YAMLStyle::Flow, "{a: 1, \"b\": [x]}", nullptr},
      {doc, {"b", "2", "b"}, YAMLStyle::Flow, "[x]", nullptr},
      {doc, {"last"}, YAMLStyle::Plain, "plain text\n  goes on", nullptr},
      {"a: 'it''s'\n", {"a"}, YAMLStyle::SingleQuoted, "'it''s'", nullptr},
      {"a: >+ # keep\n  x\n\nb: 1\n", {"a"}, YAMLStyle::Folded, ">+ # keep\n  x", nullptr},
      {"a: |\r\n  x\r\n  y\r\nb: 1\r\n", {"a"}, YAMLStyle::Literal, "|\r\n  x\r\n  y", nullptr},
      {"a: &anc\n  - 1\n", {"a"}, YAMLStyle::Block, "- 1", "&anc\n  - 1"},
      {"? a\n: b\n", {}, YAMLStyle::Block, "? a\n: b", nullptr},
      {"- [1, 2]\n- !t x\n", {"1"}, YAMLStyle::Plain, "x", "!t x"},
      {"a: |\nb: 1\n", {"a"}, YAMLStyle::Literal, "|", nullptr},
      // A single pair in a flow sequence is a mapping with no brackets of its own.
      {"- [a: b, c]\n", {"0", "0"}, YAMLStyle::Flow, "a: b", nullptr},
  };
  for (const Case& c : cases) {
    const YAMLNodesResult r = ReadYAMLNodes(c.text);
    ASSERT_FALSE(r.error) << c.text << r.error.picture;
    ASSERT_EQ(r.documents.size(), 1u) << c.text;
    const YAMLDocument& d = r.documents[0];
    const YAMLNode* n = at(d, c.path);
    ASSERT_NE(n, nullptr) << c.text;
    EXPECT_EQ(n->style, c.style) << c.text;
    std::string want = c.span ? c.span : c.text.substr(0, c.text.find_last_not_of('\n') + 1);
    EXPECT_EQ(cut(c.text, n->span), want) << c.text;
    // The range runs from the first property to the end of the node: for `- !t x` it is `!t x`,
    // while the span is just `x`.
    const std::string_view withProperties =
        std::string_view(c.text).substr(n->propertiesBegin, n->span.end - n->propertiesBegin);
    EXPECT_EQ(withProperties, c.properties ? c.properties : want) << c.text;
  }
}

TEST(YAMLNodes, KeysAliasesAndEmptyValues) {
  const std::string text = "a: &x [1]\nb: *x\n\"c d\":\ne: 1\n";
  const YAMLNodesResult r = ReadYAMLNodes(text);
  ASSERT_FALSE(r.error) << r.error.picture;
  const YAMLDocument& d = r.documents[0];
  const YAMLNode& root = d.nodes[d.root];
  ASSERT_EQ(root.size, 4u);
  // The span keeps the quotes as written, and the text has them removed.
  EXPECT_EQ(cut(text, d.key(root, 2).span), "\"c d\"");
  EXPECT_EQ(d.key(root, 2).text, "c d");
  const YAMLNode& alias = d.value(root, 1);
  EXPECT_EQ(alias.kind, YAMLNodeKind::Alias);
  EXPECT_EQ(cut(text, alias.span), "*x");
  // Addresses are compared because an alias must lead to the anchored node itself, not to an equal
  // one.
  EXPECT_EQ(&d.resolved(alias), &d.value(root, 0));
  EXPECT_EQ(d.value(root, 0).anchor, "x");
  const YAMLNode& empty = d.value(root, 2);
  // A key with nothing after its colon still gets a value node, of zero length, which keeps keys
  // and values in pairs.
  EXPECT_EQ(empty.span.size(), 0u);
  EXPECT_EQ(empty.parent, d.root);
  EXPECT_EQ(cut(text, root.span), "a: &x [1]\nb: *x\n\"c d\":\ne: 1");
}

// Each document begins where the one before it ended: here at 0, 12 and 25, up to the end at 41. A
// comment ahead of `---` goes with the document that follows, and `...` with the one it closes.
TEST(YAMLNodes, DocumentsPartitionTheStream) {
  const std::string text = "# head\na: 1\n---\nb: 2\n...\n# between\n--- c\n";
  const YAMLNodesResult r = ReadYAMLNodes(text);
  ASSERT_FALSE(r.error) << r.error.picture;
  ASSERT_EQ(r.documents.size(), 3u);
  EXPECT_EQ(cut(text, r.documents[0].span), "# head\na: 1\n");
  EXPECT_FALSE(r.documents[0].explicitStart);
  EXPECT_EQ(cut(text, r.documents[1].span), "---\nb: 2\n...\n");
  EXPECT_TRUE(r.documents[1].explicitStart);
  EXPECT_TRUE(r.documents[1].explicitEnd);
  // The marker is the three dashes alone, without the line break or any content after them.
  EXPECT_EQ(cut(text, r.documents[1].startMarker), "---");
  EXPECT_EQ(cut(text, r.documents[2].span), "# between\n--- c\n");
  const YAMLDocument& last = r.documents[2];
  EXPECT_EQ(cut(text, last.nodes[last.root].span), "c");
  // The values read from the same text have the same ranges.
  std::vector<YAMLSpan> ranges;
  // Returning true asks for the next document; the error that comes back converts to false when
  // the whole stream was read.
  ASSERT_FALSE(ReadYAMLStream(text, [&](YAMLStreamDocument&& doc) {
    ranges.push_back({doc.begin, doc.end});
    return true;
  }));
  ASSERT_EQ(ranges.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(ranges[i], r.documents[i].span);
}

// Every node of what the writer writes spans text that reads back, alone, as the same value.
TEST(YAMLNodes, EachSpanReadsAloneAsItsNode) {
  // The seeds are fixed, so a failing document comes up again on the next run.
  for (std::uint64_t seed = 1; seed <= 150; ++seed) {
    testing::JSONDocuments gen(seed, testing::JSONDocuments::kNotationKeys);
    const JSONReadResult original = ReadJSON(gen.document());
    if (original.error) continue;
    const auto yaml = ToYAML(original.value);
    ASSERT_TRUE(yaml.has_value());
    const YAMLNodesResult r = ReadYAMLNodes(*yaml);
    ASSERT_FALSE(r.error) << *yaml << r.error.picture;
    ASSERT_EQ(r.documents.size(), 1u);
    const YAMLDocument& d = r.documents[0];
    for (const YAMLNode& n : d.nodes) {
      // Collections are passed over, and so are empty scalars, which leave no text to read back.
      if (n.kind != YAMLNodeKind::Scalar || n.span.size() == 0) continue;
      // The lines of a block scalar depend on the indentation around it, which a cut leaves
      // behind.
      if (n.style == YAMLStyle::Literal || n.style == YAMLStyle::Folded) continue;
      const YAMLNodesResult alone = ReadYAMLNodes(cut(*yaml, n.span));
      ASSERT_FALSE(alone.error) << cut(*yaml, n.span);
      ASSERT_EQ(alone.documents.size(), 1u) << cut(*yaml, n.span);
      // Only the text is compared. Node 0 is the first one added, which for a lone scalar is the
      // root.
      EXPECT_EQ(alone.documents[0].nodes[0].text, n.text) << *yaml;
    }
  }
}

}  // namespace
}  // namespace tavlo
