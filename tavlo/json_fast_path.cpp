#include "tavlo/internal/json_fast_path.hpp"

#include "tavlo/internal/plain_json.hpp"

namespace tavlo {

namespace {

// Builds the Value while walking the document with the On-Demand parser, so no parsed tape
// is kept next to the tree.
std::optional<Value> buildPlainJSON(simdjson::padded_string_view input,
                                    const ParseOptions& options) {
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  if (parser.iterate(input).get(doc)) return std::nullopt;
  detail::PlainJSONReader reader(options);
  Value out;
  if (!reader.buildRoot(doc, out)) return std::nullopt;
  return out;
}

}  // namespace

std::optional<Value> UnmarshalPlainJSON(std::string_view input, const ParseOptions& options) {
  if (!detail::canStartJSON(input)) return std::nullopt;
  // The parser reads a little past the end of its input, so it gets a padded copy.
  const simdjson::padded_string padded(input);
  return buildPlainJSON(padded, options);
}

std::optional<Value> UnmarshalPlainJSON(const PaddedText& input, const ParseOptions& options) {
  if (!detail::canStartJSON(input.view())) return std::nullopt;
  return buildPlainJSON(detail::paddedView(input), options);
}

}  // namespace tavlo
