// The format writers in every output form, driven by a Value (WriteJSON, WriteYAML,
// WriteCBOR) and by the streamed conversion's walk over the same value's JSON text, on one
// thread, to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "bench/records.hpp"
#include "tavlo/cbor_writer.hpp"
#include "tavlo/json/internal/plain_json_stream.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/yaml_writer.hpp"

namespace {

using tavlo::JSONColor;
using tavlo::JSONLayout;
using tavlo::KeyOrder;

// Both writers start from this one value: the tree writer takes it directly, the stream writer
// through the text made from it below.
const tavlo::Value& records() {
  static const tavlo::Value data = tavlo::bench::makeRecords(100'000);
  return data;
}

// With a few escapes and non-ASCII names, as piped text often has.
const tavlo::PaddedText& recordsText() {
  // The sink gets -1 instead of an open descriptor, and the JSON is read back from its text().
  static const tavlo::PaddedText text = [] {
    tavlo::OutputSink sink(-1);
    tavlo::WriteJSON(sink, records(), JSONLayout::Compact);
    const std::string_view plain = sink.text();
    std::string s;
    // Copies the text up to each "city" key and puts an escaped key in its place. For {"city":1}
    // the match is at 1, so { and the new key are appended, at becomes 7, and the next pass
    // appends :1}.
    for (std::size_t at = 0;;) {
      const std::size_t next = plain.find("\"city\"", at);
      // This must come before the npos test: on the last pass substr clips the huge count and
      // copies the tail.
      s.append(plain.substr(at, next - at));
      if (next == std::string_view::npos) break;
      s.append("\"cit\\u00e9\"");
      // The searched key is 6 characters long with its quotes; its replacement has 11, so each
      // match adds 5 bytes.
      at = next + 6;
    }
    return tavlo::PaddedText(s);
  }();
  return text;
}

// The forms: compact, indented, sorted and coloured JSON; YAML and sorted YAML; CBOR and
// sorted CBOR.
struct Form {
  tavlo::StreamFormat format;
  // The tree writer uses layout and color for JSON only; its YAML and CBOR calls take just the
  // order.
  JSONLayout layout;
  KeyOrder order;
  JSONColor color;
};
// The benchmark argument indexes this table and kFormNames alike, so a new row needs a name at the
// same position and a wider DenseRange below.
constexpr Form kForms[] = {
    {tavlo::StreamFormat::JSON, JSONLayout::Compact, KeyOrder::Entered, JSONColor::Off},
    {tavlo::StreamFormat::JSON, JSONLayout::Indented, KeyOrder::Entered, JSONColor::Off},
    {tavlo::StreamFormat::JSON, JSONLayout::Indented, KeyOrder::Sorted, JSONColor::Off},
    {tavlo::StreamFormat::JSON, JSONLayout::Indented, KeyOrder::Entered, JSONColor::Terminal},
    {tavlo::StreamFormat::YAML, JSONLayout::Compact, KeyOrder::Entered, JSONColor::Off},
    {tavlo::StreamFormat::YAML, JSONLayout::Compact, KeyOrder::Sorted, JSONColor::Off},
    {tavlo::StreamFormat::CBOR, JSONLayout::Compact, KeyOrder::Entered, JSONColor::Off},
    {tavlo::StreamFormat::CBOR, JSONLayout::Compact, KeyOrder::Sorted, JSONColor::Off},
};
const char* const kFormNames[] = {"compact", "pretty", "sorted", "color",
                                  "yaml",    "yaml-S", "cbor",   "cbor-S"};

void BM_TreeWriter(benchmark::State& state) {
  const Form& form = kForms[state.range(0)];
  state.SetLabel(kFormNames[state.range(0)]);
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (auto _ : state) {
    // Each iteration gets its own sink, so no output carries over from the one before.
    tavlo::OutputSink sink(fd);
    switch (form.format) {
      case tavlo::StreamFormat::JSON:
        tavlo::WriteJSON(sink, records(), form.layout, form.order, form.color);
        break;
      case tavlo::StreamFormat::YAML:
        tavlo::WriteYAML(sink, records(), form.order);
        break;
      case tavlo::StreamFormat::CBOR:
        tavlo::WriteCBOR(sink, records(), form.order);
        break;
    }
    sink.finish();
  }
  ::close(fd);
}

void BM_StreamWriter(benchmark::State& state) {
  const Form& form = kForms[state.range(0)];
  state.SetLabel(kFormNames[state.range(0)]);
  // Fetched before the loop, so building the text is not timed.
  const tavlo::PaddedText& text = recordsText();
  tavlo::StreamOutput output;
  output.format = form.format;
  output.layout = form.layout;
  output.order = form.order;
  output.color = form.color;
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (auto _ : state) {
    tavlo::OutputSink sink(fd);
    // No thread settings are passed here. A false return means the text was not taken, and is
    // reported as an error rather than timed as a conversion.
    if (!tavlo::StreamPlainJSON(text, tavlo::ParseOptions{}, output, sink))
      state.SkipWithError("the stream did not take the text");
    sink.finish();
  }
  ::close(fd);
  // Counts the JSON text read, not the output written, so the rates of the forms share one base.
  state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}

// DenseRange includes both ends: 0 to 7 runs the eight forms.
BENCHMARK(BM_TreeWriter)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamWriter)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
