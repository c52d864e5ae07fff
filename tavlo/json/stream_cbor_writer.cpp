// The streamed conversion's CBOR writer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tavlo/formats/internal/cbor_scalar.hpp"
#include "tavlo/json/internal/stream_walk.hpp"

namespace tavlo::detail::stream {

namespace {

// Follows CBORWriter.
class CBOROut final : public StreamWriter, Walk {
 public:
  void finish() override { Walk::finish(); }
  // Sorted order walks the whole text from its start, with one block of containers.
  CBOROut(const PaddedText& text, ChunkTarget& target, bool forceFloat, bool sorted,
          const ConversionPlan& plan)
      : Walk(text, target, forceFloat), sorted_(sorted), plan_(plan) {}

  void document() {
    space();
    value(0);
  }

  // Writes one piece (see PieceStart) up to `stop`.
  void piece(const PieceStart& start, const char* stop) override {
    counts_ = start.block < plan_.blocks.size() ? &plan_.blocks[start.block].counts : nullptr;
    next_ = start.container;
    writePiece(*this, start, stop);
  }

 private:
  friend class Walk;
  void goOn(std::size_t level, bool list, At from) { elementsOf(*this, level, list, from); }

  // The hooks of the loop over a container's items and members, at its depth: the heads
  // hold the counts, so nothing goes around them but the names.
  void lead(std::size_t, bool) {}
  void itemValue(std::size_t depth) { value(depth + 1); }
  void name(std::size_t, bool) { encode(AppendCBORText, text(storage_)); }
  void memberValue(std::size_t depth) { value(depth + 1); }
  void between(std::size_t) {}
  void end(std::size_t, bool) {}

  // The item or member count of the container at p_, from the first pass.
  std::size_t count() {
    // (A text that changed meanwhile may bring containers the first pass did not see.)
    if (!sorted_)  // in document order
      return counts_ && next_ < counts_->size() ? (*counts_)[next_++] : 0;
    if (plan_.blocks.empty()) return 0;
    const std::vector<std::uint32_t>& offsets = plan_.blocks[0].offsets;
    const auto offset = std::uint32_t(p_ - begin_);
    const auto it = std::lower_bound(offsets.begin(), offsets.end(), offset);
    return it == offsets.end() ? 0 : plan_.blocks[0].counts[std::size_t(it - offsets.begin())];
  }

  void value(std::size_t depth) {
    switch (*p_) {
      case '{':
        if (tooDeep(depth)) return;
        if (sorted_)
          sortedObject(depth);
        else
          object(depth);
        return;
      case '[': {
        if (tooDeep(depth)) return;
        encode(AppendCBORArrayHead, count());
        ++p_;
        space();
        if (*p_ == ']') {
          ++p_;
          return;
        }
        elements<false>(*this, depth, At::First);
        return;
      }
      case '"':
        encode(AppendCBORText, text(storage_));
        return;
      case 't':
        encode(AppendCBORBool, true);
        p_ += 4;
        return;
      case 'f':
        encode(AppendCBORBool, false);
        p_ += 5;
        return;
      case 'n':
        encode(AppendCBORNull);
        p_ += 4;
        return;
      default: {
        NumberShape shape;
        const std::string_view token = numberToken(shape);
        const JSONNumber n = readNumber(token, shape, forceFloat_);
        switch (n.kind) {
          case JSONNumber::Kind::Int:
            encode(AppendCBORInt, n.i);
            return;
          case JSONNumber::Kind::Uint:
            encode(AppendCBORUint, n.u);
            return;
          default:  // a Float: the first pass takes no other number
            encode(AppendCBORFloat, n.f);
            return;
        }
      }
    }
  }

  void object(std::size_t depth) {
    encode(AppendCBORMapHead, count());
    ++p_;
    space();
    if (*p_ == '}') {
      ++p_;
      return;
    }
    elements<true>(*this, depth, At::First);
  }

  // In ascending order of the encoded names: a text head grows with the length, so that
  // is shorter names first, then byte-wise.
  void sortedObject(std::size_t depth) {
    std::vector<Member>& members = gather(depth);
    const char* const after = p_;
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
      return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
    });
    encode(AppendCBORMapHead, members.size());
    for (const Member& m : members) {
      encode(AppendCBORText, m.name);
      p_ = m.value;
      value(depth + 1);
    }
    p_ = after;
  }

  bool sorted_;
  const ConversionPlan& plan_;
  const std::vector<std::uint32_t>* counts_ = nullptr;  // the block being written
  std::size_t next_ = 0;
};

}  // namespace

std::unique_ptr<StreamWriter> NewCBORStreamWriter(const PaddedText& text, ChunkTarget& target,
                                                  bool forceFloat, bool sorted,
                                                  const ConversionPlan& plan) {
  return std::make_unique<CBOROut>(text, target, forceFloat, sorted, plan);
}

}  // namespace tavlo::detail::stream
