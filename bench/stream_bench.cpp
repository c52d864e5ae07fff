// Streaming conversion of a large JSON text (about 45 MB of records) to /dev/null, on one
// thread and on several: the text is checked on the calling thread, then written in pieces.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "bench/records.hpp"
#include "tavlo/json/internal/plain_json_stream.hpp"
#include "tavlo/json_writer.hpp"

namespace {

const tavlo::PaddedText& recordsText() {
  static const tavlo::PaddedText text = [] {
    tavlo::OutputSink sink(-1);
    tavlo::WriteJSON(sink, tavlo::bench::makeRecords(200000), tavlo::JSONLayout::Compact,
                     tavlo::KeyOrder::Entered);
    return tavlo::PaddedText(sink.text());
  }();
  return text;
}

// Arguments: the output form (0 compact JSON, 1 YAML, 2 CBOR) and the threads.
void BM_StreamConvert(benchmark::State& state) {
  const tavlo::PaddedText& text = recordsText();
  tavlo::StreamOutput form;
  form.format = state.range(0) == 0   ? tavlo::StreamFormat::JSON
                : state.range(0) == 1 ? tavlo::StreamFormat::YAML
                                      : tavlo::StreamFormat::CBOR;
  const tavlo::StreamThreads threads{std::size_t(state.range(1))};
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (auto _ : state) {
    tavlo::OutputSink sink(fd);
    if (!tavlo::StreamPlainJSON(text, tavlo::ParseOptions{}, form, sink, threads))
      state.SkipWithError("the stream did not take the text");
    sink.finish();
  }
  ::close(fd);
  state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}

BENCHMARK(BM_StreamConvert)
    ->ArgsProduct({{0, 1, 2}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
