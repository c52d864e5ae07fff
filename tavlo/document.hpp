// The Document: parses notation text into a flat list of operations and applies them onto a
// Value.
//
//   tavlo::ParseOptions opts;
//   opts.EnableObjectDetection = true;
//   auto [value, err] = tavlo::Unmarshal("tags[]: x, size: 2", opts, existing);
//   if (err) std::cerr << err.Pretty() << "\n";
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavlo/error.hpp"
#include "tavlo/padded_text.hpp"
#include "value/format.hpp"
#include "value/value.hpp"

namespace tavlo {

struct ParseOptions {
  // A value starting with `@` is replaced by the contents of the file it names.
  bool EnableFileInput = false;
  // `a: 1` needs no braces: Parse wraps the text in `{` `}` when it finds a property.
  bool EnableObjectDetection = false;
  // Path keys are never coerced; included CBOR maps get string keys.
  bool ForceStringKeys = false;
  // Every numeric text becomes a Float.
  bool ForceFloat64Numbers = false;
  // Numbers never stay text: an integer too wide for 64 bits is a Float, and a number
  // beyond the Float range is an error. Input assembly sets it for piped data, where a
  // number that became text would be corrupted data; typed text keeps the default.
  bool WideNumbersAsFloats = false;
  tavlo::DebugLogger DebugLogger;
};

enum OpKind : std::int32_t {
  OpSet = 0,
  OpDelete = 1,
  OpSwap = 2,
};

// One recorded step: put Value at Path, delete at Path, or swap Path with the path held by
// Value. Paths recorded by Parse point into the document's own storage and stay valid as
// long as the document lives; a caller that adds operations by hand keeps their path texts
// alive itself (or uses Document::addOperation, which copies the path).
struct Operation {
  OpKind Kind = OpSet;
  std::string_view Path;
  tavlo::Value Value;
};

struct [[nodiscard]] UnmarshalResult {
  Value value;
  Error error;
};

// A container an operation would turn into something else: a list or map walked by a path
// step of the other kind, or replaced by a value that is not a container of its kind. The
// whole value replaced by a scalar counts too (`path` empty). Swaps are not watched: they
// move what the user named on purpose.
struct KindChange {
  std::string path;  // the operation's path up to the changed value
  Value before;      // the value that would be replaced
  Value after;       // a value of the kind that would replace it (a new container when walked)
};

class Document {
 public:
  explicit Document(ParseOptions options = {});
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document();

  // What Parse recorded, in order. Parse appends and never clears; Apply only reads.
  std::vector<Operation> Operations;

  // Records `input` as operations. Stops at the first error; what was recorded stays.
  Error Parse(std::string_view input);
  // Runs the operations in order onto `input` (null when there is none).
  UnmarshalResult Apply(Value input);
  // Apply, unless an operation changes the kind of a container: then `change` holds the
  // first such change, and the result is null without an error. The operations' values are
  // moved into the result, so the document is spent afterwards.
  UnmarshalResult ApplyKeepingKinds(Value input, std::optional<KindChange>& change);
  // Parse, then Apply onto `existing`.
  UnmarshalResult Unmarshal(std::string_view input, Value existing = {});
  // The recorded operations as a list value: [kind (unless OpSet), path, value (unless null)].
  Value marshalOps() const;
  // Appends an operation, copying its path into the document's storage.
  void addOperation(OpKind kind, std::string_view path, Value value);

  const ParseOptions& options() const noexcept { return options_; }

  // True when the last Parse found a property at the top and read the text as if it were
  // wrapped in `{` `}` (object detection).
  bool detectedObject() const noexcept { return detectedObject_; }

 private:
  friend UnmarshalResult Unmarshal(std::string_view, const ParseOptions&, Value);
  friend UnmarshalResult Unmarshal(const PaddedText&, const ParseOptions&);
  std::string_view storePath(std::string_view path);
  // Apply for a document dropped right after: the operations' containers are stored
  // without copies.
  UnmarshalResult applyOnce(Value input);
  UnmarshalResult apply(Value input, bool takeValues);

  ParseOptions options_;
  bool detectedObject_ = false;
  // Stable storage for recorded paths: fixed-size chunks never move once allocated.
  std::vector<std::unique_ptr<char[]>> pathChunks_;
  std::size_t chunkUsed_ = 0;
  std::size_t chunkSize_ = 0;
};

Document NewDocument(ParseOptions options);

UnmarshalResult Unmarshal(std::string_view input, const ParseOptions& options, Value existing = {});
// The same onto nothing, for text that carries the JSON parser's padding: plain JSON is then
// parsed where it lies, without a padded copy.
UnmarshalResult Unmarshal(const PaddedText& input, const ParseOptions& options);

}  // namespace tavlo
