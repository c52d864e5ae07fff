/*
 * Keeps parsed notation as an ordered list of operations and replays them onto a value. Parse
 * hands the document to a parser, addOperation records each step with its path copied into chunks
 * the document owns, and the apply functions feed the result of one operation into the next. The
 * free Unmarshal functions try two direct builders first and go through a temporary document only
 * when neither gives a value.
 */
#include "tavlo/document.hpp"

#include <cstring>
#include <memory>

#include "tavlo/json/internal/json_fast_path.hpp"
#include "tavlo/notation/internal/applier.hpp"
#include "tavlo/notation/internal/notation_builder.hpp"
#include "tavlo/notation/internal/parser.hpp"

namespace tavlo {

namespace {
// A quarter of this, 16384 bytes, is the longest path that goes into a shared chunk.
constexpr std::size_t kPathChunk = 64 * 1024;
}

Document::Document(ParseOptions options) : options_(std::move(options)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Document NewDocument(ParseOptions options) { return Document(std::move(options)); }

// Copies the path so that it outlives the parsed input. Chunks are never resized, so returned
// views stay valid while the document keeps its chunks.
std::string_view Document::storePath(std::string_view path) {
  if (path.empty()) return {};
  if (path.size() > kPathChunk / 4) {
    // Long paths get a chunk of their own so the shared chunk is not wasted.
    pathChunks_.push_back(std::make_unique_for_overwrite<char[]>(path.size()));
    std::memcpy(pathChunks_.back().get(), path.data(), path.size());
    // Taken before the swap below, which exchanges only the owning pointers; the bytes stay where
    // they are.
    std::string_view stored(pathChunks_.back().get(), path.size());
    // Keep filling the current shared chunk afterwards.
    if (pathChunks_.size() >= 2)
      std::swap(pathChunks_[pathChunks_.size() - 1], pathChunks_[pathChunks_.size() - 2]);
    return stored;
  }
  // The shared chunk must be the last one. With 65530 bytes used, a 10-byte path would end at
  // 65540, past 65536, so a new chunk starts and the tail stays unused.
  if (pathChunks_.empty() || chunkUsed_ + path.size() > chunkSize_) {
    // Left uninitialized: zeroing it would touch all its pages, most of which a small
    // document never uses.
    pathChunks_.push_back(std::make_unique_for_overwrite<char[]>(kPathChunk));
    chunkUsed_ = 0;
    chunkSize_ = kPathChunk;
  }
  char* dst = pathChunks_.back().get() + chunkUsed_;
  std::memcpy(dst, path.data(), path.size());
  chunkUsed_ += path.size();
  return {dst, path.size()};
}

void Document::addOperation(OpKind kind, std::string_view path, Value value) {
  Operations.push_back(Operation{kind, storePath(path), std::move(value)});
}

Error Document::Parse(std::string_view input) {
  detail::Parser parser(*this);
  Error err = parser.run(input);
  // Recorded even when parsing failed.
  detectedObject_ = parser.wrappedInBraces();
  return err;
}

UnmarshalResult Document::Apply(Value input) { return apply(std::move(input), false); }

// Both Unmarshal functions call this as the last use of a local document, whose operations nobody
// needs afterwards.
UnmarshalResult Document::applyOnce(Value input) { return apply(std::move(input), true); }

UnmarshalResult Document::apply(Value input, bool takeValues) {
  detail::Applier applier(options_, takeValues);
  Value current = std::move(input);
  for (const Operation& op : Operations) {
    auto [next, err] = applier.apply(current, op);
    // The first error ends the replay and drops the partly changed value.
    if (err) return {Value(), err};
    current = std::move(next);
  }
  return {std::move(current), {}};
}

// Stops at the first operation that makes the applier record a kind change. The result is then
// null without an error, so callers must look at `change` before using the value.
UnmarshalResult Document::ApplyKeepingKinds(Value input, std::optional<KindChange>& change) {
  detail::Applier applier(options_, true);
  std::vector<KindChange> changes;
  applier.watchKindChanges(&changes);
  Value current = std::move(input);
  for (const Operation& op : Operations) {
    auto [next, err] = applier.apply(current, op);
    if (err) return {Value(), err};
    if (!changes.empty()) {
      // One operation may record several changes; only the first is reported.
      change = std::move(changes.front());
      return {Value(), {}};
    }
    current = std::move(next);
  }
  return {std::move(current), {}};
}

UnmarshalResult Document::Unmarshal(std::string_view input, Value existing) {
  if (Error err = Parse(input)) return {Value(), err};
  return Apply(std::move(existing));
}

UnmarshalResult Unmarshal(std::string_view input, const ParseOptions& options, Value existing) {
  // Plain JSON onto nothing is built directly; the document (and its operations) would be
  // dropped here anyway, and traces need the general path.
  if (existing.isNull() && !options.DebugLogger) {
    // An empty optional is not an error: the input just moves on to the next builder, and finally
    // to the document, which produces the error messages.
    if (std::optional<Value> json = UnmarshalPlainJSON(input, options))
      return {std::move(*json), {}};
    if (std::optional<Value> built = detail::BuildNotation(input, options))
      return {std::move(*built), {}};
  }
  Document doc(options);
  if (Error err = doc.Parse(input)) return {Value(), err};
  return doc.applyOnce(std::move(existing));
}

UnmarshalResult Unmarshal(const PaddedText& input, const ParseOptions& options) {
  if (!options.DebugLogger) {
    // Takes the padded text itself, while the later steps need only its view.
    if (std::optional<Value> json = UnmarshalPlainJSON(input, options))
      return {std::move(*json), {}};
    if (std::optional<Value> built = detail::BuildNotation(input.view(), options))
      return {std::move(*built), {}};
  }
  Document doc(options);
  if (Error err = doc.Parse(input.view())) return {Value(), err};
  return doc.applyOnce(Value());
}

// Writes each operation as a short list, leaving out the kind for OpSet and the value when it is
// null. Setting `a` to 1 gives ["a", 1]; setting it to null gives just ["a"].
Value Document::marshalOps() const {
  Value out = Value::NewList();
  List& list = out.asList();
  list.reserve(Operations.size());
  for (const Operation& op : Operations) {
    Value entry = Value::NewList();
    List& e = entry.asList();
    if (op.Kind != OpSet) e.push_back(Value(std::int64_t{op.Kind}));
    e.push_back(Value(op.Path));
    if (!op.Value.isNull()) e.push_back(op.Value);
    list.push_back(std::move(entry));
  }
  return out;
}

}  // namespace tavlo
