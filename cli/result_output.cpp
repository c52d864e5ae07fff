/*
 * Turns one result into output: a value nested beyond the limit is refused first, then the format
 * picks a writer, which is handed the sink or returns a finished string to append, and text
 * formats get a closing line feed.
 */
#include "cli/result_output.hpp"

#include "tavlo/cbor_writer.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/nesting.hpp"
#include "tavlo/render.hpp"
#include "tavlo/yaml_writer.hpp"
#include "value/limits.hpp"

namespace tavlo::cli {

std::string WriteResultTo(OutputSink& sink, const Value& v, const Options& options, bool colors) {
  if (!NestsWithin(v, kMaxNestingDepth)) return NestingTooDeepForOutput();
  bool lineFeed = true;
  const KeyOrder order = options.sortKeys ? KeyOrder::Sorted : KeyOrder::Entered;
  switch (options.output) {
    case OutputFormat::JSON:
      // Raw applies to the top value only: an array of strings still goes through WriteJSON.
      if (options.raw && v.isString()) {
        sink.buffer() += v.asString();
      } else if (options.raw && v.isBytes()) {
        sink.buffer() += v.asString();
        lineFeed = false;  // bytes go out exactly as they are
      } else {
        WriteJSON(sink, v, options.compact ? JSONLayout::Compact : JSONLayout::Indented, order,
                  colors ? JSONColor::Terminal : JSONColor::Off);
      }
      break;
    case OutputFormat::CLI:
      sink.buffer() += MarshalCLI(v);
      break;
    case OutputFormat::Pretty:
      sink.buffer() += MarshalPretty(v);
      break;
    case OutputFormat::YAML:
      WriteYAML(sink, v, order);
      break;
    case OutputFormat::CBOR:
      WriteCBOR(sink, v, order);
      // A trailing 0x0A would decode as one more CBOR item, the integer 10.
      lineFeed = false;
      break;
  }
  if (lineFeed) sink.buffer().push_back('\n');
  return {};
}

}  // namespace tavlo::cli
