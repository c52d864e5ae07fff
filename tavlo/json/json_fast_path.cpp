#include "tavlo/json/internal/json_fast_path.hpp"

#include "tavlo/json/internal/plain_json.hpp"
#include "tavlo/json/internal/structural_walk.hpp"

namespace tavlo {

namespace detail {

std::optional<Value> BuildPlainJSON(simdjson::padded_string_view input, const ParseOptions& options,
                                    std::size_t arenaFrom) {
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  if (parser.iterate(input).get(doc)) return std::nullopt;
  std::optional<ArenaBuilder> arena;
  if (input.size() >= arenaFrom) arena.emplace();
  PlainJSONReader reader(options, arena ? &arena->get() : nullptr);
  Value out;
  if (!reader.buildRoot(doc, out)) return std::nullopt;
  return out;
}

std::optional<Value> BuildWalkedJSON(const PaddedText& input, const ParseOptions& options,
                                     std::size_t arenaFrom, std::size_t chunkBytes) {
  StructuralWalk walk(options, chunkBytes);
  if (!walk.start(input, true)) return std::nullopt;
  if (walk.peek() != '{' && walk.peek() != '[') return std::nullopt;
  std::optional<ArenaBuilder> arena;
  if (input.size() >= arenaFrom) {
    arena.emplace();
    walk.setArena(&arena->get());
  }
  Value out;
  if (!walk.build(0, out) || !walk.atEnd()) return std::nullopt;
  return out;
}

namespace {

// The walk first: it holds one chunk's index rather than the whole text's. What it leaves
// (a scalar document, a number it does not read itself) the On-Demand build may still take.
std::optional<Value> buildEitherWay(const PaddedText& input, const ParseOptions& options) {
  if (std::optional<Value> walked = BuildWalkedJSON(input, options)) return walked;
  return BuildPlainJSON(paddedView(input), options);
}

}  // namespace

}  // namespace detail

std::optional<Value> UnmarshalPlainJSON(std::string_view input, const ParseOptions& options) {
  if (!detail::canStartJSON(input)) return std::nullopt;
  // The parser reads a little past the end of its input, so it gets a padded copy.
  return detail::buildEitherWay(PaddedText(input), options);
}

std::optional<Value> UnmarshalPlainJSON(const PaddedText& input, const ParseOptions& options) {
  if (!detail::canStartJSON(input.view())) return std::nullopt;
  return detail::buildEitherWay(input, options);
}

}  // namespace tavlo
