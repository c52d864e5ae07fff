// A Value written in the middle of a streamed conversion, through the walk's own writer and
// output chunks, comes out as the tree writer writes it at that place: at the root, as an
// item of a list and as a member's value, in every form. (A patched stream writes the
// values it changes this way.)
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tavlo/formats/internal/cbor_event_writer.hpp"
#include "tavlo/formats/internal/json_event_writer.hpp"
#include "tavlo/formats/internal/yaml_event_writer.hpp"
#include "tavlo/json/internal/stream_walk.hpp"
#include "tavlo/testing/json_documents.hpp"
#include "tavlo/testing/stream_forms.hpp"
#include "value/time.hpp"

namespace tavlo {
namespace {

using detail::stream::TextWalk;
using namespace tavlo::testing;

class Collect final : public detail::stream::ChunkTarget {
 public:
  void take(std::string& chunk, std::size_t n) override { text.append(chunk.data(), n); }
  std::string text;
};

// What `events(walk)` writes through the streamed writer of `form`.
template <class Events>
std::string inStream(const StreamOutput& form, Events&& events) {
  const PaddedText empty;
  const detail::ConversionPlan plan;
  Collect out;
  const bool sorted = form.order == KeyOrder::Sorted;
  auto run = [&](auto& walk) {
    walk.writer().startDocument();
    events(walk);
    walk.finish();
  };
  switch (form.format) {
    case StreamFormat::JSON: {
      TextWalk<detail::JSONEventWriter> walk(empty, out, false, sorted, plan, form.layout,
                                             form.color);
      run(walk);
      break;
    }
    case StreamFormat::YAML: {
      TextWalk<detail::YAMLEventWriter> walk(empty, out, false, sorted, plan);
      run(walk);
      break;
    }
    case StreamFormat::CBOR: {
      TextWalk<detail::CBOREventWriter> walk(empty, out, false, sorted, plan);
      run(walk);
      break;
    }
  }
  return out.text;
}

// Values the generated JSON documents do not bring: every kind, keys of any kind, text
// that is not valid UTF-8, and texts longer than a chunk.
std::vector<Value> otherValues() {
  std::vector<Value> values;
  Time when;
  when.seconds = 1714557600;
  when.nanos = 5000;
  values.push_back(Value::FromTime(when));
  values.push_back(Value::FromBytes(std::string("\x00\xff\x10 bytes", 9)));
  values.push_back(Value(std::numeric_limits<double>::infinity()));
  values.push_back(Value(std::nan("")));
  values.push_back(Value(-0.0));
  values.push_back(Value(std::uint64_t(18446744073709551615u)));
  values.push_back(Value("bad \xc3 text \xff"));
  values.push_back(Value(std::string(3 << 20, 'x') + "\xc3\xa9\n"));
  values.push_back(Value::FromBytes(std::string(2 << 20, '\x01')));
  Value any = Value::NewAnyMap();
  any.asAnyMap().set(Value(std::int64_t(2)), Value("two"));
  any.asAnyMap().set(Value("10"), Value::NewList());
  any.asAnyMap().set(Value(std::int64_t(10)), Value::NewMap());
  any.asAnyMap().set(Value(1.5), Value(true));
  values.push_back(any);
  Value names = Value::NewMap();
  names.asMap().set("b\xff", Value("invalid name"));
  names.asMap().set(std::string(1001, 'k'), Value(std::int64_t(1)));
  names.asMap().set("z", Value::NewList());
  names.asMap().set("aa", any);
  values.push_back(names);
  Value list = Value::NewList();
  Value inner = Value::NewList();
  inner.asList().push_back(any);
  list.asList().push_back(names);
  list.asList().push_back(inner);
  values.push_back(list);
  return values;
}

std::vector<Value> testValues() {
  std::vector<Value> values = otherValues();
  for (std::uint64_t seed = 1; values.size() < 400; ++seed) {
    JSONDocuments gen(seed);
    const UnmarshalResult read = Unmarshal(gen.document(), ParseOptions{});
    if (!read.error) values.push_back(read.value);
  }
  return values;
}

TEST(StreamValue, WritesWhatTheTreeWriterWritesAtThatPlace) {
  const std::vector<Value> values = testValues();
  const Value second = values[values.size() / 2];
  for (const StreamOutput& form : StreamForms()) {
    for (std::size_t i = 0; i < values.size() && !::testing::Test::HasFailure(); ++i) {
      const Value& v = values[i];
      const std::string label = DescribeForm(form) + ", value " + std::to_string(i);
      EXPECT_EQ(inStream(form, [&](auto& walk) { walk.writeValue(v, 0); }), TreeOutput(v, form))
          << label << " at the root";

      Value list = Value::NewList();
      list.asList().push_back(v);
      list.asList().push_back(second);
      EXPECT_EQ(inStream(form,
                         [&](auto& walk) {
                           walk.writer().beginList(0, 2);
                           walk.writer().item(0, true);
                           walk.writeValue(v, 1);
                           walk.writer().item(0, false);
                           walk.writeValue(second, 1);
                           walk.writer().end(0, true, false);
                         }),
                TreeOutput(list, form))
          << label << " in a list";

      // Names in the order of every sorted form too.
      Value map = Value::NewMap();
      map.asMap().set("a", v);
      map.asMap().set("bb", second);
      EXPECT_EQ(inStream(form,
                         [&](auto& walk) {
                           walk.writer().beginMap(0, 2);
                           walk.writer().name(0, true, "a");
                           walk.writeValue(v, 1);
                           walk.writer().name(0, false, "bb");
                           walk.writeValue(second, 1);
                           walk.writer().end(0, false, false);
                         }),
                TreeOutput(map, form))
          << label << " as a member";
    }
  }
}

}  // namespace
}  // namespace tavlo
