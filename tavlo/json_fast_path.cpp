/*
 * Builds a Value straight from JSON text with simdjson's on-demand parser, giving nullopt whenever
 * the text is not taken. Both entry points screen the text first, then share one builder and
 * differ only in where the padding comes from.
 */
#include "tavlo/internal/json_fast_path.hpp"

#include "tavlo/internal/plain_json.hpp"

namespace tavlo {

namespace detail {

std::optional<Value> BuildPlainJSON(simdjson::padded_string_view input, const ParseOptions& options,
                                    std::size_t arenaFrom) {
  // The document iterates over this parser's buffers, so the parser must outlive buildRoot.
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  if (parser.iterate(input).get(doc)) return std::nullopt;
  std::optional<ArenaBuilder> arena;
  // Inputs below `arenaFrom` bytes get no arena, and the reader is then handed a null pointer.
  if (input.size() >= arenaFrom) arena.emplace();
  PlainJSONReader reader(options, arena ? &arena->get() : nullptr);
  Value out;
  if (!reader.buildRoot(doc, out)) return std::nullopt;
  return out;
}

}  // namespace detail

std::optional<Value> UnmarshalPlainJSON(std::string_view input, const ParseOptions& options) {
  // Screening before the copy means rejected text costs no allocation.
  if (!detail::canStartJSON(input)) return std::nullopt;
  // The parser reads a little past the end of its input, so it gets a padded copy.
  const simdjson::padded_string padded(input);
  return detail::BuildPlainJSON(padded, options);
}

std::optional<Value> UnmarshalPlainJSON(const PaddedText& input, const ParseOptions& options) {
  if (!detail::canStartJSON(input.view())) return std::nullopt;
  // The text already carries its padding, so it is parsed in place.
  return detail::BuildPlainJSON(detail::paddedView(input), options);
}

}  // namespace tavlo
