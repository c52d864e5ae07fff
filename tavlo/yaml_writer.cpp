/*
 * Walks a Value tree recursively and feeds it to a yaml-cpp emitter, which takes care of
 * indentation and separators. ToYAML checks the nesting first and then calls WriteYAML, which
 * builds the whole document inside one YAMLWriter before copying it to the sink. Strings pass two
 * tests that decide on quotes and escapes, and map keys take the same path as values, so both are
 * quoted by the same rules.
 */
#include "tavlo/yaml_writer.hpp"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tavlo/internal/float_text.hpp"
#include "tavlo/internal/valid_text.hpp"
#include "tavlo/nesting.hpp"
#include "value/internal/utf8.hpp"
#include "value/limits.hpp"
#include "value/print.hpp"
#include "value/time.hpp"

namespace tavlo {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Setting bit 0x20 folds ASCII case: 'N' (0x4E) becomes 'n' (0x6E). It is exact here
           // because the words compared against hold only lowercase letters.
           return (x | 0x20) == (y | 0x20);
         });
}

// Plain scalars that YAML 1.2 (or a 1.1 reader) resolves to null, a boolean, a number or a
// timestamp. Quoting a few more texts than necessary is harmless.
bool looksLikeOtherType(std::string_view s) {
  if (s.empty()) return true;
  const char c = s[0];
  // The first character alone decides, so "12", "-x" and ".nan" are all quoted.
  if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == '~') return true;
  for (std::string_view word : {"null", "true", "false", "yes", "no", "on", "off", "y", "n"})
    if (equalsIgnoringCase(s, word)) return true;
  return false;
}

// Code points a YAML document may not hold raw (DEL, the C1 controls, the two non-characters
// U+FFFE and U+FFFF), and the line separators that YAML 1.1 readers treat as breaks. Text with
// any of them is written double-quoted with every non-ASCII character escaped.
bool needsEscapes(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t width;
    const std::int32_t r = DecodeRune(s, i, width);
    i += width;
    if (r == 0x7F || (r >= 0x80 && r <= 0x9F) || r == 0x2028 || r == 0x2029 || r == 0xFFFE ||
        r == 0xFFFF)
      return true;
  }
  return false;
}

class YAMLWriter {
 public:
  explicit YAMLWriter(KeyOrder order) : sorted_(order == KeyOrder::Sorted) {
    out_.SetNullFormat(YAML::LowerNull);
    out_.SetBoolFormat(YAML::TrueFalseBool);
    out_.SetIndent(2);
  }

  void write(const Value& v, std::size_t depth) {
    switch (v.kind()) {
      case Kind::Null:
      case Kind::Function:
        out_ << YAML::Null;
        return;
      case Kind::Bool:
        out_ << v.asBool();
        return;
      case Kind::Int:
        out_ << static_cast<long long>(v.asInt());
        return;
      case Kind::Uint:
        out_ << static_cast<unsigned long long>(v.asUint());
        return;
      case Kind::Float:
        writeFloat(v.asFloat());
        return;
      case Kind::String: {
        std::string repaired;
        // The view may point into repaired, which therefore has to live until the text is emitted.
        const std::string_view text = ValidText(v.asString(), repaired);
        // Tested first because it asks for more: "1" followed by U+2028 needs escapes, not just
        // quotes. These manipulators apply to the next scalar only, so they must come right before
        // the text.
        if (needsEscapes(text))
          out_ << YAML::DoubleQuoted << YAML::EscapeNonAscii;
        else if (looksLikeOtherType(text))
          out_ << YAML::DoubleQuoted;
        out_ << std::string(text);
        return;
      }
      case Kind::Bytes: {
        const std::string_view bytes = v.asString();
        out_ << YAML::Binary(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        return;
      }
      case Kind::Time:
        out_ << FormatRFC3339(v.asTime());
        return;
      case Kind::List:
      case Kind::Map:
      case Kind::AnyMap:
        // The root has depth 0 and each container adds one, so a container at depth
        // kMaxNestingDepth is replaced by null, which also bounds the recursion.
        if (depth >= kMaxNestingDepth) {
          out_ << YAML::Null;
          return;
        }
        if (v.isList()) {
          out_ << YAML::BeginSeq;
          for (const Value& item : v.asList()) write(item, depth + 1);
          out_ << YAML::EndSeq;
        } else if (v.isMap()) {
          writeMap(v.asMap(), depth + 1);
        } else {
          writeAnyMap(v.asAnyMap(), depth + 1);
        }
        return;
    }
  }

  const char* text() const { return out_.c_str(); }
  std::size_t size() const { return out_.size(); }

 private:
  // These texts go straight to the emitter and stay plain. Sent through the String case, ".inf" or
  // "1.0" would be quoted and read back as a string.
  void writeFloat(double f) {
    if (std::isnan(f)) {
      out_ << ".nan";
    } else if (std::isinf(f)) {
      out_ << (f > 0 ? ".inf" : "-.inf");
    } else {
      std::string text;
      AppendFiniteFloat(text, f);
      out_ << text;
    }
  }

  // The depth passed in is already that of the members, so it is not raised again here.
  void writeMap(const Map& map, std::size_t depth) {
    out_ << YAML::BeginMap;
    auto member = [&](const Map::Entry& entry) {
      out_ << YAML::Key;
      // Wrapped as a String so that a key such as "true" or "12" gets quotes and stays text.
      write(Value(entry.first), depth);
      out_ << YAML::Value;
      write(entry.second, depth);
    };
    if (sorted_)
      for (const auto* entry : map.sorted()) member(*entry);
    else
      for (const auto& entry : map.entries()) member(entry);
    out_ << YAML::EndMap;
  }

  // Keys keep their kinds; sorted, they are ordered by their printed text, as in JSON output.
  void writeAnyMap(const AnyMap& map, std::size_t depth) {
    // Holds pointers into the map's entries, so sorting moves no keys or values. Without sorting
    // the texts stay empty and unused, and entry order is kept.
    std::vector<std::pair<std::string, const AnyMap::Entry*>> keyed;
    keyed.reserve(map.size());
    for (const auto& e : map.entries()) keyed.emplace_back(sorted_ ? ToString(e.first) : "", &e);
    if (sorted_)
      std::stable_sort(keyed.begin(), keyed.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
    out_ << YAML::BeginMap;
    for (const auto& [text, entry] : keyed) {
      out_ << YAML::Key;
      write(entry->first, depth);
      out_ << YAML::Value;
      write(entry->second, depth);
    }
    out_ << YAML::EndMap;
  }

  bool sorted_;
  YAML::Emitter out_;
};

}  // namespace

void WriteYAML(OutputSink& sink, const Value& v, KeyOrder order) {
  YAMLWriter writer(order);
  writer.write(v, 0);
  // The emitter owns this text, so it is copied while the writer is still alive.
  sink.buffer().append(writer.text(), writer.size());
  sink.maybeFlush();
}

std::expected<std::string, std::string> ToYAML(const Value& v, KeyOrder order) {
  // Refused up front, since WriteYAML would put null in place of the deeper containers without
  // reporting it.
  if (!NestsWithin(v, kMaxNestingDepth)) return std::unexpected(NestingTooDeepForOutput());
  OutputSink sink(-1);
  WriteYAML(sink, v, order);
  return std::move(sink.buffer());
}

}  // namespace tavlo
