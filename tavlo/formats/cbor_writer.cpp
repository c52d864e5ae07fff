#include "tavlo/cbor_writer.hpp"

#include <cbor.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "tavlo/formats/internal/cbor_scalar.hpp"
#include "tavlo/formats/internal/valid_text.hpp"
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
      return cbor_encode_negint(~std::uint64_t(i), p, n);
    });
}

void AppendCBORUint(std::string& out, std::uint64_t u) {
  head(out, [&](unsigned char* p, std::size_t n) { return cbor_encode_uint(u, p, n); });
}

void AppendCBORFloat(std::string& out, double f) {
  const auto single = static_cast<float>(f);
  if (std::isnan(f) || static_cast<double>(single) == f)
    head(out, [&](unsigned char* p, std::size_t n) { return cbor_encode_single(single, p, n); });
  else
    head(out, [&](unsigned char* p, std::size_t n) { return cbor_encode_double(f, p, n); });
}

void AppendCBORText(std::string& out, std::string_view text) {
  head(out, [&](unsigned char* p, std::size_t n) {
    return cbor_encode_string_start(text.size(), p, n);
  });
  out += text;
}

void AppendCBORArrayHead(std::string& out, std::size_t size) {
  head(out, [&](unsigned char* p, std::size_t n) { return cbor_encode_array_start(size, p, n); });
}

void AppendCBORMapHead(std::string& out, std::size_t size) {
  head(out, [&](unsigned char* p, std::size_t n) { return cbor_encode_map_start(size, p, n); });
}

namespace {

class CBORWriter {
 public:
  CBORWriter(OutputSink& sink, KeyOrder order) : sink_(sink), sorted_(order == KeyOrder::Sorted) {}

  void write(std::string& out, const Value& v, std::size_t depth) {
    switch (v.kind()) {
      case Kind::Null:
      case Kind::Function:
        AppendCBORNull(out);
        return;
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
        writeText(out, v.asString());
        return;
      case Kind::Bytes: {
        const std::string_view bytes = v.asString();
        head(out, [&](unsigned char* p, std::size_t n) {
          return cbor_encode_bytestring_start(bytes.size(), p, n);
        });
        out += bytes;
        return;
      }
      case Kind::Time:
        head(out, [&](unsigned char* p, std::size_t n) { return cbor_encode_tag(0, p, n); });
        writeText(out, FormatRFC3339(v.asTime()));
        return;
      case Kind::List:
      case Kind::Map:
      case Kind::AnyMap:
        if (depth >= kMaxNestingDepth) {
          AppendCBORNull(out);
          return;
        }
        if (v.isList())
          writeList(out, v.asList(), depth + 1);
        else if (v.isMap())
          writeMap(out, v.asMap(), depth + 1);
        else
          writeAnyMap(out, v.asAnyMap(), depth + 1);
        return;
    }
  }

 private:
  void writeText(std::string& out, std::string_view text) {
    AppendCBORText(out, ValidText(text, repaired_));
  }

  void writeList(std::string& out, const List& list, std::size_t depth) {
    AppendCBORArrayHead(out, list.size());
    for (const Value& item : list) {
      write(out, item, depth);
      sink_.maybeFlush();
    }
  }

  // A key encoded into this level's key buffer, and the value that goes with it.
  struct Member {
    std::size_t offset, length;
    const Value* value;
  };
  struct Level {
    std::string keys;
    std::vector<Member> members;
  };

  Level& level(std::size_t depth) {
    if (levels_.size() <= depth) levels_.resize(depth + 1);
    Level& l = levels_[depth];
    l.keys.clear();
    l.members.clear();
    return l;
  }

  void writeMembers(std::string& out, Level& l, std::size_t depth) {
    const std::string_view keys = l.keys;
    std::sort(l.members.begin(), l.members.end(), [&](const Member& a, const Member& b) {
      return keys.substr(a.offset, a.length) < keys.substr(b.offset, b.length);
    });
    mapStart(out, l.members.size());
    for (const Member& m : l.members) {
      out += keys.substr(m.offset, m.length);
      write(out, *m.value, depth);
      sink_.maybeFlush();
    }
  }

  void mapStart(std::string& out, std::size_t size) { AppendCBORMapHead(out, size); }

  void writeMap(std::string& out, const Map& map, std::size_t depth) {
    if (!sorted_) {
      mapStart(out, map.size());
      for (const auto& [key, value] : map.entries()) {
        writeText(out, key);
        write(out, value, depth);
        sink_.maybeFlush();
      }
      return;
    }
    Level& l = level(depth);
    for (const auto& [key, value] : map.entries()) {
      const std::size_t at = l.keys.size();
      writeText(l.keys, key);
      l.members.push_back({at, l.keys.size() - at, &value});
    }
    writeMembers(out, l, depth);
  }

  void writeAnyMap(std::string& out, const AnyMap& map, std::size_t depth) {
    if (!sorted_) {
      mapStart(out, map.size());
      for (const auto& [key, value] : map.entries()) {
        write(out, key, depth);  // keys are scalars
        write(out, value, depth);
        sink_.maybeFlush();
      }
      return;
    }
    Level& l = level(depth);
    for (const auto& [key, value] : map.entries()) {
      const std::size_t at = l.keys.size();
      write(l.keys, key, depth);  // keys are scalars
      l.members.push_back({at, l.keys.size() - at, &value});
    }
    writeMembers(out, l, depth);
  }

  OutputSink& sink_;
  bool sorted_;
  std::deque<Level> levels_;  // a deque keeps outer levels in place as deeper ones are added
  std::string repaired_;
};

}  // namespace

void WriteCBOR(OutputSink& sink, const Value& v, KeyOrder order) {
  CBORWriter(sink, order).write(sink.buffer(), v, 0);
}

std::expected<std::string, std::string> ToCBOR(const Value& v, KeyOrder order) {
  if (!NestsWithin(v, kMaxNestingDepth)) return std::unexpected(NestingTooDeepForOutput());
  OutputSink sink(-1);
  WriteCBOR(sink, v, order);
  return std::move(sink.buffer());
}

}  // namespace tavlo
