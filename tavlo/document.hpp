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

struct UnmarshalResult {
  Value value;
  Error error;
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
  // Parse, then Apply onto `existing`.
  UnmarshalResult Unmarshal(std::string_view input, Value existing = {});
  // The recorded operations as a list value: [kind (unless OpSet), path, value (unless null)].
  Value marshalOps() const;
  // Appends an operation, copying its path into the document's storage.
  void addOperation(OpKind kind, std::string_view path, Value value);

  const ParseOptions& options() const noexcept { return options_; }

  // ---- Scanner state and primitives, shared by the parser, the applier and queries ----

  // Starts scanning `text` from its beginning. The text must outlive the scan.
  void setExpression(std::string_view text) noexcept {
    expression = text;
    pos = 0;
    lastWidth = 0;
  }
  std::int32_t next() noexcept;
  std::int32_t peek() const noexcept;
  void back() noexcept;
  bool expect(std::int32_t r) noexcept;
  void skipWhitespace() noexcept;
  bool skipComments(std::int32_t r) noexcept;
  void consumeLineComment() noexcept;
  static std::string runeStr(std::int32_t r);
  bool parseEscape(bool quoted, bool includeEscape);
  Error parseQuoted(bool escapeProp);
  bool atEnd() const noexcept { return pos >= expression.size(); }

  // An error at the current position in the current expression.
  template <class... Args>
  Error error(std::size_t length, std::string_view format, const Args&... args) const {
    return NewError(expression, pos, length, format, args...);
  }
  template <class... Args>
  void trace(std::string_view format, const Args&... args) const {
    Trace(options_.DebugLogger, format, args...);
  }

  // ---- Parsing (notation text to operations) ----
  Error parseValue(std::string_view path, bool terminateComma);
  // Turns the finished, trimmed text of an unquoted value into one operation at `path`.
  Error storeValue(std::string_view path, std::string_view text);
  Error parseObject(std::string_view path);
  struct PropResult {
    std::string path;
    Error error;
  };
  PropResult parseProp(std::string_view path, bool commaStop);
  // parseProp writing the full path into `out`, so callers can reuse one string.
  Error parseProp(std::string_view path, bool commaStop, std::string& out);
  Error parseIndex();

  // ---- Applying (operations onto values) ----
  UnmarshalResult applyOp(const Value& input, const Operation& op);
  UnmarshalResult applyPathPart(const Value& input, const Operation& op);
  UnmarshalResult applyIndex(const Value& input, const Operation& op);
  UnmarshalResult applySwap(const Value& input, const Operation& op);

  std::string_view expression;  // the text being scanned
  std::size_t pos = 0;          // byte offset of the next code point
  std::size_t lastWidth = 0;    // width of the code point next() returned last
  bool autoWrappedObject = false;
  std::string buf;        // scratch for the key, value or index being read
  std::size_t depth = 0;  // current nesting of objects, lists or path levels

 private:
  std::string_view storePath(std::string_view path);
  void record(OpKind kind, std::string_view path, Value value);

  // Parsing helpers.
  Error parseSubObject(std::string_view path);
  Error parseList(std::string_view path);
  Error parseQuotedKey();
  bool parseNameEscape();
  Error includeFile(std::string_view path, std::string_view text);
  Error nestingError() const;

  // Applying helpers.
  Error readQuotedKey();
  std::size_t listGrowth_ = 0;  // nulls added to lists by the operation being applied

  ParseOptions options_;
  std::string wrapped_;  // the input in braces after object detection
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
