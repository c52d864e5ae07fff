// Strict JSON input: exactly one RFC 8259 document into a Value.
//
//   tavlo::JSONReader reader;
//   tavlo::JSONReadResult r = reader.Read(text);
//   if (r.error) std::cerr << r.error.picture << "\n";
//
// Objects become Maps (text keys in document order; a repeated name keeps its last value),
// arrays Lists, strings Strings. Numbers follow the notation's number rule: an integer is an
// Int, or a Uint above the Int range while it fits 64 unsigned bits, and a Float beyond that;
// a number with a fraction or an exponent is a Float. One leading byte-order mark is skipped.
// Anything else (trailing text, a second document, comments, invalid UTF-8, nesting deeper
// than kMaxNestingDepth, a number beyond the double range) is an error with its position.
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tavlo/padded_text.hpp"
#include "tavlo/read_error.hpp"
#include "value/value.hpp"

namespace tavlo {

struct JSONReadOptions {
  // Every number is a Float.
  bool forceFloat = false;
};

struct JSONReadResult {
  Value value;
  ReadError error;
};

// A member found in a document without building the rest of it.
struct JSONMember {
  Value value;  // null when not found
  bool found = false;
};

// Keeps the parser's buffers between documents, so reading many small documents (one per
// line of a stream) allocates once.
class JSONReader {
 public:
  explicit JSONReader(JSONReadOptions options = {});
  ~JSONReader();
  JSONReader(const JSONReader&) = delete;
  JSONReader& operator=(const JSONReader&) = delete;

  // Parses `text` where it lies (the padding lets the parser read past its end).
  [[nodiscard]] JSONReadResult Read(const PaddedText& text);
  // Parses `text` where it lies; at least PaddedText::kPadding readable bytes (of any value)
  // must follow it in memory, as they follow the lines of a LineReader.
  [[nodiscard]] JSONReadResult ReadPadded(std::string_view text);
  // Parses a padded copy of `text`.
  [[nodiscard]] JSONReadResult Read(std::string_view text);

  // The member of an object document at the member names `keys` (of the object, then of
  // the object that is the value of the first, and so on; a repeated name counts with its
  // last value), as the tree ReadPadded(text) builds holds it, building nothing else. The
  // text is checked as ReadPadded checks it. Nothing when ReadPadded fails, the document is
  // no object or a value on the way is no object: then ReadPadded and the tree answer.
  [[nodiscard]] std::optional<JSONMember> ReadMemberPadded(std::string_view text,
                                                           std::span<const std::string> keys);

  // The members of an object document named `names`, each into the slot of its name
  // (`slots[i]` for `names[i]`; nullopt where the document has none; a repeated name counts
  // with its last value), as the tree ReadPadded(text) builds holds them, building nothing
  // else. The text is checked as ReadPadded checks it. False when ReadPadded fails, the
  // document is no object or the spans differ in size: then ReadPadded and the tree answer.
  [[nodiscard]] bool ReadMembersPadded(std::string_view text, std::span<const std::string> names,
                                       std::span<std::optional<Value>> slots);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One document with a reader of its own.
[[nodiscard]] JSONReadResult ReadJSON(std::string_view text, JSONReadOptions options = {});

}  // namespace tavlo
