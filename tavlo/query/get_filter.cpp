// Filters: `[expression]` keeps the list items for which an expression is true, and applies
// the rest of the stage to each of them.
#include <algorithm>

#include "kesso/parser.hpp"
#include "tavlo/query/internal/path_query.hpp"
#include "value/internal/utf8.hpp"

namespace tavlo::detail {

namespace {

// The byte offset in `s` of code point `runes` (or the end of `s`).
std::size_t runeToByte(std::string_view s, std::size_t runes) noexcept {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < runes && pos < s.size(); ++i) {
    std::size_t width = 1;
    if (static_cast<unsigned char>(s[pos]) >= 0x80) DecodeRune(s, pos, width);
    pos += width;
  }
  return pos;
}

}  // namespace

PathQuery::ParsedFilter PathQuery::parseFilter(std::string_view expr, std::size_t closePos) {
  for (const Filter& f : filters_) {
    if (f.closePos == closePos) return {f.interpreter, {}};
  }
  kesso::ParseResult parsed = kesso::Parse(expr);
  if (parsed.err) {
    // The expression's error counts code points; the query's counts bytes.
    const std::size_t exprStart = closePos - std::min(closePos, expr.size());
    const std::size_t from = runeToByte(expr, parsed.err.Offset());
    const std::size_t length = parsed.err.Length() == 0 ? 1 : parsed.err.Length();
    const std::size_t to = from + runeToByte(expr.substr(from), length);
    return {kesso::Interpreter(nullptr, false, false),
            NewErrorMessage(scan_.text(), exprStart + from, std::max<std::size_t>(1, to - from),
                            parsed.err.Message())};
  }
  filters_.push_back(
      {closePos, kesso::NewInterpreter(std::move(parsed.ast), {kesso::UnquotedStrings})});
  return {filters_.back().interpreter, {}};
}

GetResult PathQuery::getFiltered(std::string_view expr, std::size_t closePos, const Value& input) {
  // Parsed even when there is nothing to filter, so a bad expression is always reported.
  ParsedFilter filter = parseFilter(expr, closePos);
  if (filter.error) return {Value(), false, std::move(filter.error)};
  if (!input.isList()) return {Value(), true, {}};

  const std::size_t restOfStage = scan_.position();
  const List& items = input.asList();
  if (Error err = spend(items.size(), items.size())) return {Value(), false, err};
  Value out = Value::NewList();
  List& matches = out.asList();
  for (std::size_t i = 0; i < items.size(); ++i) {
    kesso::RunResult verdict = filter.interpreter.Run(items[i]);
    // An item the expression cannot be evaluated on is not selected.
    if (verdict.err || !verdict.value.isBool() || !verdict.value.asBool()) continue;
    scan_.seek(restOfStage);
    GetResult item = getPath(items[i]);
    if (item.error) return item;
    matches.push_back(std::move(item.value));
  }
  return {std::move(out), true, {}};
}

}  // namespace tavlo::detail
