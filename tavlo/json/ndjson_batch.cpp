#include "tavlo/json/internal/ndjson_batch.hpp"

#include <simdjson.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tavlo/padded_text.hpp"
#include "value/limits.hpp"

namespace tavlo::detail {

namespace {

// Nesting the parser takes: below the line reader's limit, so that what it takes, the line
// reader takes too.
constexpr std::size_t kBatchDepth = kMaxNestingDepth - 16;

static_assert(PaddedText::kPadding >= simdjson::SIMDJSON_PADDING);

bool isLineSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\r'; }

// The Value the line reader builds for `e`; false where it might build another one: a
// number whose double is zero or subnormal (the reader's own rounding of such texts, and
// `-0.0`, decide there).
bool valueOf(simdjson::dom::element e, Value& out) {
  using Type = simdjson::dom::element_type;
  switch (e.type()) {
    case Type::OBJECT: {
      simdjson::dom::object object;
      if (e.get_object().get(object)) return false;
      Value map = Value::NewMap();
      for (const simdjson::dom::key_value_pair field : object) {
        Value v;
        if (!valueOf(field.value, v)) return false;
        // A repeated name keeps its first place and its last value, as the reader's map.
        map.asMap().set(field.key, std::move(v));
      }
      out = std::move(map);
      return true;
    }
    case Type::ARRAY: {
      simdjson::dom::array array;
      if (e.get_array().get(array)) return false;
      Value list = Value::NewList();
      for (const simdjson::dom::element item : array) {
        Value v;
        if (!valueOf(item, v)) return false;
        list.asList().push_back(std::move(v));
      }
      out = std::move(list);
      return true;
    }
    case Type::STRING: {
      std::string_view text;
      if (e.get_string().get(text)) return false;
      out = Value(text);
      return true;
    }
    case Type::INT64: {
      std::int64_t n = 0;
      if (e.get_int64().get(n)) return false;
      out = Value(n);
      return true;
    }
    case Type::UINT64: {
      std::uint64_t n = 0;
      if (e.get_uint64().get(n)) return false;
      out = Value(n);
      return true;
    }
    case Type::DOUBLE: {
      double d = 0;
      if (e.get_double().get(d) || !std::isnormal(d)) return false;
      out = Value(d);
      return true;
    }
    case Type::BOOL: {
      bool b = false;
      if (e.get_bool().get(b)) return false;
      out = Value(b);
      return true;
    }
    case Type::NULL_VALUE:
      out = Value();
      return true;
    default:
      return false;
  }
}

}  // namespace

struct NDJSONBatch::Impl {
  Impl(const kesso::FlatProgram& p, std::string_view r, std::size_t bytes)
      : program(p), region(r), batchBytes(bytes), slots(p.Names().size()) {
#ifdef SIMDJSON_THREADS_ENABLED
    // The caller decides the threads; the stream's own would read ahead on another core.
    parser.threaded = false;
#endif
    usable = !parser.allocate(batchBytes, kBatchDepth);
  }

  // Starts the stream at `from`, a line's start.
  bool start(const char* from) {
    const std::size_t length = region.size() - static_cast<std::size_t>(from - region.data());
    if (parser.parse_many(from, length, batchBytes).get(stream)) return false;
    it = stream.begin();
    streamBase = from;
    active = true;
    return true;
  }
  // The stream no longer follows the lines: it starts again a span after `line`.
  std::nullopt_t lost(std::string_view line) {
    active = false;
    restartAt = line.data() + line.size() + batchBytes;
    return std::nullopt;
  }

  std::optional<bool> decide(std::string_view line) {
    const char* const lineEnd = line.data() + line.size();
    if (!usable || line.data() < region.data() || lineEnd > region.data() + region.size() ||
        line.find_first_not_of(" \t\r") == std::string_view::npos)
      return std::nullopt;
    if (!active && (line.data() < restartAt || !start(line.data()))) return std::nullopt;
    if (!(it != stream.end())) return lost(line);
    simdjson::dom::element doc;
    if ((*it).get(doc)) return lost(line);
    // The document must be all of this line: it starts in it, ends in it, and only white
    // space follows it.
    const char* const docStart = streamBase + it.current_index();
    if (docStart < line.data() || docStart >= lineEnd || !doc.is_object()) return lost(line);
    const std::string_view source = it.source();
    const char* const docEnd = source.data() + source.size();
    if (docEnd > lineEnd) return lost(line);
    for (const char* p = docEnd; p < lineEnd; ++p)
      if (!isLineSpace(*p)) return lost(line);
    // The named members; the last of a repeated name counts, as in the reader's slots.
    const std::vector<std::string>& names = program.Names();
    for (std::optional<Value>& slot : slots) slot.reset();
    simdjson::dom::object object;
    bool readable = !doc.get_object().get(object);
    for (const simdjson::dom::key_value_pair field : object) {
      if (!readable) break;
      std::size_t slot = 0;
      while (slot < names.size() && names[slot] != field.key) ++slot;
      if (slot == names.size()) continue;
      Value v;
      if (!valueOf(field.value, v)) {
        readable = false;
        break;
      }
      slots[slot] = std::move(v);
    }
    std::optional<Value> decided;
    if (readable) decided = program.Run(slots);
    // On to the next document, which the next line holds.
    ++it;
    if (!decided) return std::nullopt;
    return decided->isBool() && decided->asBool();
  }

  const kesso::FlatProgram& program;
  std::string_view region;
  std::size_t batchBytes;
  std::vector<std::optional<Value>> slots;
  simdjson::dom::parser parser;
  simdjson::dom::document_stream stream;
  simdjson::dom::document_stream::iterator it;
  const char* streamBase = nullptr;
  const char* restartAt = nullptr;
  bool active = false;
  bool usable = false;
};

NDJSONBatch::NDJSONBatch(const kesso::FlatProgram& program, std::string_view region,
                         std::size_t batchBytes)
    : impl_(std::make_unique<Impl>(program, region, batchBytes)) {}
NDJSONBatch::NDJSONBatch(NDJSONBatch&&) noexcept = default;
NDJSONBatch::~NDJSONBatch() = default;

std::optional<bool> NDJSONBatch::Decide(std::string_view line) { return impl_->decide(line); }

}  // namespace tavlo::detail
