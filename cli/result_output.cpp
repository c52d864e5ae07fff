/*
 * Writes one value to the sink in the chosen format. The depth check comes first, then the two
 * options that reshape the result, keys and each, and only then the switch over the formats. Text
 * written here or by most writers gets its closing line feed at the end. An empty returned string
 * means success and any other is the message to show.
 */
#include "cli/result_output.hpp"

#include <optional>

#include "cli/line_format.hpp"
#include "tavlo/cbor_writer.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/nesting.hpp"
#include "tavlo/render.hpp"
#include "tavlo/yaml_writer.hpp"
#include "value/limits.hpp"

namespace tavlo::cli {

std::string WriteResultTo(OutputSink& sink, const Value& v, const Options& options, bool colors) {
  if (!NestsWithin(v, kMaxNestingDepth)) return NestingTooDeepForOutput();
  if (options.keys) {
    std::optional<Value> keys = KeysOf(v, options.sortKeys);
    if (!keys) return "--keys needs a map or a list, not " + std::string(KindName(v.kind()));
    Options rest = options;
    // Without this the call below would take the keys of the key list, and so on. All other
    // options still hold, so --each applies to the keys.
    rest.keys = false;
    return WriteResultTo(sink, *keys, rest, colors);
  }
  if (options.each) return WriteEachTo(sink, v, options, colors);
  bool lineFeed = true;
  const KeyOrder order = options.sortKeys ? KeyOrder::Sorted : KeyOrder::Entered;
  switch (options.output) {
    case OutputFormat::JSON:
      // Only a string at the top loses its quotes; one inside a list or map still goes through
      // WriteJSON.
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
      lineFeed = false;
      break;
    case OutputFormat::Lines:
      WriteLeafLines(sink, v, order);
      lineFeed = false;
      break;
  }
  if (lineFeed) sink.buffer().push_back('\n');
  return {};
}

}  // namespace tavlo::cli
