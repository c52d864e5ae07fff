// The first stage of a query, evaluated over the On-Demand walk of a JSON text. The walk is
// forward only, so every step that can be answered in place (a property, an index, a slice
// with ends counted from the start, a filter, a projection) evaluates the rest of the stage
// on the matching part while it is under the parser, and walks past the rest. Any other step
// takes the part it applies to as a Value and hands it to the tree evaluator, which goes on
// from the same place in the path.
#include "tavlo/internal/lazy_query.hpp"

#include <limits>

#include "tavlo/internal/coerce.hpp"
#include "tavlo/internal/path_query.hpp"
#include "tavlo/internal/plain_json.hpp"
#include "value/internal/nesting_level.hpp"

namespace tavlo {

namespace detail {

class LazyQuery {
 public:
  LazyQuery(std::string_view path, const ParseOptions& options, const GetOptions& query)
      : query_(path, query, 0), reader_(options) {}

  std::optional<GetResult> run(simdjson::ondemand::document& doc) {
    // An empty path answers with the whole input: nothing to save.
    if (query_.scan_.atEnd()) return std::nullopt;
    simdjson::ondemand::value root;
    // Scalar documents are small enough for the tree.
    if (doc.get_value().get(root)) return std::nullopt;
    GetResult first = frame(root, 0);
    if (failed_ || !PlainJSONReader::atEnd(doc)) return std::nullopt;
    Scanner& path = query_.scan_;
    if (path.peek() == '|') path.next();
    GetResult rest = query_.runFrom(std::move(first.value), first.found);
    if (rest.error) return std::nullopt;
    return rest;
  }

 private:
  using JSONValue = simdjson::ondemand::value;
  using JSONType = simdjson::ondemand::json_type;

  // One call of the stage loop on a fresh value, as a projection makes per item.
  GetResult frame(JSONValue v, std::size_t depth) {
    const NestingLevel level(query_.depth_);
    if (level.tooDeep()) return fail();
    return stage(v, depth, false);
  }

  // The stage loop from the current position on `v`, nested `depth` levels in the
  // document, after steps that gave `found`. Walks all of `v`.
  GetResult stage(JSONValue v, std::size_t depth, bool found) {
    JSONType type;
    if (v.type().get(type)) return fail();
    if (type != JSONType::array && type != JSONType::object) {
      Value scalar = materialize(v, depth);
      if (failed_) return {};
      return tree(std::move(scalar), found);
    }
    Scanner& path = query_.scan_;
    for (;;) {
      const std::size_t stepStart = path.position();
      switch (path.peek()) {
        case ',':
        case ']':
        case '}':
          path.next();
          continue;
        case '|':
        case kEOF: {
          Value whole = materialize(v, depth);
          if (failed_) return {};
          return {std::move(whole), found, {}};
        }
        case '.':
          path.next();
          if (path.peek() == '.') return onTree(v, depth, found, stepStart);
          if (type == JSONType::array) return project(v, depth);
          continue;  // only a separator
        case '[':
          return index(v, type, depth, found, stepStart);
        case '{':
          return onTree(v, depth, found, stepStart);
        default:
          return property(v, type, depth, found, stepStart);
      }
    }
  }

  GetResult property(JSONValue v, JSONType type, std::size_t depth, bool found,
                     std::size_t stepStart) {
    PathQuery::Name name = query_.parseGetProp();
    if (name.error) return fail();
    const bool text = name.value.isString();
    if (text && name.value.asString() == "*") return onTree(v, depth, found, stepStart);
    // Lists have no keys, and maps here have only text keys.
    if (type != JSONType::object || !text) {
      if (!reader_.skip(v, depth)) return fail();
      return tree(Value(), false);
    }
    const std::string_view wanted = name.value.asString();
    simdjson::ondemand::object object;
    if (v.get_object().get(object) || !PlainJSONReader::enterContainer(depth)) return fail();
    PlainJSONReader::KeySet keys(keySets_, depth);
    bool matched = false;
    GetResult result;
    for (auto member : object) {
      simdjson::ondemand::field field;
      if (std::move(member).get(field)) return fail();
      std::string_view key;
      if (!reader_.memberKey(field, key) || !keys.insert(key)) return fail();
      if (key == wanted) {
        matched = true;
        result = stage(field.value(), depth + 1, true);
        if (failed_) return {};
      } else if (!reader_.skip(field.value(), depth + 1)) {
        return fail();
      }
    }
    if (matched) return result;
    return tree(Value(), false);
  }

  GetResult index(JSONValue v, JSONType type, std::size_t depth, bool found,
                  std::size_t stepStart) {
    Scanner& path = query_.scan_;
    path.next();
    if (path.peek() == ']') return onTree(v, depth, found, stepStart);  // flattening
    PathQuery::IndexSpec spec = query_.parsePathIndex();
    if (spec.error) return fail();
    if (spec.isFilter) {
      PathQuery::ParsedFilter filter = query_.parseFilter(spec.filter, spec.closePos);
      if (filter.error) return fail();
      if (type != JSONType::array) {
        // Only lists are filtered.
        if (!reader_.skip(v, depth)) return fail();
        return tree(Value(), true);
      }
      return filtered(v, depth, filter.interpreter);
    }
    // Ends counted from the back need the length first.
    if (type != JSONType::array || spec.start < 0 || (spec.isSlice && spec.stop < 0))
      return onTree(v, depth, found, stepStart);

    simdjson::ondemand::array array;
    if (v.get_array().get(array) || !PlainJSONReader::enterContainer(depth)) return fail();
    const auto start = static_cast<std::uint64_t>(spec.start);
    const auto stop = static_cast<std::uint64_t>(spec.stop);
    std::uint64_t length = 0;
    if (!spec.isSlice) {
      bool hit = false;
      GetResult result;
      for (auto item : array) {
        JSONValue element;
        if (std::move(item).get(element)) return fail();
        if (length++ == start) {
          hit = true;
          result = stage(element, depth + 1, true);
          if (failed_) return {};
        } else if (!reader_.skip(element, depth + 1)) {
          return fail();
        }
      }
      if (hit) return result;
      return tree(Value(), true);
    }
    Value slice = Value::NewList();
    for (auto item : array) {
      JSONValue element;
      if (std::move(item).get(element)) return fail();
      const std::uint64_t i = length++;
      if (i >= start && i <= stop) {
        Value picked = materialize(element, depth + 1);
        if (failed_) return {};
        slice.asList().push_back(std::move(picked));
      } else if (!reader_.skip(element, depth + 1)) {
        return fail();
      }
    }
    // The tree's bounds: nothing unless the start lies within the list.
    if (start >= length || stop < start) return tree(Value(), true);
    // The tree's budget, spent once the length is known.
    if (Error err = query_.spend(0, slice.asList().size())) return fail();
    return tree(std::move(slice), true);
  }

  GetResult filtered(JSONValue v, std::size_t depth, kesso::Interpreter& interpreter) {
    Scanner& path = query_.scan_;
    const std::size_t restOfStage = path.position();
    const std::size_t limit = resultLimit(restOfStage);
    simdjson::ondemand::array array;
    if (v.get_array().get(array) || !PlainJSONReader::enterContainer(depth)) return fail();
    Value out = Value::NewList();
    List& matches = out.asList();
    std::size_t length = 0;
    for (auto item : array) {
      JSONValue element;
      if (std::move(item).get(element)) return fail();
      ++length;
      if (matches.size() >= limit) {
        if (!reader_.skip(element, depth + 1)) return fail();
        continue;
      }
      Value candidate = materialize(element, depth + 1);
      if (failed_) return {};
      kesso::RunResult verdict = interpreter.Run(candidate);
      if (verdict.err || !verdict.value.isBool() || !verdict.value.asBool()) continue;
      path.seek(restOfStage);
      GetResult rest = query_.getPath(candidate);
      if (rest.error) return fail();
      matches.push_back(std::move(rest.value));
    }
    if (Error err = query_.spend(length, length)) return fail();
    return tree(std::move(out), true);
  }

  // How many matches of a filter that ends the first stage can matter: the next stage
  // starting with `[k]` reads only the first k + 1 items of the list.
  std::size_t resultLimit(std::size_t restOfStage) const {
    constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();
    if (projections_ > 0) return kAll;
    const std::string_view text = query_.scan_.text();
    if (restOfStage >= text.size() || text[restOfStage] != '|') return kAll;
    std::size_t i = restOfStage + 1;
    if (i >= text.size() || text[i] != '[') return kAll;
    std::size_t k = 0;
    std::size_t digits = 0;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
      if (digits == 18) return kAll;
      k = k * 10 + std::size_t(text[i] - '0');
    }
    if (digits == 0 || i >= text.size() || text[i] != ']') return kAll;
    return k + 1;
  }

  // The projection of the rest of the stage over the items of the array `v`.
  GetResult project(JSONValue v, std::size_t depth) {
    Scanner& path = query_.scan_;
    const std::size_t savedPos = path.position();
    simdjson::ondemand::array array;
    if (v.get_array().get(array) || !PlainJSONReader::enterContainer(depth)) return fail();
    Value out = Value::NewList();
    List& items = out.asList();
    std::size_t length = 0;
    ++projections_;
    for (auto item : array) {
      JSONValue element;
      if (std::move(item).get(element)) return fail();
      ++length;
      path.seek(savedPos);
      GetResult result = frame(element, depth + 1);
      if (failed_) return {};
      // With nothing after the `.`, the run gives the item itself.
      if (path.position() > savedPos ? result.found : !result.value.isNull())
        items.push_back(std::move(result.value));
    }
    --projections_;
    if (length == 0) return query_.project(Value::NewList());
    if (Error err = query_.spend(length, length)) return fail();
    return {std::move(out), true, {}};
  }

  // The step at `stepStart` and the rest of the stage, on the tree of `v`.
  GetResult onTree(JSONValue v, std::size_t depth, bool found, std::size_t stepStart) {
    Value whole = materialize(v, depth);
    if (failed_) return {};
    query_.scan_.seek(stepStart);
    return tree(std::move(whole), found);
  }

  GetResult tree(Value current, bool found) {
    GetResult out = query_.continueStage(std::move(current), found);
    if (out.error) return fail();
    return out;
  }

  Value materialize(JSONValue v, std::size_t depth) {
    Value out;
    if (!reader_.build(v, depth, out)) failed_ = true;
    return out;
  }

  GetResult fail() {
    failed_ = true;
    return {};
  }

  PathQuery query_;
  PlainJSONReader reader_;
  std::deque<std::vector<std::string_view>> keySets_;
  std::size_t projections_ = 0;  // projections around the step being evaluated
  bool failed_ = false;
};

}  // namespace detail

std::optional<GetResult> QueryPlainJSON(std::string_view path, const PaddedText& text,
                                        const ParseOptions& options, const GetOptions& query) {
  if (options.DebugLogger || query.DebugLogger || !detail::canStartJSON(text.view()))
    return std::nullopt;
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  if (parser.iterate(detail::paddedView(text)).get(doc)) return std::nullopt;
  detail::LazyQuery lazy(path, options, query);
  return lazy.run(doc);
}

}  // namespace tavlo
