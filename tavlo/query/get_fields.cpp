// Field selection: `{a, b: path, …}` builds a new map, one nested query per field.
#include "tavlo/notation/internal/coerce.hpp"
#include "tavlo/notation/internal/path_syntax.hpp"
#include "tavlo/query/internal/path_query.hpp"
#include "value/internal/utf8.hpp"

namespace tavlo {

std::string unescapePropPath(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char next = s[i + 1];
      if (IsPathSyntax(next)) {
        out.push_back(next);
        ++i;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

namespace detail {

GetResult PathQuery::getFields(const Value& input) {
  buf_.clear();
  if (!input.isMap() && !input.isAnyMap()) {
    return {Value(), false, scan_.error(1, "field selection requires a map, but found %v", input)};
  }
  FieldSelection* selection = nullptr;
  for (const auto& cached : fieldSelections_) {
    if (cached->start == scan_.position()) selection = cached.get();
  }
  if (selection) {
    scan_.seek(selection->end);
  } else {
    ScannedFields scanned = scanFields();
    if (scanned.error) return {Value(), false, std::move(scanned.error)};
    selection = scanned.selection;
  }

  if (Error err = spend(selection->fields.size(), selection->fields.size()))
    return {Value(), false, err};
  Value out = Value::NewMap();
  Map& selected = out.asMap();
  selected.reserve(selection->fields.size());
  for (Field& field : selection->fields) {
    GetResult result = field.query->rerun(input, depth_ + 1);
    if (result.error) return result;
    // A later field with the same key replaces an earlier one.
    selected.set(field.key, result.found ? std::move(result.value) : Value());
  }
  return {std::move(out), true, {}};
}

PathQuery::ScannedFields PathQuery::scanFields() {
  auto selection = std::make_unique<FieldSelection>();
  selection->start = scan_.position();
  std::int64_t depth = 1;
  std::string key;
  for (bool closed = false; !closed;) {
    scan_.skipWhitespace();
    buf_.clear();
    bool explicitKey = false;
    // The field's name as it reads (quotes gone, escapes resolved) grows beside its path:
    // buf_ from `plainFrom` on is path text not yet taken into the name.
    std::string name;
    std::size_t plainFrom = 0;
    auto takePlainText = [&] {
      name += unescapePropPath(std::string_view(buf_).substr(plainFrom));
      plainFrom = buf_.size();
    };
    for (;;) {
      const std::int32_t r = scan_.next();
      if (r == '"') {
        // The field's query gets the quoted name as written, so `,`, `|`, `*` and white
        // space stay inside the name; the name reads it as a query would.
        takePlainText();
        const std::size_t quote = scan_.position() - 1;
        std::string quoted;
        if (Error err = scan_.parseQuoted(quoted, false)) return {nullptr, std::move(err)};
        name += quoted.find('\\') == std::string::npos ? quoted : unescapePropPath(quoted);
        buf_.append(scan_.text().substr(quote, scan_.position() - quote));
        plainFrom = buf_.size();
        continue;
      }
      if (r == '\\') {
        if (!scan_.parseEscape(buf_, false, true)) buf_.push_back('\\');
        continue;
      }
      if (r == kEOF) {
        return {nullptr,
                scan_.errorAt(scan_.text().size(), 1, "expected '}' to close field selection")};
      }
      if (r == '[') {
        // The bracket is copied as written, so the field's own query reads its quotes and
        // escapes exactly as a top-level query would.
        const std::size_t from = scan_.position();
        const std::size_t bufSize = buf_.size();
        if (Scan scan = parseUntilNoReset(1, "|"); scan.error) {
          return {nullptr, std::move(scan.error)};
        }
        buf_.resize(bufSize);
        buf_.push_back('[');
        buf_.append(scan_.text().substr(from, scan_.position() - from));
        continue;
      }
      if (r == ':' && depth == 1) {
        takePlainText();
        key = std::move(name);
        name.clear();
        explicitKey = true;
        buf_.clear();
        plainFrom = 0;
        scan_.skipWhitespace();
        continue;
      }
      if (r == '{') ++depth;
      if (r == '}') --depth;
      if (depth == 0) {
        closed = true;
        break;
      }
      if (r == ',' && depth == 1) break;
      AppendRune(buf_, r);
    }
    takePlainText();
    Field& field = selection->fields.emplace_back();
    field.path = buf_;
    field.key = explicitKey ? key : name;
  }
  selection->end = scan_.position();
  // The queries point into their fields' paths, which stay put from here on.
  const GetOptions fieldOptions{scan_.logger()};
  for (Field& field : selection->fields) {
    field.query = std::make_unique<PathQuery>(field.path, fieldOptions, depth_ + 1, budget_);
  }
  fieldSelections_.push_back(std::move(selection));
  return {fieldSelections_.back().get(), {}};
}

}  // namespace detail
}  // namespace tavlo
