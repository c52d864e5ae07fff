#include "tavlo/yaml_reader.hpp"

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>
#include <string>

#include "tavlo/notation/internal/coerce.hpp"
#include "value/format.hpp"
#include "value/limits.hpp"

namespace tavlo {

namespace {

constexpr std::string_view kStrTag = "tag:yaml.org,2002:str";
constexpr std::string_view kBinaryTag = "tag:yaml.org,2002:binary";

bool isDigits(std::string_view s, int base) noexcept {
  if (s.empty()) return false;
  for (char c : s) {
    const bool ok =
        base == 8    ? (c >= '0' && c <= '7')
        : base == 10 ? (c >= '0' && c <= '9')
                     : ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    if (!ok) return false;
  }
  return true;
}

// [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool isCoreFloat(std::string_view s) noexcept {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  const std::size_t intStart = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  const bool intDigits = i > intStart;
  bool fracDigits = false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t fracStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    fracDigits = i > fracStart;
  }
  if (!intDigits && !fracDigits) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    const std::size_t expStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == expStart) return false;
  }
  return i == s.size();
}

class Converter {
 public:
  explicit Converter(const YAMLReadOptions& options) : forceFloat_(options.forceFloat) {}

  bool convert(const YAML::Node& node, std::size_t depth, bool inAlias, Value& out) {
    // An alias is the same node as its anchor: meeting a node's position again means an
    // alias is being expanded, and everything built inside it counts against the bound.
    const YAML::Mark mark = node.Mark();
    if (!inAlias && mark.pos >= 0 && !seen_.insert(mark.pos).second) inAlias = true;
    if (inAlias && ++expanded_ > kMaxYAMLAliasExpansion) {
      return fail(mark, Format("aliases expand to more than %d values",
                               std::int64_t(kMaxYAMLAliasExpansion)));
    }
    switch (node.Type()) {
      case YAML::NodeType::Undefined:
      case YAML::NodeType::Null:
        out = Value();
        return true;
      case YAML::NodeType::Scalar:
        return scalar(node, out);
      case YAML::NodeType::Sequence: {
        if (depth >= kMaxNestingDepth) return tooDeep(mark);
        out = Value::NewList();
        List& list = out.asList();
        list.reserve(node.size());
        for (const YAML::Node& item : node) {
          Value v;
          if (!convert(item, depth + 1, inAlias, v)) return false;
          list.push_back(std::move(v));
        }
        return true;
      }
      case YAML::NodeType::Map: {
        if (depth >= kMaxNestingDepth) return tooDeep(mark);
        out = Value::NewMap();
        Map& map = out.asMap();
        for (const auto& entry : node) {
          const YAML::Node& key = entry.first;
          if (!key.IsScalar() && !key.IsNull())
            return fail(key.Mark(), "a map key must be a scalar");
          // The parser keeps no text for a null key (`null`, `~` or nothing).
          const std::string name = key.IsScalar() ? key.Scalar() : std::string("null");
          Value v;
          if (!convert(entry.second, depth + 1, inAlias, v)) return false;
          if (!map.insertNew(name, std::move(v)))
            return fail(key.Mark(), "duplicate key \"" + name + "\"");
        }
        return true;
      }
    }
    return true;
  }

  const YAML::Mark& errorMark() const noexcept { return errorMark_; }
  const std::string& errorMessage() const noexcept { return error_; }

 private:
  bool scalar(const YAML::Node& node, Value& out) {
    const std::string& text = node.Scalar();
    const std::string& tag = node.Tag();
    if (tag == kBinaryTag) {
      std::string compact;
      for (char c : text)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') compact.push_back(c);
      Base64Result bytes = DecodeBase64(compact);
      if (!bytes) return fail(node.Mark(), "bad !!binary: " + bytes.error());
      out = Value::FromBytes(*bytes);
      return true;
    }
    // Quoted scalars ("!") and !!str stay text; plain ones ("?") and other tags resolve.
    if (tag == "!" || tag == kStrTag) {
      out = Value(text);
      return true;
    }
    return resolve(node, text, out);
  }

  // The core schema for plain scalars.
  bool resolve(const YAML::Node& node, std::string_view s, Value& out) {
    if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") {
      out = Value();
      return true;
    }
    if (s == "true" || s == "True" || s == "TRUE") {
      out = Value(true);
      return true;
    }
    if (s == "false" || s == "False" || s == "FALSE") {
      out = Value(false);
      return true;
    }
    if (s == ".inf" || s == ".Inf" || s == ".INF" || s == "+.inf" || s == "+.Inf" || s == "+.INF") {
      out = Value(std::numeric_limits<double>::infinity());
      return true;
    }
    if (s == "-.inf" || s == "-.Inf" || s == "-.INF") {
      out = Value(-std::numeric_limits<double>::infinity());
      return true;
    }
    if (s == ".nan" || s == ".NaN" || s == ".NAN") {
      out = Value(std::numeric_limits<double>::quiet_NaN());
      return true;
    }
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'o' || s[1] == 'x')) {
      const int base = s[1] == 'o' ? 8 : 16;
      const std::string_view digits = s.substr(2);
      if (isDigits(digits, base)) {
        std::uint64_t u = 0;
        const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), u, base);
        if (res.ec != std::errc())
          return fail(node.Mark(), "integer out of range: " + std::string(s));
        out = forceFloat_ ? Value(static_cast<double>(u))
              : u <= std::uint64_t(std::numeric_limits<std::int64_t>::max())
                  ? Value(static_cast<std::int64_t>(u))
                  : Value(u);
        return true;
      }
    }
    const bool integer = (s[0] == '-' || s[0] == '+') ? isDigits(s.substr(1), 10) : isDigits(s, 10);
    if (integer) {
      Coerced c = coerceValue(s, forceFloat_);
      if (c.ok) {
        out = std::move(c.value);
        return true;
      }
      // Beyond 64 bits: the nearest Float, as JSON readers give.
      c = coerceValue(s, true);
      if (c.ok) {
        out = std::move(c.value);
        return true;
      }
    }
    if (isCoreFloat(s)) {
      Coerced c = coerceValue(s, true);
      if (!c.ok) return fail(node.Mark(), "number out of range: " + std::string(s));
      out = std::move(c.value);
      return true;
    }
    // A timestamp only as the notation reads one.
    if (canCoerce(s)) {
      Coerced c = coerceValue(s, forceFloat_);
      if (c.ok && c.value.isTime()) {
        out = std::move(c.value);
        return true;
      }
    }
    out = Value(s);
    return true;
  }

  bool tooDeep(const YAML::Mark& mark) { return fail(mark, NestingTooDeep("the data")); }
  bool fail(const YAML::Mark& mark, std::string message) {
    errorMark_ = mark;
    error_ = std::move(message);
    return false;
  }

  bool forceFloat_;
  std::set<int> seen_;
  std::size_t expanded_ = 0;
  YAML::Mark errorMark_;
  std::string error_;
};

// Sees where each document starts and nothing else.
class DocumentCounter final : public YAML::EventHandler {
 public:
  YAML::Mark start;
  void OnDocumentStart(const YAML::Mark& mark) override { start = mark; }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t,
                const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {}
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value) override {}
  void OnMapEnd() override {}
};

// The line `mark` points into, for the picture.
std::string_view lineAt(std::string_view text, const YAML::Mark& mark) {
  std::size_t start = 0;
  for (int line = 0; line < mark.line && start < text.size(); ++line) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) return {};
    start = nl + 1;
  }
  std::size_t end = text.find('\n', start);
  if (end == std::string_view::npos) end = text.size();
  return text.substr(start, end - start);
}

ReadError errorAt(std::string_view text, const YAML::Mark& mark, std::string message) {
  if (mark.line < 0 || mark.column < 0) return ReadErrorWithoutPosition(std::move(message));
  return ReadErrorInLine(lineAt(text, mark), std::size_t(mark.line) + 1,
                         std::size_t(mark.column) + 1, std::move(message));
}

}  // namespace

YAMLReadResult ReadYAML(std::string_view text, YAMLReadOptions options) {
  YAMLReadResult result;
  YAML::Node document;
  try {
    // The parser's own loop over documents can spin without consuming input (a stray `,`
    // at the top level yields empty documents forever), so documents are counted here: one
    // is read, and a second one is an error.
    std::istringstream in{std::string(text)};
    YAML::Parser parser(in);
    DocumentCounter counter;
    const bool any = parser.HandleNextDocument(counter);
    const YAML::Mark first = counter.start;
    if (any && parser.HandleNextDocument(counter)) {
      result.error = counter.start.pos == first.pos
                         ? errorAt(text, first, "invalid YAML: unexpected text at the top level")
                         : errorAt(text, counter.start,
                                   "more than one YAML document; the input holds exactly one");
      return result;
    }
    if (!any) return result;
    std::istringstream again{std::string(text)};
    document = YAML::Load(again);
  } catch (const YAML::DeepRecursion& e) {
    // The parser's own bound, which it reports without a useful message.
    result.error = errorAt(text, e.mark, "invalid YAML: nesting too deep for the YAML parser");
    return result;
  } catch (const YAML::Exception& e) {
    result.error = errorAt(text, e.mark, "invalid YAML: " + e.msg);
    return result;
  } catch (const std::exception& e) {
    result.error = ReadErrorWithoutPosition(std::string("invalid YAML: ") + e.what());
    return result;
  }
  Converter converter(options);
  try {
    if (!converter.convert(document, 0, false, result.value)) {
      result.value = Value();
      result.error = errorAt(text, converter.errorMark(), converter.errorMessage());
    }
  } catch (const std::exception& e) {
    result.value = Value();
    result.error = ReadErrorWithoutPosition(std::string("invalid YAML: ") + e.what());
  }
  return result;
}

}  // namespace tavlo
