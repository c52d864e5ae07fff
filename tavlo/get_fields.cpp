// Field selection: `{a, b: path, …}` builds a new map, one nested query per field.
#include "tavlo/coerce.hpp"
#include "tavlo/path_query.hpp"

namespace tavlo {

// Drops the backslash before a character listed in propPathUnescaper and keeps the character. A
// backslash before any other character, or at the very end, is copied as it is.
std::string unescapePropPath(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char next = s[i + 1];
      bool known = false;
      for (char c : propPathUnescaper) known = known || c == next;
      if (known) {
        out.push_back(next);
        // Steps over the escaped character too, so it is not read again as the start of another
        // escape.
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
  doc_.buf.clear();
  if (!input.isMap() && !input.isAnyMap()) {
    return {Value(), false, doc_.error(1, "field selection requires a map, but found %v", input)};
  }
  Value out = Value::NewMap();
  Map& selected = out.asMap();
  const GetOptions fieldOptions{doc_.options().DebugLogger};
  // Starts at 1 for the brace already open. In `{a: {b, c}, d}` the inner brace raises it to 2, so
  // the comma after b is copied into the path; the comma after the inner brace is met at 1 and
  // ends the field.
  std::int64_t depth = 1;
  std::string key;
  for (;;) {
    doc_.skipWhitespace();
    doc_.buf.clear();
    bool explicitKey = false;
    bool closed = false;
    for (;;) {
      const std::int32_t r = doc_.next();
      if (r == '"') {
        if (Error err = doc_.parseQuoted(true)) return {Value(), false, std::move(err)};
        continue;
      }
      if (r == '\\') {
        // A backslash that parseEscape does not take is kept as plain text.
        if (!doc_.parseEscape(false, true)) doc_.buf.push_back('\\');
        continue;
      }
      if (r == kEOF) {
        return {Value(), false,
                NewError(doc_.expression, doc_.expression.size(), 1,
                         "expected '}' to close field selection")};
      }
      if (r == '[') {
        // The bracket is copied as written, so the field's own query reads its quotes and
        // escapes exactly as a top-level query would.
        const std::size_t from = doc_.pos;
        const std::size_t bufSize = doc_.buf.size();
        doc_.buf.push_back('[');
        if (Scan scan = parseUntilNoReset(1, "|"); scan.error) {
          return {Value(), false, std::move(scan.error)};
        }
        // Cuts off what the scan added after the '[', then appends the source text it passed over.
        doc_.buf.resize(bufSize + 1);
        doc_.buf.append(doc_.expression.substr(from, doc_.pos - from));
        continue;
      }
      if (r == ':' && depth == 1) {
        key = doc_.buf;
        explicitKey = true;
        doc_.buf.clear();
        doc_.skipWhitespace();
        continue;
      }
      if (r == '{') ++depth;
      if (r == '}') --depth;
      if (depth == 0) {
        closed = true;
        break;
      }
      if (r == ',' && depth == 1) break;
      if (r < 0x80) {
        doc_.buf.push_back(char(r));
      } else {
        AppendRune(doc_.buf, r);
      }
    }
    const std::string path = doc_.buf;
    // Without a colon the path is also the key: `{a.b}` stores its result under "a.b".
    key = unescapePropPath(explicitKey ? std::string_view(key) : std::string_view(path));
    GetResult field = getPathAtDepth(path, input, fieldOptions, depth_ + 1);
    if (field.error) return field;
    // A field that is not found is stored as null, so its key still appears in the result.
    selected.set(key, field.found ? std::move(field.value) : Value());
    if (closed) return {std::move(out), true, {}};
  }
}

}  // namespace detail
}  // namespace tavlo
