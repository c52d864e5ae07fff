#include "tavlo/json_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "tavlo/formats/internal/float_text.hpp"
#include "tavlo/formats/internal/json_colors.hpp"
#include "tavlo/formats/internal/json_scalar.hpp"
#include "tavlo/json_string.hpp"
#include "tavlo/nesting.hpp"
#include "tavlo/notation/internal/coerce.hpp"
#include "value/limits.hpp"
#include "value/print.hpp"
#include "value/time.hpp"

namespace tavlo {

namespace {

// Terminal colours, as the streamed conversion writes them too.
constexpr std::string_view kKeyColor = detail::kJSONKeyColor;
constexpr std::string_view kStringColor = detail::kJSONStringColor;
constexpr std::string_view kNumberColor = detail::kJSONNumberColor;
constexpr std::string_view kLiteralColor = detail::kJSONLiteralColor;
constexpr std::string_view kResetColor = detail::kJSONResetColor;

std::string_view colorOf(const Value& v) {
  switch (v.kind()) {
    case Kind::Int:
    case Kind::Uint:
      return kNumberColor;
    case Kind::Float:
      return std::isfinite(v.asFloat()) ? kNumberColor : kLiteralColor;
    case Kind::String:
    case Kind::Bytes:
    case Kind::Time:
      return kStringColor;
    default:
      return kLiteralColor;
  }
}

template <class T>
void appendInteger(std::string& out, T n) {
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
      if (std::isfinite(v.asFloat()))
        AppendFiniteFloat(out, v.asFloat());
      else
        out += "null";
      return;
    case Kind::String:
      AppendJSONString(out, v.asString(), JSONEscaping::Minimal);
      return;
    case Kind::Bytes:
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

namespace {

// Texts longer than this are written in pieces of this size.
constexpr std::size_t kTextPieceBytes = std::size_t{1} << 20;

class JSONWriter {
 public:
  JSONWriter(OutputSink& sink, JSONLayout layout, KeyOrder order, JSONColor color)
      : sink_(sink),
        out_(sink.buffer()),
        indented_(layout == JSONLayout::Indented),
        sorted_(order == KeyOrder::Sorted),
        color_(color == JSONColor::Terminal) {}

  void write(const Value& v, std::size_t depth) {
    if (color_ && !v.isList() && !v.isMap() && !v.isAnyMap()) {
      out_ += colorOf(v);
      writeUncolored(v, depth);
      out_ += kResetColor;
      return;
    }
    writeUncolored(v, depth);
  }

 private:
  void writeUncolored(const Value& v, std::size_t depth) {
    switch (v.kind()) {
      case Kind::List:
      case Kind::Map:
      case Kind::AnyMap:
        if (depth >= kMaxNestingDepth) {
          out_ += "null";
          return;
        }
        if (v.isList())
          writeList(v.asList(), depth + 1);
        else if (v.isMap())
          writeMap(v.asMap(), depth + 1);
        else
          writeAnyMap(v.asAnyMap(), depth + 1);
        return;
      case Kind::String:
      case Kind::Bytes:
        if (v.asString().size() > kTextPieceBytes) {
          writeLongText(v);
          return;
        }
        AppendJSONScalar(out_, v);
        return;
      default:
        AppendJSONScalar(out_, v);
        return;
    }
  }

  // A long text or byte string goes out in pieces, so that the buffer never holds its
  // escaped (or base64) form whole. Each piece of a text ends before a byte that starts a
  // UTF-8 sequence, each of bytes on a multiple of three: the output is the same.
  void writeLongText(const Value& v) {
    std::string_view rest = v.asString();
    out_.push_back('"');
    while (!rest.empty()) {
      std::size_t n = std::min(rest.size(), kTextPieceBytes);
      if (v.isBytes()) {
        if (n < rest.size()) n -= n % 3;
        AppendBase64(out_, rest.substr(0, n));
      } else {
        std::size_t cut = n;
        while (cut < rest.size() && cut > n - 4 &&
               (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80)
          --cut;
        if (cut > n - 4) n = cut;
        AppendJSONStringBody(out_, rest.substr(0, n), JSONEscaping::Minimal);
      }
      rest.remove_prefix(n);
      sink_.maybeFlush();
    }
    out_.push_back('"');
  }

  void newline(std::size_t depth) {
    if (!indented_) return;
    out_.push_back('\n');
    out_.append(depth * 2, ' ');
  }

  void writeList(const List& list, std::size_t depth) {
    if (list.empty()) {
      out_ += "[]";
      return;
    }
    out_.push_back('[');
    bool first = true;
    for (const Value& item : list) {
      if (!first) out_.push_back(',');
      first = false;
      newline(depth);
      write(item, depth);
      sink_.maybeFlush();
    }
    newline(depth - 1);
    out_.push_back(']');
  }

  static const Value& member(const Value* v) noexcept { return *v; }
  static const Value& member(const Value& v) noexcept { return v; }

  // Writes (key, value) pairs in the order given; `text` gives a key's text.
  template <class Members, class KeyText>
  void writeMembers(std::size_t depth, const Members& members, KeyText&& text) {
    if (members.empty()) {
      out_ += "{}";
      return;
    }
    out_.push_back('{');
    bool first = true;
    for (const auto& [key, value] : members) {
      if (!first) out_.push_back(',');
      first = false;
      newline(depth);
      if (color_) out_ += kKeyColor;
      AppendJSONString(out_, text(key), JSONEscaping::Minimal);
      if (color_) out_ += kResetColor;
      out_ += indented_ ? ": " : ":";
      write(member(value), depth);
      sink_.maybeFlush();
    }
    newline(depth - 1);
    out_.push_back('}');
  }

  // Sorting needs a list of (key, value) per map (and AnyMap keys need their texts); one list per
  // depth is reused so that writing allocates only while the deepest level grows. A deque keeps the
  // lists of the outer levels in place while deeper ones are added.
  template <class T>
  std::vector<T>& scratch(std::deque<std::vector<T>>& pool, std::size_t depth) {
    if (pool.size() <= depth) pool.resize(depth + 1);
    pool[depth].clear();
    return pool[depth];
  }

  void writeMap(const Map& map, std::size_t depth) {
    if (!sorted_) {
      writeMembers(depth, map.entries(), [](const MapKey& key) { return key.view(); });
      return;
    }
    auto& members = scratch(mapScratch_, depth);
    for (const auto& entry : map.entries()) members.emplace_back(entry.first, &entry.second);
    std::sort(members.begin(), members.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    writeMembers(depth, members, [](std::string_view key) { return key; });
  }

  // Keys of any kind are written as their printed text (ordered by that text when sorted;
  // keys with the same text keep their entry order).
  void writeAnyMap(const AnyMap& map, std::size_t depth) {
    auto& members = scratch(anyMapScratch_, depth);
    for (const auto& entry : map.entries())
      members.emplace_back(
          entry.first.isString() ? std::string(entry.first.asString()) : ToString(entry.first),
          &entry.second);
    if (sorted_)
      std::stable_sort(members.begin(), members.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
    writeMembers(depth, members, [](const std::string& key) { return std::string_view(key); });
  }

  OutputSink& sink_;
  std::string& out_;
  bool indented_;
  bool sorted_;
  bool color_;
  std::deque<std::vector<std::pair<std::string_view, const Value*>>> mapScratch_;
  std::deque<std::vector<std::pair<std::string, const Value*>>> anyMapScratch_;
};

}  // namespace

void WriteJSON(OutputSink& sink, const Value& v, JSONLayout layout, KeyOrder order,
               JSONColor color) {
  JSONWriter(sink, layout, order, color).write(v, 0);
}

std::expected<std::string, std::string> ToJSON(const Value& v, JSONLayout layout, KeyOrder order) {
  if (!NestsWithin(v, kMaxNestingDepth)) return std::unexpected(NestingTooDeepForOutput());
  OutputSink sink(-1);
  WriteJSON(sink, v, layout, order);
  return std::move(sink.buffer());
}

}  // namespace tavlo
