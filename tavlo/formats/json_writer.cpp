/*
 * Turns a Value into JSON text. ValueEvents walks the value and drives a JSONEventWriter that
 * writes into the sink, while AppendJSONScalar gives the text of a single scalar. ToJSON tests the
 * nesting depth before it hands the value to WriteJSON, which makes no such test itself.
 */
#include "tavlo/json_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "tavlo/formats/internal/float_text.hpp"
#include "tavlo/formats/internal/json_event_writer.hpp"
#include "tavlo/formats/internal/json_scalar.hpp"
#include "tavlo/formats/internal/sink_out.hpp"
#include "tavlo/formats/internal/value_events.hpp"
#include "tavlo/json_string.hpp"
#include "tavlo/nesting.hpp"
#include "tavlo/notation/internal/coerce.hpp"
#include "value/limits.hpp"
#include "value/print.hpp"
#include "value/time.hpp"

namespace tavlo {

namespace {

template <class T>
void appendInteger(std::string& out, T n) {
  // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so the buffer has room
  // and the error code of to_chars goes unread.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof(buf), n);
  out.append(buf, res.ptr);
}

}  // namespace

void AppendJSONScalar(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Kind::Null:
      out += "null";
      return;
    case Kind::Bool:
      out += v.asBool() ? "true" : "false";
      return;
    case Kind::Int:
      appendInteger(out, v.asInt());
      return;
    case Kind::Uint:
      appendInteger(out, v.asUint());
      return;
    case Kind::Float:
      // JSON has no form for NaN or the infinities, so they become null.
      if (std::isfinite(v.asFloat()))
        AppendFiniteFloat(out, v.asFloat());
      else
        out += "null";
      return;
    case Kind::String:
      AppendJSONString(out, v.asString(), JSONEscaping::Minimal);
      return;
    case Kind::Bytes:
      // Base64 text holds no quote, backslash or control character, so it goes between the quotes
      // without escaping.
      out.push_back('"');
      AppendBase64(out, v.asString());
      out.push_back('"');
      return;
    case Kind::Time:
      out.push_back('"');
      AppendRFC3339(out, v.asTime());
      out.push_back('"');
      return;
    default:  // functions; containers are the writer's own
      out += "null";
      return;
  }
}

void WriteJSON(OutputSink& sink, const Value& v, JSONLayout layout, KeyOrder order,
               JSONColor color) {
  detail::ValueEvents<detail::JSONEventWriter<detail::SinkOut>>(order == KeyOrder::Sorted, layout,
                                                                color, sink)
      .write(v, 0);
}

std::expected<std::string, std::string> ToJSON(const Value& v, JSONLayout layout, KeyOrder order) {
  // Tested before a sink exists, so a value that is too deep gives only the error and no partial
  // text.
  if (!NestsWithin(v, kMaxNestingDepth)) return std::unexpected(NestingTooDeepForOutput());
  OutputSink sink(-1);
  WriteJSON(sink, v, layout, order);
  // The sink ends with this call, so its buffer can be moved out.
  return std::move(sink.buffer());
}

}  // namespace tavlo
