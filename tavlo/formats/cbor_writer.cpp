/*
 * Encodes Values as CBOR in two layers. The Append functions each add one head or scalar to the
 * end of a string, with libcbor producing the heads and text or byte contents copied after them.
 * WriteCBOR lets ValueEvents walk the tree, and its CBOREventWriter calls back into those
 * functions, so a container's head, with its count, precedes its items.
 */
#include "tavlo/cbor_writer.hpp"

#include <cbor.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "tavlo/formats/internal/cbor_event_writer.hpp"
#include "tavlo/formats/internal/cbor_scalar.hpp"
#include "tavlo/formats/internal/sink_out.hpp"
#include "tavlo/formats/internal/valid_text.hpp"
#include "tavlo/formats/internal/value_events.hpp"
#include "tavlo/nesting.hpp"
#include "value/limits.hpp"
#include "value/time.hpp"

namespace tavlo {

namespace {

// Runs one of libcbor's header encoders into spare room at the end of `out`; no header is
// longer than 9 bytes.
template <class Encode>
void head(std::string& out, Encode&& encode) {
  const std::size_t at = out.size();
  // Growing first lets the encoder write straight into the string's storage; the second resize
  // then drops the bytes it did not use.
  out.resize(at + 16);
  const std::size_t n = encode(reinterpret_cast<unsigned char*>(out.data() + at), 16);
  out.resize(at + n);
}

}  // namespace

void AppendCBORNull(std::string& out) { head(out, cbor_encode_null); }

void AppendCBORBool(std::string& out, bool b) {
  head(out, [&](unsigned char* p, std::size_t n) { return cbor_encode_bool(b, p, n); });
}

void AppendCBORInt(std::string& out, std::int64_t i) {
  // A negative integer n is encoded as -1 - n, which cannot overflow this way.
  if (i >= 0)
    AppendCBORUint(out, std::uint64_t(i));
  else
    head(out, [&](unsigned char* p, std::size_t n) {
      // The complement equals -1 - i: -1 gives 0, -500 gives 499, and the lowest int64 gives 2^63
      // - 1.
      return cbor_encode_negint(~std::uint64_t(i), p, n);
    });
}

void AppendCBORUint(std::string& out, std::uint64_t u) {
  head(out, [&](unsigned char* p, std::size_t n) { return cbor_encode_uint(u, p, n); });
}

void AppendCBORFloat(std::string& out, double f) {
  const auto single = static_cast<float>(f);
  // 1.5 survives the round trip through float and takes the single form; 0.1 does not and stays
  // double. NaN never equals itself, so it needs its own test to go out as a single.
  if (std::isnan(f) || static_cast<double>(single) == f)
    head(out, [&](unsigned char* p, std::size_t n) { return cbor_encode_single(single, p, n); });
  else
    head(out, [&](unsigned char* p, std::size_t n) { return cbor_encode_double(f, p, n); });
}

// The head counts bytes, not characters. `text` must not view `out`, since writing the head may
// reallocate it before the copy.
void AppendCBORText(std::string& out, std::string_view text) {
  head(out, [&](unsigned char* p, std::size_t n) {
    return cbor_encode_string_start(text.size(), p, n);
  });
  out += text;
}

void AppendCBORArrayHead(std::string& out, std::size_t size) {
  head(out, [&](unsigned char* p, std::size_t n) { return cbor_encode_array_start(size, p, n); });
}

// `size` counts pairs, so a head for 3 must be followed by 6 items, each key before its value.
void AppendCBORMapHead(std::string& out, std::size_t size) {
  head(out, [&](unsigned char* p, std::size_t n) { return cbor_encode_map_start(size, p, n); });
}

void AppendCBORScalar(std::string& out, const Value& v, std::string& repaired) {
  switch (v.kind()) {
    case Kind::Bool:
      AppendCBORBool(out, v.asBool());
      return;
    case Kind::Int:
      AppendCBORInt(out, v.asInt());
      return;
    case Kind::Uint:
      AppendCBORUint(out, v.asUint());
      return;
    case Kind::Float:
      AppendCBORFloat(out, v.asFloat());
      return;
    case Kind::String:
      AppendCBORText(out, ValidText(v.asString(), repaired));
      return;
    case Kind::Bytes: {
      // Bytes may hold anything, so they skip the UTF-8 repair that strings get.
      const std::string_view bytes = v.asString();
      head(out, [&](unsigned char* p, std::size_t n) {
        return cbor_encode_bytestring_start(bytes.size(), p, n);
      });
      out += bytes;
      return;
    }
    case Kind::Time:
      // A tag applies to the item right after it, so it must directly precede the text.
      head(out, [&](unsigned char* p, std::size_t n) { return cbor_encode_tag(0, p, n); });
      AppendCBORText(out, ValidText(FormatRFC3339(v.asTime()), repaired));
      return;
    default:  // null, functions, and containers (the writer's own)
      AppendCBORNull(out);
      return;
  }
}

// Containers at kMaxNestingDepth or deeper become null here, without an error. Flushing happens
// only after a container's items, so a scalar root is still in the sink's buffer on return.
void WriteCBOR(OutputSink& sink, const Value& v, KeyOrder order) {
  detail::ValueEvents<detail::CBOREventWriter<detail::SinkOut>>(order == KeyOrder::Sorted, sink)
      .write(v, 0);
}

std::expected<std::string, std::string> ToCBOR(const Value& v, KeyOrder order) {
  // Checked up front so that too deep a value fails instead of losing its inner containers to
  // null.
  if (!NestsWithin(v, kMaxNestingDepth)) return std::unexpected(NestingTooDeepForOutput());
  OutputSink sink(-1);
  WriteCBOR(sink, v, order);
  return std::move(sink.buffer());
}

}  // namespace tavlo
