// The streamed conversion's YAML writer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tavlo/formats/internal/yaml_scalar.hpp"
#include "tavlo/json/internal/stream_walk.hpp"

namespace tavlo::detail::stream {

namespace {

// Follows YAMLWriter.
class YAMLOut final : public StreamWriter, Walk {
 public:
  void finish() override { Walk::finish(); }
  YAMLOut(const PaddedText& text, ChunkTarget& target, bool forceFloat, bool sorted)
      : Walk(text, target, forceFloat), sorted_(sorted) {}

  void document() {
    space();
    item(0);
  }

  // Writes one piece (see PieceStart) up to `stop`.
  void piece(const PieceStart& start, const char* stop) override { writePiece(*this, start, stop); }

 private:
  friend class Walk;
  // The container at level n has its lines at column 2n.
  void goOn(std::size_t level, bool list, At from) { elementsOf(*this, level * 2, list, from); }

  // The hooks of the loop over a container's items and entries, whose lines start at
  // `column`; after the first, each starts a line.
  void lead(std::size_t column, bool first) {
    lineStart(column, first);
    out_.put("- ");
  }
  void itemValue(std::size_t column) { item(column + 2); }
  // `name: ` in the text's order.
  void name(std::size_t column, bool first) {
    lineStart(column, first);
    entryName(text(names_), column);
  }
  void memberValue(std::size_t column) { entryValue(column); }
  void between(std::size_t) {}
  void end(std::size_t, bool) {}
  void lineStart(std::size_t column, bool first) {
    if (first) return;
    out_.put('\n');
    indent(column);
  }

  // Non-empty containers take lines of their own; everything else fits after `key: ` or
  // `- `.
  bool isBlock() const noexcept { return (*p_ == '[' || *p_ == '{') && !isEmpty(p_); }

  void indent(std::size_t n) { out_.spaces(n); }

  // The value at p_ after `- ` (or at the start of the document).
  void item(std::size_t column) {
    if (isBlock())
      block(column);
    else
      scalar();
  }

  void scalar() {
    switch (*p_) {
      case '[':
        out_.put("[]");
        skipValue();
        return;
      case '{':
        out_.put("{}");
        skipValue();
        return;
      case '"':
        encode(AppendYAMLText, text(storage_));
        return;
      case 't':
      case 'f':
      case 'n':
        word();
        return;
      default: {
        NumberShape shape;
        const std::string_view token = numberToken(shape);
        if (!forceFloat_) {
          if (shape.integral()) {
            out_.put(token == "-0" ? std::string_view("0") : token);
            return;
          }
          // A decimal the JSON float writer writes as it stands has a `.`, so YAML's
          // float text is the same.
          if (!shape.exponent && writtenAsIsDecimal(token)) {
            out_.put(token);
            return;
          }
        }
        encode(AppendYAMLFloat, readNumber(token, shape, forceFloat_).f);
      }
    }
  }

  // A non-empty container at p_. Its first line continues the current one; every further
  // line starts at `column`.
  void block(std::size_t column) {
    if (tooDeep(column / 2)) return;
    if (*p_ == '[') {
      ++p_;
      space();
      elements<false>(*this, column, At::First);
      return;
    }
    if (sorted_) {
      std::vector<Member>& members = gather(column);
      const char* const after = p_;
      std::sort(members.begin(), members.end(),
                [](const Member& a, const Member& b) { return a.name < b.name; });
      bool first = true;
      for (const Member& m : members) {
        if (!first) {
          out_.put('\n');
          indent(column);
        }
        first = false;
        p_ = m.value;
        entry(m.name, column);
      }
      p_ = after;
      return;
    }
    ++p_;
    space();
    elements<true>(*this, column, At::First);
  }

  // `name: value` for the value at p_, with a block value on the lines below.
  void entry(std::string_view name, std::size_t column) {
    entryName(name, column);
    entryValue(column);
  }
  void entryName(std::string_view name, std::size_t column) {
    scratch_.clear();
    AppendYAMLText(scratch_, name);
    if (scratch_.size() > kLongestImplicitYAMLKey) {
      out_.put("? ");
      out_.put(scratch_);
      out_.put('\n');
      indent(column);
    } else {
      out_.put(scratch_);
    }
    out_.put(':');
  }
  void entryValue(std::size_t column) {
    if (isBlock()) {
      out_.put('\n');
      indent(column + 2);
      block(column + 2);
    } else {
      out_.put(' ');
      scalar();
    }
  }

  bool sorted_;
  std::string names_;  // a decoded member name, used before its value is read
};

}  // namespace

std::unique_ptr<StreamWriter> NewYAMLStreamWriter(const PaddedText& text, ChunkTarget& target,
                                                  bool forceFloat, bool sorted) {
  return std::make_unique<YAMLOut>(text, target, forceFloat, sorted);
}

}  // namespace tavlo::detail::stream
