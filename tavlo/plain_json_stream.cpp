#include "tavlo/internal/plain_json_stream.hpp"

#include <algorithm>
#include <deque>

#include "tavlo/internal/json_scalar.hpp"
#include "tavlo/internal/json_string.hpp"
#include "tavlo/internal/plain_json.hpp"

namespace tavlo {

namespace {

using detail::PlainJSONReader;
using JSONValue = simdjson::ondemand::value;
using JSONType = simdjson::ondemand::json_type;

// Notes whether any object that would need reordering is too large for it.
struct ReorderCheck {
  bool sortKeys;
  bool tooLarge = false;
  std::size_t open() { return 0; }
  void close(std::size_t, std::size_t count, bool sortedNames) {
    if (sortKeys && !sortedNames && count > kMaxStreamReorderedMembers) tooLarge = true;
  }
};

// The second walk: the text is known to be what building takes, so errors cannot arise.
class JSONStreamer {
 public:
  JSONStreamer(PlainJSONReader& reader, OutputSink& sink, JSONLayout layout, bool sortKeys,
               bool forceFloat)
      : reader_(reader),
        sink_(sink),
        out_(sink.buffer()),
        indented_(layout == JSONLayout::Indented),
        sortKeys_(sortKeys),
        forceFloat_(forceFloat) {}

  // `v` nested `depth` levels in the document (the root is at 0).
  bool write(JSONValue v, std::size_t depth) {
    JSONType type;
    if (v.type().get(type)) return false;
    switch (type) {
      case JSONType::array: {
        simdjson::ondemand::array array;
        if (v.get_array().get(array)) return false;
        bool first = true;
        for (auto item : array) {
          JSONValue element;
          if (std::move(item).get(element)) return false;
          out_.push_back(first ? '[' : ',');
          first = false;
          newline(depth + 1);
          if (!write(element, depth + 1)) return false;
          sink_.maybeFlush();
        }
        if (first) {
          out_ += "[]";
        } else {
          newline(depth);
          out_.push_back(']');
        }
        return true;
      }
      case JSONType::object: {
        simdjson::ondemand::object object;
        if (v.get_object().get(object)) return false;
        return writeObject(object, depth);
      }
      case JSONType::string: {
        // Text with nothing to escape is written as it stands.
        const std::string_view token = PlainJSONReader::tokenOf(v);
        if (writtenAsIs(token)) {
          out_ += token;
          return true;
        }
        std::string_view s;
        if (v.get_string().get(s)) return false;
        AppendJSONString(out_, s, JSONEscaping::Minimal);
        return true;
      }
      case JSONType::boolean:
      case JSONType::null:
        // The first walk checked that the token is the word.
        out_ += PlainJSONReader::tokenOf(v);
        return true;
      case JSONType::number:
        if (!forceFloat_) {
          const std::string_view token = PlainJSONReader::tokenOf(v);
          if (PlainJSONReader::isShortInteger(token)) {
            out_ += token;
            return true;
          }
        }
        [[fallthrough]];
      default: {
        Value scalar;
        if (!reader_.scalar<true>(v, type, scalar)) return false;
        AppendJSONScalar(out_, scalar);
        return true;
      }
    }
  }

 private:
  struct Member {
    std::string_view name;
    std::size_t index;
  };

  bool writeObject(simdjson::ondemand::object& object, std::size_t depth) {
    if (!sortKeys_) {
      bool first = true;
      for (auto member : object) {
        simdjson::ondemand::field field;
        std::string_view name;
        if (std::move(member).get(field) || field.unescaped_key().get(name)) return false;
        out_.push_back(first ? '{' : ',');
        first = false;
        writeName(name, depth);
        if (!write(field.value(), depth + 1)) return false;
        sink_.maybeFlush();
      }
      if (first) {
        out_ += "{}";
      } else {
        newline(depth);
        out_.push_back('}');
      }
      return true;
    }
    return writeSorted(object, depth);
  }

  void writeName(std::string_view name, std::size_t depth) {
    newline(depth + 1);
    AppendJSONString(out_, name, JSONEscaping::Minimal);
    out_ += indented_ ? ": " : ":";
  }

  // The names are read first, once each; the members are then written in order of their
  // names, each found again from the start of the object when it comes before the last.
  bool writeSorted(simdjson::ondemand::object& object, std::size_t depth) {
    if (members_.size() <= depth) members_.resize(depth + 1);
    std::vector<Member>& members = members_[depth];
    members.clear();
    for (auto member : object) {
      simdjson::ondemand::field field;
      std::string_view name;
      if (std::move(member).get(field) || field.unescaped_key().get(name)) return false;
      members.push_back({name, members.size()});
    }
    if (members.empty()) {
      out_ += "{}";
      return true;
    }
    std::sort(members.begin(), members.end(),
              [](const Member& a, const Member& b) { return a.name < b.name; });
    if (object.reset().error()) return false;
    std::size_t next = 0;  // the member the object's iterator stands before
    auto it = object.begin();
    for (std::size_t k = 0; k < members.size(); ++k) {
      const Member& m = members[k];
      if (m.index < next) {
        if (object.reset().error()) return false;
        it = object.begin();
        next = 0;
      }
      simdjson::ondemand::field field;
      // Each member passed over is read up to its value, which the next step skips.
      for (; next < m.index; ++next, ++it) {
        if ((*it).get(field)) return false;
      }
      if ((*it).get(field)) return false;
      out_.push_back(k == 0 ? '{' : ',');
      writeName(m.name, depth);
      if (!write(field.value(), depth + 1)) return false;
      ++it;
      ++next;
      sink_.maybeFlush();
    }
    newline(depth);
    out_.push_back('}');
    return true;
  }

  // A string token (quotes included) that the writer would write unchanged: no escapes,
  // no control characters (the text is valid UTF-8).
  static bool writtenAsIs(std::string_view token) noexcept {
    for (char c : token)
      if (c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
  }

  void newline(std::size_t depth) {
    if (!indented_) return;
    out_.push_back('\n');
    out_.append(depth * 2, ' ');
  }

  PlainJSONReader& reader_;
  OutputSink& sink_;
  std::string& out_;
  bool indented_;
  bool sortKeys_;
  bool forceFloat_;
  // One list of names per depth; a deque keeps outer levels in place as deeper ones come.
  std::deque<std::vector<Member>> members_;
};

}  // namespace

bool StreamPlainJSON(const PaddedText& text, const ParseOptions& options, JSONLayout layout,
                     KeyOrder order, OutputSink& sink) {
  const bool sortKeys = order == KeyOrder::Sorted;
  if (options.DebugLogger || !detail::canStartJSON(text.view())) return false;
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  if (parser.iterate(detail::paddedView(text)).get(doc)) return false;
  PlainJSONReader reader(options);
  {
    simdjson::ondemand::value root;
    if (doc.get_value().get(root)) return false;  // scalar documents are small
    ReorderCheck check{sortKeys};
    if (!reader.skip(root, 0, check) || check.tooLarge || !PlainJSONReader::atEnd(doc))
      return false;
  }
  doc.rewind();
  simdjson::ondemand::value root;
  if (doc.get_value().get(root)) return false;
  JSONStreamer streamer(reader, sink, layout, sortKeys, options.ForceFloat64Numbers);
  return streamer.write(root, 0);
}

}  // namespace tavlo
