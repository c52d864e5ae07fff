// The CBOR reader: one data item into Values, from the events of libcbor's streaming decoder.
#include "tavlo/formats/internal/cbor_reader.hpp"

#include <cbor.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tavlo/cbor_reader.hpp"
#include "tavlo/input.hpp"
#include "tavlo/notation/internal/coerce.hpp"
#include "tavlo/read_error.hpp"
#include "value/format.hpp"
#include "value/internal/nesting_level.hpp"
#include "value/utf8.hpp"

namespace tavlo {

namespace {

// Builds Values from the events of libcbor's streaming decoder. Nesting is kept on an
// explicit stack, so deep input costs memory up to the nesting limit, never call depth.
class CborBuilder {
 public:
  // `total` must be the length of the data later given to run(), as it is the only bound on
  // reading.
  explicit CborBuilder(std::size_t total) : total_(total) {}

  // Each round reads one item head, together with the content of a definite-length string. Array
  // and map members, tags and string chunks take rounds of their own, and the state between rounds
  // is in `stack_` and `pendingTags_`. The loop ends when emit() completes the outermost item or
  // at the first error.
  DecodeResult run(const unsigned char* data) {
    while (!done_ && error_.empty()) {
      // Tested before any byte is read, so empty input and a container cut short both end here.
      if (offset_ >= total_) {
        fail("unexpected end of data");
        break;
      }
      // libcbor has no events for unassigned simple values; read them here.
      const unsigned char b = data[offset_];
      // The low five bits are the simple value, 0 to 19, which is kept as an unsigned integer:
      // 0xE5 gives 5. The bytes from 0xF4 on, which start with false, true, null and undefined,
      // are not taken here.
      if (b >= 0xE0 && b <= 0xF3) {
        ++offset_;
        scalar(Value(std::uint64_t{b - 0xE0u}));
        continue;
      }
      if (b == 0xF8) {
        if (offset_ + 1 >= total_) {
          fail("unexpected end of data");
          break;
        }
        const unsigned char simple = data[offset_ + 1];
        // Values below 32 are not allowed in the two-byte form, so F8 05 is refused while F8 FF
        // gives 255.
        if (simple < 0x20) {
          fail("simple value %d in two bytes is not well-formed", std::int64_t{simple});
          break;
        }
        offset_ += 2;
        scalar(Value(std::uint64_t{simple}));
        continue;
      }
      // Tags 6 to 20 in their one-byte form, which libcbor does not know.
      if (b >= 0xC6 && b <= 0xD4) {
        ++offset_;
        if (inChunks())
          fail("only strings of the same type may be chunks of an indefinite-length string");
        else
          pendingTags_.push_back(b - 0xC0u);
        continue;
      }
      // The callbacks run inside this call and report failure through `error_`, not through the
      // status. `offset_` moves on only afterwards, so an error raised in a callback names the
      // byte where the item begins.
      const cbor_decoder_result r =
          cbor_stream_decode(data + offset_, total_ - offset_, &callbacks(), this);
      if (r.status == CBOR_DECODER_NEDATA) {
        fail("unexpected end of data");
      } else if (r.status != CBOR_DECODER_FINISHED) {
        fail("malformed item");
      } else {
        offset_ += r.read;
      }
    }
    // Only a single item is accepted; bytes left after it are an error rather than being ignored.
    if (error_.empty() && offset_ < total_) fail("extra data after the first item");
    if (!error_.empty()) return std::unexpected(std::move(error_));
    return std::move(result_);
  }

 private:
  enum class FrameKind : std::uint8_t { Array, Map, Bytes, Text };
  struct Frame {
    FrameKind kind;
    bool indefinite;
    // A map counts pairs, not keys and values separately. Unused when `indefinite` is set.
    std::uint64_t remaining;  // items (map entries) still expected when definite
    Value container;
    // Holds a map key while its value is being read; `haveKey` tells whether it is filled.
    Value key;
    bool haveKey = false;
    std::string chunks;               // indefinite-length strings
    std::vector<std::uint64_t> tags;  // tags on the container itself
  };

  template <class... Args>
  void fail(std::string_view format, const Args&... args) {
    // Keeps the first error, which is the closest to the cause.
    if (error_.empty())
      error_ = Format(format, args...) + Format(" at byte %d", std::int64_t(offset_));
  }

  // True while an indefinite-length string is open. In that state nothing but strings of the same
  // type may follow until the break.
  bool inChunks() const noexcept {
    return !stack_.empty() &&
           (stack_.back().kind == FrameKind::Bytes || stack_.back().kind == FrameKind::Text);
  }

  // A complete item that is not a container.
  void scalar(Value v) {
    if (inChunks()) {
      fail("only strings of the same type may be chunks of an indefinite-length string");
      return;
    }
    if (!pendingTags_.empty()) {
      // The tags are taken out first, so that they are not applied again to the next item.
      std::vector<std::uint64_t> tags = std::move(pendingTags_);
      pendingTags_.clear();
      if (!applyTags(tags, v)) return;
    }
    emit(std::move(v));
  }

  // Adds a complete item to the open container, closing containers that are now full.
  void emit(Value v) {
    // Filling one container may complete its parent as well, so this loops rather than recurses.
    // For 82 01 81 02, the 2 fills the inner array, close() turns `v` into [2], and the next round
    // adds that to the outer array, which is then full too and becomes the result.
    for (;;) {
      if (stack_.empty()) {
        result_ = std::move(v);
        done_ = true;
        return;
      }
      Frame& f = stack_.back();
      if (f.kind == FrameKind::Array) {
        // Frames for strings never get here as the top of the stack, because scalar() and open()
        // both refuse items inside them. The other branch can therefore rely on a map.
        f.container.asList().push_back(std::move(v));
      } else {
        if (!f.haveKey) {
          if (!v.isScalar()) {
            fail("map keys of kind %s are not supported", KindName(v.kind()));
            return;
          }
          f.key = std::move(v);
          f.haveKey = true;
          // A key alone does not complete an entry, so it returns before `remaining` is decreased.
          return;
        }
        f.container.asAnyMap().set(f.key, std::move(v));
        f.haveKey = false;
      }
      // `indefinite` is tested first because `remaining` starts at 0 for such frames, and
      // decreasing it would wrap around.
      if (f.indefinite || --f.remaining > 0) return;
      if (!close(v)) return;
    }
  }

  // Pops the top frame into `v`, its tags applied.
  bool close(Value& v) {
    Frame& f = stack_.back();
    switch (f.kind) {
      case FrameKind::Bytes:
        v = Value::FromBytes(f.chunks);
        break;
      case FrameKind::Text:
        // Each chunk was checked as UTF-8 on its own in text(), so the joined string is valid as
        // well.
        v = Value(std::string_view(f.chunks));
        break;
      default:
        v = std::move(f.container);
    }
    // `f` refers into `stack_` and is gone after the pop, so the tags are moved out before it.
    std::vector<std::uint64_t> tags = std::move(f.tags);
    stack_.pop_back();
    return applyTags(tags, v);
  }

  void open(FrameKind kind, bool indefinite, std::uint64_t count) {
    if (inChunks()) {
      fail("only strings of the same type may be chunks of an indefinite-length string");
      return;
    }
    // Tested before the push, so the stack never holds more than kMaxNestingDepth frames.
    if (stack_.size() >= kMaxNestingDepth) {
      fail("%s", NestingTooDeep("the data"));
      return;
    }
    // Tags in front of a container wait in its frame until close(), since they apply to the
    // finished value and its members may have tags of their own.
    Frame f{kind, indefinite, count, Value(), Value(), false, {}, std::move(pendingTags_)};
    pendingTags_.clear();
    // Every item takes at least one byte, so a larger count fails later anyway.
    const std::uint64_t room = std::min<std::uint64_t>(count, total_ - offset_);
    if (kind == FrameKind::Array) {
      f.container = Value::NewList();
      // The count comes from the input, and a few bytes can claim billions of items. Capping it by
      // the bytes left keeps the allocation in proportion to the data.
      if (!indefinite) f.container.asList().reserve(room);
    } else if (kind == FrameKind::Map) {
      f.container = Value::NewAnyMap();
      if (!indefinite) f.container.asAnyMap().reserve(room / 2);
    }
    stack_.push_back(std::move(f));
    // An empty container gets no item that could make emit() close it, so it is closed at once.
    if (!indefinite && count == 0) {
      Value v;
      if (close(v)) emit(std::move(v));
    }
  }

  void text(std::string_view s, bool bytes) {
    // Checked for every chunk, so a character split between two chunks is an error even if the
    // joined text would be valid.
    if (!bytes && !IsValidUTF8(s)) {
      fail("text string is not valid UTF-8");
      return;
    }
    if (inChunks()) {
      Frame& f = stack_.back();
      if ((f.kind == FrameKind::Bytes) != bytes || !pendingTags_.empty()) {
        fail("only strings of the same type may be chunks of an indefinite-length string");
        return;
      }
      f.chunks.append(s);
      return;
    }
    scalar(bytes ? Value::FromBytes(s) : Value(s));
  }

  // Up to the int64 maximum the result fits, the lowest being the int64 minimum, and computing -1
  // - n cannot overflow. Larger n become a double and may lose their low digits.
  void negative(std::uint64_t n) {
    // The item stands for -1 - n.
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      scalar(Value(-1 - static_cast<std::int64_t>(n)));
    else
      scalar(Value(-1.0 - static_cast<double>(n)));
  }

  void brk() {
    // A break ends only the innermost open container, and only if that was opened without a
    // length.
    if (stack_.empty() || !stack_.back().indefinite) {
      fail("unexpected break");
      return;
    }
    if (stack_.back().haveKey) {
      fail("map key without a value");
      return;
    }
    Value v;
    if (close(v)) emit(std::move(v));
  }

  // Tags are stored outermost first and applied from the inside out, so each sees the result of
  // the one within it. In C1 C2 41 05, tag 2 turns the byte string into 5, and tag 1 then makes
  // that five seconds after the epoch.
  bool applyTags(const std::vector<std::uint64_t>& tags, Value& v) {
    for (auto it = tags.rbegin(); it != tags.rend(); ++it)
      if (!applyTag(*it, v)) return false;
    return true;
  }

  bool applyTag(std::uint64_t tag, Value& v) {
    switch (tag) {
      case 0: {
        if (!v.isString()) {
          fail("tag 0 needs a text string, got %T", v);
          return false;
        }
        auto t = ParseRFC3339(v.asString());
        if (!t) {
          fail("tag 0 holds an invalid RFC 3339 time %s", v.asString());
          return false;
        }
        v = Value::FromTime(*t);
        return true;
      }
      case 1:
        return epochTime(v);
      case 2:
      case 3:
        return bignum(tag == 3, v);
      default:
        return true;  // the content stands for itself
    }
  }

  bool epochTime(Value& v) {
    Time t;
    t.zone = "UTC";
    if (v.isUint()) {
      if (v.asUint() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        fail("tag 1 time out of range");
        return false;
      }
      t.seconds = static_cast<std::int64_t>(v.asUint());
    } else if (v.isInt()) {
      t.seconds = v.asInt();
    } else if (v.isFloat()) {
      // The conversion to int64 below is undefined for NaN, infinities and values out of range, so
      // these must be refused first.
      const double f = v.asFloat();
      // Well inside the int64 range, and far beyond any calendar anyone writes.
      if (!std::isfinite(f) || std::fabs(f) > 9.0e15) {
        fail("tag 1 time out of range");
        return false;
      }
      // Rounding down keeps the nanoseconds from being negative: -1.5 becomes -2 seconds and
      // 500,000,000 nanoseconds.
      const double whole = std::floor(f);
      t.seconds = static_cast<std::int64_t>(whole);
      auto nanos = static_cast<std::int64_t>(std::llround((f - whole) * 1e9));
      // A fraction such as 0.9999999999 rounds to a full billion nanoseconds and is carried into
      // the seconds. The check against the last year follows later, so it sees the carried value.
      if (nanos >= 1'000'000'000) {
        ++t.seconds;
        nanos -= 1'000'000'000;
      }
      t.nanos = static_cast<std::int32_t>(nanos);
    } else {
      fail("tag 1 needs a number, got %T", v);
      return false;
    }
    // RFC 3339 writes four-digit years only: a time outside them could not be read back.
    if (t.seconds < kMinEpochSeconds || t.seconds > kMaxEpochSeconds) {
      fail("tag 1 time out of range: %d seconds is outside the years 0000 to 9999", t.seconds);
      return false;
    }
    v = Value::FromTime(t);
    return true;
  }

  // Tags 2 and 3: a big-endian magnitude n standing for n or -1 - n.
  bool bignum(bool negativeTag, Value& v) {
    if (!v.isBytes()) {
      fail("tag %d needs a byte string, got %T", std::int64_t(negativeTag ? 3 : 2), v);
      return false;
    }
    // `digits` looks into the value held by `v`, so `v` may be replaced only after the last digit
    // is read. Without leading zeros the length shows whether the number fits 64 bits; an empty
    // string counts as 0, or -1 under tag 3.
    std::string_view digits = v.asString();
    while (!digits.empty() && digits.front() == '\0') digits.remove_prefix(1);
    if (digits.size() <= 8) {
      std::uint64_t n = 0;
      for (unsigned char c : digits) n = (n << 8) | c;
      if (!negativeTag) {
        v = Value(n);
      } else if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        v = Value(-1 - static_cast<std::int64_t>(n));
      } else {
        v = Value(-1.0 - static_cast<double>(n));
      }
      return true;
    }
    // Beyond eight bytes the number is kept as a double, exact only while its significant bits
    // fit. From 129 bytes on it exceeds the range and becomes infinity.
    double n = 0;
    for (unsigned char c : digits) n = n * 256.0 + c;
    v = Value(negativeTag ? -1.0 - n : n);
    return true;
  }

  static CborBuilder& self(void* ctx) { return *static_cast<CborBuilder*>(ctx); }

  // The table is built once and shared by all builders. Its lambdas capture nothing, as libcbor
  // takes plain function pointers, and reach their builder through the context argument that run()
  // passes.
  static const cbor_callbacks& callbacks() {
    static const cbor_callbacks cb = [] {
      cbor_callbacks c = cbor_empty_callbacks;
      c.uint8 = [](void* x, std::uint8_t n) { self(x).scalar(Value(std::uint64_t{n})); };
      c.uint16 = [](void* x, std::uint16_t n) { self(x).scalar(Value(std::uint64_t{n})); };
      c.uint32 = [](void* x, std::uint32_t n) { self(x).scalar(Value(std::uint64_t{n})); };
      c.uint64 = [](void* x, std::uint64_t n) { self(x).scalar(Value(n)); };
      // libcbor hands over the encoded n rather than the negative number itself, so all four
      // widths go through negative().
      c.negint8 = [](void* x, std::uint8_t n) { self(x).negative(n); };
      c.negint16 = [](void* x, std::uint16_t n) { self(x).negative(n); };
      c.negint32 = [](void* x, std::uint32_t n) { self(x).negative(n); };
      c.negint64 = [](void* x, std::uint64_t n) { self(x).negative(n); };
      c.byte_string = [](void* x, cbor_data d, std::size_t n) {
        self(x).text({reinterpret_cast<const char*>(d), n}, true);
      };
      c.string = [](void* x, cbor_data d, std::size_t n) {
        self(x).text({reinterpret_cast<const char*>(d), n}, false);
      };
      c.byte_string_start = [](void* x) { self(x).open(FrameKind::Bytes, true, 0); };
      c.string_start = [](void* x) { self(x).open(FrameKind::Text, true, 0); };
      c.array_start = [](void* x, std::size_t n) { self(x).open(FrameKind::Array, false, n); };
      c.indef_array_start = [](void* x) { self(x).open(FrameKind::Array, true, 0); };
      c.map_start = [](void* x, std::size_t n) { self(x).open(FrameKind::Map, false, n); };
      c.indef_map_start = [](void* x) { self(x).open(FrameKind::Map, true, 0); };
      c.tag = [](void* x, std::uint64_t t) {
        CborBuilder& b = self(x);
        if (b.inChunks())
          b.fail("only strings of the same type may be chunks of an indefinite-length string");
        else
          b.pendingTags_.push_back(t);
      };
      // Half and single precision widen to double without loss.
      c.float2 = [](void* x, float f) { self(x).scalar(Value(static_cast<double>(f))); };
      c.float4 = [](void* x, float f) { self(x).scalar(Value(static_cast<double>(f))); };
      c.float8 = [](void* x, double f) { self(x).scalar(Value(f)); };
      // Undefined and null give the same empty Value, so the difference is not kept.
      c.undefined = [](void* x) { self(x).scalar(Value()); };
      c.null = [](void* x) { self(x).scalar(Value()); };
      c.boolean = [](void* x, bool b) { self(x).scalar(Value(b)); };
      c.indef_break = [](void* x) { self(x).brk(); };
      return c;
    }();
    return cb;
  }

  std::size_t total_;
  std::size_t offset_ = 0;
  std::vector<Frame> stack_;
  // Tags read but not yet attached, outermost first. scalar() applies them and open() moves them
  // into the new frame.
  std::vector<std::uint64_t> pendingTags_;
  Value result_;
  bool done_ = false;
  std::string error_;
};

}  // namespace

DecodeResult DecodeCBOR(std::string_view bytes) {
  CborBuilder builder(bytes.size());
  return builder.run(reinterpret_cast<const unsigned char*>(bytes.data()));
}

CBORReadResult ReadCBOR(std::string_view bytes, CBORReadOptions options) {
  DecodeResult decoded = DecodeCBOR(bytes);
  // The message from the builder already names the byte, and there is no text line to draw.
  if (!decoded) return {Value(), ReadErrorWithoutPosition(std::move(decoded.error()))};
  return {options.stringKeys ? ConvertMapString(std::move(*decoded)) : std::move(*decoded), {}};
}

}  // namespace tavlo
