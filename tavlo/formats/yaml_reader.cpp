/*
 * Builds values from YAML events with a stack of frames, one for each open collection. A mapping's
 * key waits in its frame until its value is finished, and a finished collection is added to the
 * frame below or becomes the document's root. Aliases draw on anchors recorded earlier in the same
 * document, and what they expand to is counted against limits. Each document goes to a callback as
 * it ends, and a callback that returns false stops the walk without an error. ReadYAML() builds on
 * that stream and refuses a second document.
 */
#include "tavlo/yaml_reader.hpp"

#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tavlo/formats/internal/yaml_events.hpp"
#include "tavlo/formats/internal/yaml_resolve.hpp"
#include "value/limits.hpp"

namespace tavlo {

namespace {

constexpr std::string_view kMergeKey = "<<";

// What a value costs once aliases are expanded: the values it holds and the bytes of its
// texts.
struct Cost {
  // A container counts itself, and map keys add bytes but no values. `[a, [b]]` costs 4 values and
  // 2 bytes, with height 2.
  std::size_t values = 0;
  std::size_t bytes = 0;
  std::size_t height = 0;  // the levels of containers it holds (0 for a scalar)
};

// What an alias needs to stand in for its anchor, as a value or as a key. `keyText` stays empty
// for a container, which alias() refuses as a key before using it.
struct Anchored {
  Value value;
  Cost cost;
  std::string keyText;  // a scalar's text as a map key
};

// A sequence or mapping being read.
struct Frame {
  Value container;
  bool mapping = false;
  bool haveKey = false;
  bool keyIsMerge = false;
  std::string key;
  // Byte offset of the key, so that a duplicate is reported at the key and not at its value.
  std::size_t keyAt = 0;
  std::string anchor;
  Cost cost;
  // Keys that a merge (`<<`) brought in: an entry of the mapping's own replaces them.
  std::unordered_set<std::string> merged;
};

// Whole multiples of 2^20 print in MiB, others as a plain count: 3145728 gives "3 MiB" and 1500000
// gives "1500000 bytes".
std::string bytesText(std::size_t bytes) {
  return bytes % (std::size_t{1} << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                             : std::to_string(bytes) + " bytes";
}

class ValueBuilder final : public detail::YAMLEventHandler {
 public:
  ValueBuilder(const YAMLReadOptions& options,
               const std::function<bool(YAMLStreamDocument&&)>& each)
      : options_(options), each_(each) {}

  bool documentStart(YAMLSpan, bool) override {
    anchors_.clear();
    // The alias counters start again here, so the limits hold for each document and not for the
    // stream.
    expanded_ = {};
    root_ = Value();
    return true;
  }

  bool documentEnd(YAMLSpan span, bool) override {
    YAMLStreamDocument doc;
    doc.value = std::move(root_);
    doc.begin = span.begin;
    doc.end = span.end;
    root_ = Value();
    anchors_.clear();
    // `stopped_` sets a refusal by the callback apart from a failure in the text: both return
    // false, but only this one is turned into success by the callers.
    return each_(std::move(doc)) || (stopped_ = true, false);
  }

  bool scalar(std::string_view text, YAMLStyle style, YAMLSpan span,
              const detail::YAMLProperties& p) override {
    // In a mapping with no key waiting, a scalar is the key. In `a: 1` the first scalar sets
    // `haveKey`, and the second goes on to add(), which clears it.
    if (!frames_.empty() && frames_.back().mapping && !frames_.back().haveKey)
      return key(text, style, p.tag, span.begin, p.anchor);
    Value v;
    std::string problem = detail::ResolveYAMLScalar(text, style, p.tag, options_.forceFloat, v);
    if (!problem.empty()) return fail(span.begin, std::move(problem));
    const Cost cost{1, text.size(), 0};
    if (!p.anchor.empty())
      anchors_[std::string(p.anchor)] = {v, cost, detail::YAMLKeyFromScalar(text, style, p.tag)};
    return add(std::move(v), cost, span.begin);
  }

  bool alias(std::string_view name, YAMLSpan span) override {
    const auto it = anchors_.find(std::string(name));
    if (it == anchors_.end())
      return fail(span.begin, "unknown alias \"*" + std::string(name) + "\"");
    const Anchored& a = it->second;
    // Texts are shared, so a scalar costs nothing to repeat; a container is copied (a
    // patch may change one place and not the others), and every value it holds counts.
    expanded_.values += a.cost.values;
    expanded_.bytes += a.cost.bytes;
    // The check comes before the copy, so nested aliases that multiply are refused before they
    // take the memory. An anchored `[1, 2]` adds 3 values at each use.
    if (expanded_.values > kMaxYAMLAliasExpansion)
      return fail(span.begin, "aliases expand to more than " +
                                  std::to_string(kMaxYAMLAliasExpansion) + " values");
    if (expanded_.bytes > kMaxYAMLAliasBytes)
      return fail(span.begin,
                  "aliases expand to more than " + bytesText(kMaxYAMLAliasBytes) + " of text");
    // The open levels and the levels inside the alias add up: `[[*a]]` with an anchor of height 3
    // reaches depth 5.
    if (frames_.size() + a.cost.height > kMaxNestingDepth)
      return fail(span.begin, NestingTooDeep("the data"));
    if (!frames_.empty() && frames_.back().mapping && !frames_.back().haveKey) {
      if (!a.value.isScalar()) return fail(span.begin, "a map key must be a scalar");
      // The key text is already in its final form, so it is passed as a quoted scalar without a
      // tag. That also makes an alias of `<<` an ordinary key, since a merge key must be plain.
      return key(a.keyText, YAMLStyle::DoubleQuoted, {}, span.begin, {});
    }
    Value v = a.value.isScalar() ? a.value : DeepCopy(a.value);
    return add(std::move(v), a.cost, span.begin);
  }

  bool collectionStart(bool mapping, YAMLStyle, std::size_t begin,
                       const detail::YAMLProperties& p) override {
    if (!frames_.empty() && frames_.back().mapping && !frames_.back().haveKey)
      return fail(begin, "a map key must be a scalar");
    Frame f;
    f.mapping = mapping;
    f.container = mapping ? Value::NewMap() : Value::NewList();
    f.anchor = std::string(p.anchor);
    f.cost.values = 1;
    frames_.push_back(std::move(f));
    return true;
  }

  bool collectionEnd(YAMLSpan span) override {
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    // The collection's own level goes on top of its tallest child, so an empty one has height 1.
    f.cost.height += 1;
    // The anchor is recorded only once the collection is complete, so in `&a [*a]` the alias finds
    // no `a` unless an earlier node had that name.
    if (!f.anchor.empty()) anchors_[f.anchor] = {f.container, f.cost, {}};
    // An anchored container is copied where aliases use it, so the original stays as read.
    return add(std::move(f.container), f.cost, span.begin);
  }

  bool stopped() const noexcept { return stopped_; }

 private:
  bool key(std::string_view text, YAMLStyle style, std::string_view tag, std::size_t at,
           std::string_view anchor) {
    Frame& f = frames_.back();
    f.keyIsMerge = style == YAMLStyle::Plain && tag.empty() && text == kMergeKey;
    f.key = detail::YAMLKeyFromScalar(text, style, tag);
    if (!anchor.empty()) {
      Value v;
      (void)detail::ResolveYAMLScalar(text, style, tag, options_.forceFloat, v);
      // An anchored key is kept both as a value and as key text, because a later alias may use it
      // in either place.
      anchors_[std::string(anchor)] = {std::move(v), Cost{1, text.size(), 0}, f.key};
    }
    f.keyAt = at;
    f.haveKey = true;
    return true;
  }

  // Adds a finished value to the open collection, or makes it the document.
  bool add(Value v, const Cost& cost, std::size_t at) {
    if (frames_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Frame& f = frames_.back();
    f.cost.values += cost.values;
    f.cost.bytes += cost.bytes;
    f.cost.height = std::max(f.cost.height, cost.height);
    if (!f.mapping) {
      f.container.asList().push_back(std::move(v));
      return true;
    }
    // Cleared ahead of the branches below, so that after a merge, too, the next scalar is read as
    // a key.
    f.haveKey = false;
    f.cost.bytes += f.key.size();
    Map& map = f.container.asMap();
    // Returns before the duplicate check and never stores `<<` itself, so a mapping may hold
    // several merge keys.
    if (f.keyIsMerge) return merge(f, v, at);
    // Erasing the name lets an own entry replace a merged one just once. In `{<<: {x: 1}, x: 2}` x
    // becomes 2, and another `x` after that is a duplicate.
    if (!f.merged.empty() && f.merged.erase(f.key)) {
      map.set(f.key, std::move(v));
      return true;
    }
    if (map.insertNew(f.key, std::move(v))) return true;
    return fail(f.keyAt, "duplicate key \"" + f.key + "\"");
  }

  // `<<: map` or `<<: [map, ...]`: the entries the mapping lacks, the first map first.
  bool merge(Frame& f, const Value& from, std::size_t at) {
    const auto one = [&](const Value& source) {
      if (!source.isMap()) return false;
      Map& map = f.container.asMap();
      // insertNew() leaves a key that is present alone, so own entries and earlier maps win: `<<:
      // [{x: 1}, {x: 2, z: 3}]` gives x 1 and z 3. Only names that really went in are marked as
      // merged.
      for (const auto& [k, v] : source.asMap().entries()) {
        if (map.insertNew(k, v)) f.merged.emplace(k.view());
      }
      return true;
    };
    if (from.isList()) {
      for (const Value& item : from.asList())
        if (!one(item)) return fail(at, "a merge key \"<<\" takes a map or a list of maps");
      return true;
    }
    if (!one(from)) return fail(at, "a merge key \"<<\" takes a map or a list of maps");
    return true;
  }

  // Returns false so that a handler can record the problem and end the walk in one statement.
  bool fail(std::size_t at, std::string message) {
    failure = std::move(message);
    failureAt = at;
    return false;
  }

  // Both are held by reference and must outlive the builder, which the functions below keep as a
  // local.
  const YAMLReadOptions& options_;
  const std::function<bool(YAMLStreamDocument&&)>& each_;
  std::vector<Frame> frames_;
  std::unordered_map<std::string, Anchored> anchors_;
  Cost expanded_;
  Value root_;
  bool stopped_ = false;
};

}  // namespace

ReadError ReadYAMLStream(std::string_view text,
                         const std::function<bool(YAMLStreamDocument&&)>& each,
                         YAMLReadOptions options) {
  try {
    ValueBuilder builder(options, each);
    ReadError error = detail::WalkYAML(text, builder);
    // Whatever the walk reports after the callback has stopped it is discarded.
    if (builder.stopped()) return {};
    return error;
  } catch (const std::bad_alloc&) {
    return ReadErrorWithoutPosition("out of memory while reading YAML");
  }
}

YAMLNodesResult ReadYAMLStreamAndNodes(std::string_view text,
                                       const std::function<bool(YAMLStreamDocument&&)>& each,
                                       YAMLReadOptions options) {
  YAMLNodesResult result;
  try {
    ValueBuilder values(options, each);
    const std::unique_ptr<detail::YAMLEventHandler> nodes =
        detail::MakeYAMLNodeBuilder(result.documents);
    // One walk feeds both handlers, so the values and the nodes come from the same events.
    detail::YAMLEventTee both(values, *nodes);
    result.error = detail::WalkYAML(text, both);
    if (values.stopped()) result.error = {};
  } catch (const std::bad_alloc&) {
    result.error = ReadErrorWithoutPosition("out of memory while reading YAML");
  }
  // Only the nodes are taken back; values already passed to `each` stay with the caller. A stop by
  // the callback has cleared the error, so the nodes built by then are kept.
  if (result.error) result.documents.clear();
  return result;
}

YAMLReadResult ReadYAML(std::string_view text, YAMLReadOptions options) {
  YAMLReadResult result;
  std::size_t count = 0;
  YAMLStreamDocument second;
  ReadError error = ReadYAMLStream(
      text,
      [&](YAMLStreamDocument&& doc) {
        if (++count == 1) {
          result.value = std::move(doc.value);
          return true;
        }
        // The second document is kept for its position, and returning false leaves the rest of the
        // stream unread.
        second = std::move(doc);
        return false;
      },
      options);
  // An error inside the second document lands here, ahead of the count, since that document never
  // reached the callback. The first one may already be in `value`, so it is reset.
  if (error) {
    result.value = Value();
    result.error = std::move(error);
  } else if (count > 1) {
    result.value = Value();
    result.error =
        ReadErrorAt(text, second.begin, "more than one YAML document; the input holds exactly one");
  }
  return result;
}

}  // namespace tavlo
