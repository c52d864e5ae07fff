// The JSON lexer and the event walk against their references, whatever the bytes: a number
// text reads as the C library reads it; string contents decode as the parser's DOM decodes
// them; and on a document (the input, and one generated from its hash) the walk takes what
// the walked tree builder takes, every scalar's span reads back with the strict reader as
// what the tree holds there, and the value rebuilt from the events is the tree.
#include <simdjson.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/testing/check.hpp"
#include "tavlo/json/internal/json_events.hpp"
#include "tavlo/json/internal/json_lexer.hpp"
#include "tavlo/json/internal/plain_json.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/testing/json_documents.hpp"
#include "tavlo/testing/json_tokens.hpp"
#include "value/utf8.hpp"

// A const at namespace scope has internal linkage by default in C++; declaring it extern first
// lets other translation units link to the seeds.
extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = tavlo::testing::WithJSONTokens(
    {"1e-400", "-0", "123456789012345678901234567890", "\\ud83d\\ude08", "\\ud800\\u0041"});

namespace {

using tavlo::fuzzing::Require;
using namespace tavlo::detail;

// The number grammar, written out independently of the lexer.
bool referenceGrammar(std::string_view t) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i > from;
  };
  if (i < t.size() && t[i] == '-') ++i;
  // A leading zero stands alone: "01" leaves i at 1, no later branch takes the second digit, and
  // the final length test refuses it.
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  // The comma steps past the point before digits() runs, so "1." fails for want of a digit.
  if (i < t.size() && t[i] == '.' && (++i, !digits())) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

void checkNumber(std::string_view t) {
  NumberShape shape;
  const bool valid = isJSONNumberText(t, shape);
  Require(valid == referenceGrammar(t), "number grammar", t);
  if (!valid) return;
  // The strto functions need a terminated string, which a view into the input does not promise.
  const std::string s(t);
  const JSONNumber n = readJSONNumber(t, shape);
  const bool integral = s.find_first_of(".eE") == std::string::npos;
  // These functions set errno on failure but never clear it, so a stale ERANGE would look like an
  // overflow here.
  errno = 0;
  const long long i = std::strtoll(s.c_str(), nullptr, 10);
  // Without the integral test "1.5" would pass as the Int 1, because strtoll stops at the point.
  if (integral && errno == 0) {
    Require(n.kind == JSONNumber::Kind::Int && n.i == i, "an Int", t);
    return;
  }
  errno = 0;
  const unsigned long long u = std::strtoull(s.c_str(), nullptr, 10);
  // strtoull accepts a minus sign and negates modulo 2^64: -9223372036854775809 would come back as
  // 9223372036854775807 with no error, so the sign is tested apart.
  if (integral && s[0] != '-' && errno == 0) {
    Require(n.kind == JSONNumber::Kind::Uint && n.u == u, "a Uint", t);
    return;
  }
  const double d = std::strtod(s.c_str(), nullptr);
  // Only overflow counts as out of range: 1e400 gives infinity, while 1e-400 underflows and goes
  // on to the comparison of doubles.
  if (std::isinf(d)) {
    Require(n.kind == JSONNumber::Kind::OutOfRange, "out of range", t);
    return;
  }
  Require(n.kind == (integral ? JSONNumber::Kind::WideInteger : JSONNumber::Kind::Float), "a Float",
          t);
  // Comparing bytes tells -0.0 from 0.0, which == would treat as equal.
  Require(std::memcmp(&n.f, &d, sizeof d) == 0, "the nearest double", t);
}

void checkString(std::string_view raw) {
  // Bytes the parser checks before unescaping (quotes, control characters, invalid UTF-8)
  // are not the decoder's business.
  if (raw.find('"') != std::string_view::npos || raw.size() > 4096) return;
  for (std::size_t k = 0; k < raw.size();) {
    const unsigned char c = static_cast<unsigned char>(raw[k]);
    if (c < 0x20) return;
    std::size_t width = 1;
    // A correctly encoded U+FFFD also decodes to the replacement character but is three bytes
    // wide, so only width 1 marks a bad byte.
    if (c >= 0x80 && (tavlo::DecodeRune(raw, k, width) == tavlo::kReplacementChar && width == 1))
      return;
    k += width;
  }
  static simdjson::dom::parser parser;
  std::string quoted;
  quoted.reserve(raw.size() + 2);
  // If raw ends in an unpaired backslash, it escapes the closing quote added below; the parser
  // then rejects the text and the decoder must too.
  quoted.push_back('"');
  quoted.append(raw);
  quoted.push_back('"');
  const simdjson::padded_string doc(quoted);
  std::string_view want;
  const bool parsed = parser.parse(doc).get_string().get(want) == simdjson::SUCCESS;
  std::string got;
  Require(decodeJSONString(raw, got) == parsed, "a string decodes where the parser's does", raw);
  if (parsed) Require(got == want, "the decoded string", raw);
}

// Rebuilds the document from its events, each scalar read from its span alone.
class Rebuild {
 public:
  Rebuild(std::string_view text, std::string_view input) : text_(text), input_(input) {}
  bool operator()(const JSONEvent& e) {
    // This has to come before substr, which throws when begin is past the end, and whose length
    // would wrap if end came before begin.
    Require(e.span.begin <= e.span.end && e.span.end <= text_.size(), "a span in the text", input_);
    const std::string_view at = text_.substr(e.span.begin, e.span.end - e.span.begin);
    switch (e.kind) {
      case JSONEvent::Kind::BeginObject:
      case JSONEvent::Kind::BeginArray:
        open_.push_back(e.kind == JSONEvent::Kind::BeginObject ? tavlo::Value::NewMap()
                                                               : tavlo::Value::NewList());
        // Arrays push an unused name too, so that names_.back() belongs to open_.back() at every
        // depth.
        names_.emplace_back();
        break;
      case JSONEvent::Kind::EndObject:
      case JSONEvent::Kind::EndArray: {
        // The finished container leaves the stack before place() runs, so it lands in its parent:
        // in {"a":[1]} the list goes under "a", then the map becomes root.
        tavlo::Value done = std::move(open_.back());
        open_.pop_back();
        names_.pop_back();
        place(std::move(done));
        break;
      }
      case JSONEvent::Kind::Name: {
        const tavlo::JSONReadResult name = tavlo::ReadJSON(at);
        Require(name.value.isString() && name.value.asString() == e.name, "a name's span", input_);
        // Kept as a copy until the value is placed, which for a container is only at its end
        // event.
        names_.back() = std::string(e.name);
        break;
      }
      case JSONEvent::Kind::Scalar: {
        const tavlo::JSONReadResult v = tavlo::ReadJSON(at);
        Require(!v.error, "a scalar's span reads", input_);
        place(v.value);
        break;
      }
    }
    return true;
  }
  tavlo::Value root;

 private:
  // Puts a finished value where the innermost open container expects it, or makes it the root when
  // none is open.
  void place(tavlo::Value v) {
    if (open_.empty())
      root = std::move(v);
    else if (open_.back().isMap())
      open_.back().asMap().set(names_.back(), std::move(v));
    else
      open_.back().asList().push_back(std::move(v));
  }
  std::string_view text_, input_;
  std::vector<tavlo::Value> open_;
  std::vector<std::string> names_;
};

// chunkBytes reaches only the event walk; the builder keeps its default, so small chunks are
// checked against an ordinary build.
void checkEvents(std::string_view doc, std::string_view input, std::size_t chunkBytes) {
  const tavlo::PaddedText text = tavlo::PaddedText::Adopt(std::string(doc));
  const tavlo::ParseOptions options;
  Rebuild rebuild(text.view(), input);
  const bool took = WalkJSONEvents(text, options, rebuild, JSONEventChecks::Full, chunkBytes);
  const std::optional<tavlo::Value> built = BuildWalkedJSON(text, options);
  Require(took == built.has_value(), "the walk takes what the builder takes", input);
  // When both refuse, built is empty and must not be dereferenced.
  if (took)
    tavlo::fuzzing::RequireSame(tavlo::SameValue(*built, rebuild.root), "the rebuilt value", input,
                                *built, rebuild.root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // 400 bytes still leave room for integers too large for a double, which takes 309 digits or
  // more.
  if (size <= 400) checkNumber(input);
  checkString(input);
  // The parity of the size picks the chunk length, so both lengths get exercised without walking
  // each input twice.
  checkEvents(input, input, size % 2 ? 64 : kEventChunkBytes);
  checkEvents(tavlo::testing::JSONDocuments::ForBytes(input), input, 64);
  return 0;
}
