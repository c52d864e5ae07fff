// The first stage of a query, evaluated over the structural walk of a JSON text. The walk is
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
#include "tavlo/internal/structural_walk.hpp"
#include "value/internal/nesting_level.hpp"

namespace tavlo {

namespace detail {

class LazyQuery {
 public:
  LazyQuery(std::string_view path, const ParseOptions& options, const GetOptions& query,
            std::size_t chunkBytes)
      : query_(path, query, 0), walk_(options, chunkBytes) {}

  std::optional<GetResult> run(const PaddedText& text) {
    // An empty path answers with the whole input: nothing to save.
    if (query_.scan_.atEnd()) return std::nullopt;
    if (!walk_.start(text)) return std::nullopt;
    // Scalar documents are small enough for the tree.
    if (walk_.peek() != '{' && walk_.peek() != '[') return std::nullopt;
    GetResult first = frame(0);
    if (failed_ || !walk_.atEnd()) return std::nullopt;
    Scanner& path = query_.scan_;
    if (path.peek() == '|') path.next();
    GetResult rest = query_.runFrom(std::move(first.value), first.found);
    if (rest.error) return std::nullopt;
    return rest;
  }

 private:
  using Step = StructuralWalk::Step;

  // One call of the stage loop on a fresh value, as a projection makes per item.
  GetResult frame(std::size_t depth) {
    const NestingLevel level(query_.depth_);
    if (level.tooDeep()) return fail();
    return stage(depth, false);
  }

  // The stage loop from the current position on the value under the cursor, nested `depth`
  // levels in the document, after steps that gave `found`. Walks all of the value.
  GetResult stage(std::size_t depth, bool found) {
    const char first = walk_.peek();
    const bool isArray = first == '[';
    if (!isArray && first != '{') {
      Value scalar = materialize(depth);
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
          Value whole = materialize(depth);
          if (failed_) return {};
          return {std::move(whole), found, {}};
        }
        case '.':
          path.next();
          if (path.peek() == '.') return onTree(depth, found, stepStart);
          if (isArray) return project(depth);
          continue;  // only a separator
        case '[':
          return index(isArray, depth, found, stepStart);
        case '{':
          return onTree(depth, found, stepStart);
        default:
          return property(isArray, depth, found, stepStart);
      }
    }
  }

  GetResult property(bool isArray, std::size_t depth, bool found, std::size_t stepStart) {
    PathQuery::Name name = query_.parseGetProp();
    if (name.error) return fail();
    const bool text = name.value.isString();
    if (text && name.value.asString() == "*") return onTree(depth, found, stepStart);
    // Lists have no keys, and maps here have only text keys.
    if (isArray || !text) {
      if (!walk_.skip(depth)) return fail();
      return tree(Value(), false);
    }
    const std::string_view wanted = name.value.asString();
    if (!walk_.openObject(depth)) return fail();
    PlainJSONReader::KeySet keys(keySets_, depth);
    bool matched = false;
    GetResult result;
    std::string_view key;
    for (bool first = true;; first = false) {
      const Step step = walk_.nextMember(first, key);
      if (step == Step::Fail) return fail();
      if (step == Step::End) break;
      if (!keys.insert(key)) return fail();
      if (key == wanted) {
        matched = true;
        result = stage(depth + 1, true);
        if (failed_) return {};
      } else if (!walk_.skip(depth + 1)) {
        return fail();
      }
    }
    if (matched) return result;
    return tree(Value(), false);
  }

  GetResult index(bool isArray, std::size_t depth, bool found, std::size_t stepStart) {
    Scanner& path = query_.scan_;
    path.next();
    if (path.peek() == ']') return onTree(depth, found, stepStart);  // flattening
    PathQuery::IndexSpec spec = query_.parsePathIndex();
    if (spec.error) return fail();
    if (spec.isFilter) {
      PathQuery::ParsedFilter filter = query_.parseFilter(spec.filter, spec.closePos);
      if (filter.error) return fail();
      if (!isArray) {
        // Only lists are filtered.
        if (!walk_.skip(depth)) return fail();
        return tree(Value(), true);
      }
      return filtered(depth, filter.interpreter);
    }
    // Ends counted from the back need the length first.
    if (!isArray || spec.start < 0 || (spec.isSlice && spec.stop < 0))
      return onTree(depth, found, stepStart);

    if (!walk_.openArray(depth)) return fail();
    const auto start = static_cast<std::uint64_t>(spec.start);
    const auto stop = static_cast<std::uint64_t>(spec.stop);
    std::uint64_t length = 0;
    if (!spec.isSlice) {
      bool hit = false;
      GetResult result;
      for (bool first = true;; first = false) {
        const Step step = walk_.nextItem(first);
        if (step == Step::Fail) return fail();
        if (step == Step::End) break;
        if (length++ == start) {
          hit = true;
          result = stage(depth + 1, true);
          if (failed_) return {};
        } else if (!walk_.skip(depth + 1)) {
          return fail();
        }
      }
      if (hit) return result;
      return tree(Value(), true);
    }
    Value slice = Value::NewList();
    for (bool first = true;; first = false) {
      const Step step = walk_.nextItem(first);
      if (step == Step::Fail) return fail();
      if (step == Step::End) break;
      const std::uint64_t i = length++;
      if (i >= start && i <= stop) {
        Value picked = materialize(depth + 1);
        if (failed_) return {};
        slice.asList().push_back(std::move(picked));
      } else if (!walk_.skip(depth + 1)) {
        return fail();
      }
    }
    // The tree's bounds: nothing unless the start lies within the list.
    if (start >= length || stop < start) return tree(Value(), true);
    // The tree's budget, spent once the length is known.
    if (Error err = query_.spend(0, slice.asList().size())) return fail();
    return tree(std::move(slice), true);
  }

  GetResult filtered(std::size_t depth, kesso::Interpreter& interpreter) {
    Scanner& path = query_.scan_;
    const std::size_t restOfStage = path.position();
    const std::size_t limit = resultLimit(restOfStage);
    if (!walk_.openArray(depth)) return fail();
    Value out = Value::NewList();
    List& matches = out.asList();
    std::size_t length = 0;
    for (bool first = true;; first = false) {
      const Step step = walk_.nextItem(first);
      if (step == Step::Fail) return fail();
      if (step == Step::End) break;
      ++length;
      if (matches.size() >= limit) {
        if (!walk_.skip(depth + 1)) return fail();
        continue;
      }
      Value candidate = materialize(depth + 1);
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

  // The projection of the rest of the stage over the items of the array under the cursor.
  GetResult project(std::size_t depth) {
    Scanner& path = query_.scan_;
    const std::size_t savedPos = path.position();
    if (!walk_.openArray(depth)) return fail();
    Value out = Value::NewList();
    List& items = out.asList();
    std::size_t length = 0;
    ++projections_;
    for (bool first = true;; first = false) {
      const Step step = walk_.nextItem(first);
      if (step == Step::Fail) return fail();
      if (step == Step::End) break;
      ++length;
      path.seek(savedPos);
      GetResult result = frame(depth + 1);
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

  // The step at `stepStart` and the rest of the stage, on the tree of the value under the
  // cursor.
  GetResult onTree(std::size_t depth, bool found, std::size_t stepStart) {
    Value whole = materialize(depth);
    if (failed_) return {};
    query_.scan_.seek(stepStart);
    return tree(std::move(whole), found);
  }

  GetResult tree(Value current, bool found) {
    GetResult out = query_.continueStage(std::move(current), found);
    if (out.error) return fail();
    return out;
  }

  Value materialize(std::size_t depth) {
    Value out;
    if (!walk_.build(depth, out)) failed_ = true;
    return out;
  }

  GetResult fail() {
    failed_ = true;
    return {};
  }

  PathQuery query_;
  StructuralWalk walk_;
  std::deque<std::vector<std::string_view>> keySets_;
  std::size_t projections_ = 0;  // projections around the step being evaluated
  bool failed_ = false;
};

}  // namespace detail

std::optional<GetResult> QueryPlainJSON(std::string_view path, const PaddedText& text,
                                        const ParseOptions& options, const GetOptions& query,
                                        std::size_t chunkBytes) {
  if (options.DebugLogger || query.DebugLogger || !detail::canStartJSON(text.view()))
    return std::nullopt;
  detail::LazyQuery lazy(path, options, query, chunkBytes);
  return lazy.run(text);
}

}  // namespace tavlo
