// The first stage of a query, evaluated over the structural walk of a JSON text. The walk is
// forward only, so every step that can be answered in place (a property, an index, a slice
// with ends counted from the start, a filter, a projection) evaluates the rest of the stage
// on the matching part while it is under the parser, and walks past the rest. Any other step
// takes the part it applies to as a Value and hands it to the tree evaluator, which goes on
// from the same place in the path.
//
// When another check walks the whole text beside this walk, the walk stops as soon as the
// stage has all of its answer: a property found and evaluated, an index or a slice's end
// reached, a filter's last needed match. Whatever the rest of the text holds is then the
// check's to judge, and what this walk skips it only follows bracket by bracket.
#include "tavlo/query/internal/lazy_query.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tavlo/io/internal/arriving_text.hpp"
#include "tavlo/json/internal/parallel_check.hpp"
#include "tavlo/json/internal/plain_json.hpp"
#include "tavlo/json/internal/structural_walk.hpp"
#include "tavlo/notation/internal/coerce.hpp"
#include "tavlo/query/internal/path_query.hpp"
#include "value/internal/nesting_level.hpp"

static_assert(tavlo::kMinThreadedQueryBytes == tavlo::detail::kParallelCheckMinBytes,
              "the threaded check's own threshold is the one the header names");

namespace tavlo {

namespace detail {

class LazyQuery {
 public:
  // `checked`: the whole text is checked elsewhere, and the caller takes the answer only
  // when that check passes.
  LazyQuery(std::string_view path, const ParseOptions& options, const GetOptions& query,
            std::size_t chunkBytes, bool checked)
      : query_(path, query, 0), walk_(options, chunkBytes), checked_(checked) {
    if (checked) walk_.followBracketsOnly();
  }

  // Whether the walk spent a bound of the budget the tree spends, where the tree's own
  // count could have fitted.
  bool spentBound() const noexcept { return spentBound_; }

  std::optional<GetResult> run(const PaddedText& text) {
    // An empty path answers with the whole input: nothing to save.
    if (query_.scan_.atEnd()) return std::nullopt;
    if (!walk_.start(text)) return std::nullopt;
    // Scalar documents are small enough for the tree.
    if (walk_.peek() != '{' && walk_.peek() != '[') return std::nullopt;
    GetResult first = frame(0);
    if (failed_ || (!stopped_ && !walk_.atEnd())) return std::nullopt;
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
          if (path.peek() == '.') return recursive(depth, found, stepStart);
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
        // Any later member can only repeat the name, which fails the whole text.
        if (stopping()) return result;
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
          if (stopping()) return result;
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
        // The slice is whole, and the list is longer than its start.
        if (i == stop && stopping()) break;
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
        // The other items only count against the budget, where the tree spends the list's
        // length. The rest of the text bounds that length, and spending the bound can only
        // fail where spending the length would not: then the walk without stopping decides.
        if (stopping(lengthBound(length))) {
          spentBound_ = true;
          if (Error err = query_.spend(lengthBound(length), lengthBound(length))) return fail();
          return tree(std::move(out), true);
        }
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
  // How many matches of a filter can matter: all of them, unless the filter ends the first
  // stage outside any projection and the next stage reads only the list's first items.
  std::size_t resultLimit(std::size_t restOfStage) const {
    if (projections_ > 0) return kAllItems;
    return ItemsTheNextStageReads(query_.scan_.text().substr(restOfStage));
  }

  // The most items a list can have that starts with `counted` items at the cursor: each
  // further item takes a byte and a comma.
  std::size_t lengthBound(std::size_t counted) const { return counted + walk_.bytesLeft() / 2 + 1; }

  // Whether the walk may stop here, its answer whole: only with a check beside it, and not
  // inside a projection, which goes on to the next item. `spent` more steps and results
  // must fit the budget (an upper bound of what the tree spends on the rest).
  bool stopping(std::size_t spent = 0) {
    if (!checked_ || projections_ > 0) return false;
    const QueryBudget& budget = *query_.budget_;
    if (budget.results > budget.maxResults || budget.steps > budget.maxSteps) return false;
    if (spent > budget.maxResults - budget.results || spent > budget.maxSteps - budget.steps)
      return false;
    stopped_ = true;
    return true;
  }

  // `..name`: every member called `name` anywhere in the value under the cursor, in the
  // order the tree finds them (an object's members by sorted name, each match before the
  // matches inside it), built alone; the rest of the stage is then projected over them. The
  // budget is spent as the tree spends it: a step for every value searched, a result for
  // every match.
  GetResult recursive(std::size_t depth, bool found, std::size_t stepStart) {
    Scanner& path = query_.scan_;
    path.next();
    PathQuery::Name name = query_.parseGetProp();
    if (name.error) return fail();
    // A key of another kind matches only in maps this text cannot hold.
    if (!name.value.isString()) return onTree(depth, found, stepStart);
    Value matches = Value::NewList();
    if (!search(depth, name.value, matches.asList())) return fail();
    GetResult out = query_.project(matches);
    if (out.error) return fail();
    return out;
  }

  // The matches of `key` in the value under the cursor (see recursive()), appended to `out`.
  bool search(std::size_t depth, const Value& key, List& out) {
    if (Error err = query_.spend(1, 0)) return false;
    const char first = walk_.peek();
    if (first != '{' && first != '[') return walk_.skip(depth);
    const NestingLevel level(query_.dataDepth_);
    if (level.tooDeep()) return false;
    if (first == '[') {
      if (!walk_.openArray(depth)) return false;
      for (bool at = true;; at = false) {
        const Step step = walk_.nextItem(at);
        if (step == Step::Fail) return false;
        if (step == Step::End) return true;
        if (!search(depth + 1, key, out)) return false;
      }
    }
    if (!walk_.openObject(depth)) return false;
    PlainJSONReader::KeySet keys(keySets_, depth);
    // The members that hold matches, with them, to be put in name order.
    std::vector<std::pair<std::string, Value>> held;
    const std::string_view wanted = key.asString();
    std::string_view name;
    for (bool at = true;; at = false) {
      const Step step = walk_.nextMember(at, name);
      if (step == Step::Fail) return false;
      if (step == Step::End) break;
      if (!keys.insert(name)) return false;
      Value inside = Value::NewList();
      if (name == wanted) {
        // The match is built, and searched on the tree for the matches inside it.
        if (Error err = query_.spend(0, 1)) return false;
        Value match = materialize(depth + 1);
        if (failed_) return false;
        inside.asList().push_back(match);
        if (Error err = query_.findPropRecursive(key, match, inside.asList())) return false;
      } else if (!search(depth + 1, key, inside.asList())) {
        return false;
      }
      if (!inside.asList().empty()) held.emplace_back(std::string(name), std::move(inside));
    }
    std::sort(held.begin(), held.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [member, matches] : held)
      for (const Value& match : matches.asList()) out.push_back(match);
    return true;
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
  const bool checked_;
  bool stopped_ = false;     // the answer was whole before the end of the text
  bool spentBound_ = false;  // a bound of what the tree spends was spent instead
};

}  // namespace detail

std::size_t ItemsTheNextStageReads(std::string_view rest) {
  // `|[k]` reads item k; `|[a:b]` items a to b (nothing at all when a > b). Only plain
  // digits: anything else in the brackets may be a filter or count from the back.
  if (!rest.starts_with("|[")) return kAllItems;
  rest.remove_prefix(2);
  const std::size_t close = rest.find(']');
  if (close == std::string_view::npos) return kAllItems;
  const std::string_view inside = rest.substr(0, close);
  const std::size_t colon = inside.find(':');
  const std::string_view last = colon == std::string_view::npos ? inside : inside.substr(colon + 1);
  const std::string_view first = colon == std::string_view::npos ? inside : inside.substr(0, colon);
  const auto digits = [](std::string_view t) {
    return t.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // At most 18 digits, so that one more item still fits.
  if (last.empty() || last.size() > 18 || !digits(last) || !digits(first)) return kAllItems;
  std::size_t k = 0;
  for (char c : last) k = k * 10 + static_cast<std::size_t>(c - '0');
  return k + 1;
}

std::optional<GetResult> QueryPlainJSON(std::string_view path, const PaddedText& text,
                                        const ParseOptions& options, const GetOptions& query,
                                        std::size_t chunkBytes, std::size_t checkThreads) {
  if (options.DebugLogger || query.DebugLogger || !detail::canStartJSON(text.view()))
    return std::nullopt;
  if (checkThreads > 0) {
    detail::ParallelCheck check(text, options, checkThreads);
    detail::LazyQuery lazy(path, options, query, chunkBytes, true);
    std::optional<GetResult> answer = lazy.run(text);
    if (answer) {
      if (!check.Wait()) return std::nullopt;
      return answer;
    }
    // Only a bound that failed leaves a doubt the whole walk can settle.
    if (!lazy.spentBound()) return std::nullopt;
  }
  detail::LazyQuery lazy(path, options, query, chunkBytes, false);
  return lazy.run(text);
}

std::optional<GetResult> QueryPlainJSON(std::string_view path, int fd, std::size_t maxBytes,
                                        PipedText& read, const ParseOptions& options,
                                        const GetOptions& query, std::size_t chunkBytes,
                                        std::size_t checkThreads) {
  // Declared before the check, which takes the bytes from it, so that it outlives the check.
  detail::ArrivingText arriving;
  std::optional<detail::ParallelCheck> check;
  std::optional<PipedText> arrived;
  if (checkThreads > 1 && !options.DebugLogger && !query.DebugLogger) {
    arrived = detail::ReadArriving(
        fd, maxBytes, kMinThreadedQueryBytes, arriving, [&](const detail::ArrivingText& text) {
          // Only a text whose root is an object or an array is cut into pieces.
          std::string_view start(text.data(), text.Arrived());
          const std::size_t first = start.find_first_not_of(" \t\r\n");
          if (first != std::string_view::npos && (start[first] == '{' || start[first] == '['))
            check.emplace(text, options, checkThreads, detail::ParallelCheckLayout{});
        });
  }
  read = arrived ? std::move(*arrived) : ReadPiped(fd, maxBytes);
  if (read.error) return std::nullopt;
  if (!check) {
    const bool large = read.text.size() >= kMinThreadedQueryBytes;
    return QueryPlainJSON(path, read.text, options, query, chunkBytes, large ? checkThreads : 0);
  }
  if (!detail::canStartJSON(read.text.view())) return std::nullopt;
  // The check ran while the text came; the walk now looks for the answer meanwhile.
  detail::LazyQuery lazy(path, options, query, chunkBytes, true);
  std::optional<GetResult> answer = lazy.run(read.text);
  if (answer) {
    if (!check->Wait(read.text)) return std::nullopt;
    return answer;
  }
  if (!lazy.spentBound()) return std::nullopt;
  detail::LazyQuery whole(path, options, query, chunkBytes, false);
  return whole.run(read.text);
}

}  // namespace tavlo
