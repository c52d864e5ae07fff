// The event walk against the strict reader, its reference: on generated documents, every
// span an event gives holds exactly what the reader reads there (each scalar's value, each
// name, each whole container), the values rebuilt from the events are the document, and the
// walk takes a text exactly when the walked tree builder does.
#include "tavlo/json/internal/json_events.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavlo/json/internal/plain_json.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/testing/describe_for_test.hpp"
#include "tavlo/testing/json_documents.hpp"

namespace tavlo::detail {
namespace {

using Kind = JSONEvent::Kind;

// Rebuilds the document from the events, reading each scalar from its span alone, and checks
// each name's and container's span against the reader on the way.
class Rebuild {
 public:
  explicit Rebuild(std::string_view text) : text_(text) {}

  bool operator()(const JSONEvent& e) {
    const std::string_view at = text_.substr(e.span.begin, e.span.end - e.span.begin);
    switch (e.kind) {
      case Kind::BeginObject:
      case Kind::BeginArray:
        EXPECT_EQ(at, e.kind == Kind::BeginObject ? "{" : "[");
        open_.push_back(e.kind == Kind::BeginObject ? Value::NewMap() : Value::NewList());
        names_.emplace_back();
        break;
      case Kind::EndObject:
      case Kind::EndArray: {
        Value done = std::move(open_.back());
        open_.pop_back();
        names_.pop_back();
        EXPECT_EQ(e.count, done.isMap() ? done.asMap().size() : done.asList().size());
        const JSONReadResult alone = ReadJSON(at);
        EXPECT_TRUE(alone.error.message.empty()) << at;
        EXPECT_EQ(testing::Describe(alone.value), testing::Describe(done)) << at;
        place(std::move(done));
        break;
      }
      case Kind::Name: {
        const JSONReadResult alone = ReadJSON(at);
        EXPECT_TRUE(alone.value.isString()) << at;
        if (alone.value.isString()) {
          EXPECT_EQ(alone.value.asString(), e.name);
        }
        names_.back() = std::string(e.name);
        break;
      }
      case Kind::Scalar: {
        EXPECT_EQ(at.front(), e.first);
        const JSONReadResult alone = ReadJSON(at);
        EXPECT_TRUE(alone.error.message.empty()) << at;
        place(alone.value);
        break;
      }
    }
    ++events;
    return true;
  }

  Value root;
  std::size_t events = 0;

 private:
  void place(Value v) {
    if (open_.empty()) {
      root = std::move(v);
    } else if (open_.back().isMap()) {
      open_.back().asMap().set(names_.back(), std::move(v));
    } else {
      open_.back().asList().push_back(std::move(v));
    }
  }

  std::string_view text_;
  std::vector<Value> open_;
  std::vector<std::string> names_;
};

TEST(JSONEvents, SpansHoldWhatTheReaderReadsThere) {
  const ParseOptions options;
  std::size_t walked = 0;
  for (std::uint64_t seed = 0; seed < 600; ++seed) {
    const std::string doc = testing::JSONDocuments(seed).document();
    SCOPED_TRACE(doc);
    const PaddedText text = PaddedText::Adopt(doc);
    Rebuild rebuild(doc);
    // Small chunks put chunk ends everywhere.
    const bool took = WalkJSONEvents(text, options, rebuild, JSONEventChecks::Full, 64);
    const std::optional<Value> built = BuildWalkedJSON(text, options);
    ASSERT_EQ(took, built.has_value());
    if (!took) continue;
    ++walked;
    EXPECT_EQ(testing::Describe(rebuild.root), testing::Describe(*built));

    // A text checked elsewhere: the same events with brackets only followed.
    Rebuild again(doc);
    ASSERT_TRUE(WalkJSONEvents(text, options, again, JSONEventChecks::BracketsOnly));
    EXPECT_EQ(again.events, rebuild.events);
  }
  EXPECT_GT(walked, 100u);
}

TEST(JSONEvents, AVisitorStopsTheWalk) {
  const PaddedText text = PaddedText::Adopt(R"({"a": [1, 2, 3], "b": {"c": null}})");
  std::size_t seen = 0;
  EXPECT_FALSE(WalkJSONEvents(text, ParseOptions{}, [&](const JSONEvent& e) {
    ++seen;
    return e.kind != Kind::Scalar;
  }));
  EXPECT_EQ(seen, 4u);  // {, "a", [, 1
}

TEST(JSONEvents, SpansOfAnIndentedDocument) {
  const std::string doc = "  {\n  \"a\" : [ 1 , \"x\\n\" ],\n  \"b\":{}\n}\n";
  std::vector<std::string> seen;
  ASSERT_TRUE(WalkJSONEvents(PaddedText::Adopt(doc), ParseOptions{}, [&](const JSONEvent& e) {
    seen.push_back(std::to_string(int(e.kind)) + ":" +
                   doc.substr(e.span.begin, e.span.end - e.span.begin));
    return true;
  }));
  const std::vector<std::string> want = {"0:{",        "4:\"a\"",
                                         "2:[",        "5:1",
                                         "5:\"x\\n\"", "3:[ 1 , \"x\\n\" ]",
                                         "4:\"b\"",    "0:{",
                                         "1:{}",       "1:" + doc.substr(2, doc.size() - 3)};
  EXPECT_EQ(seen, want);
}

}  // namespace
}  // namespace tavlo::detail
