// Reading notation text into a Document's operations. One parser reads one text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tavlo/document.hpp"
#include "tavlo/notation/internal/scanner.hpp"

namespace tavlo::detail {

class Parser {
 public:
  // Records into `doc`, with its options.
  explicit Parser(Document& doc);
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Records `input` as operations. Stops at the first error; what was recorded stays.
  [[nodiscard]] Error run(std::string_view input);
  // Object detection: true when a property name followed by `:` or `^` is found in `input`,
  // so that the text is read as if wrapped in `{` `}`. Records nothing.
  bool findsProperty(std::string_view input);
  // True when object detection wrapped the text in braces.
  bool wrappedInBraces() const noexcept { return wrappedInBraces_; }

 private:
  struct [[nodiscard]] PropResult {
    std::string path;
    Error error;
  };

  void record(OpKind kind, std::string_view path, Value value);
  // The whole text as one value, then its end.
  Error parseText();
  Error parseValue(std::string_view path, bool terminateComma);
  // Turns the finished, trimmed text of an unquoted value into one operation at `path`.
  Error storeValue(std::string_view path, std::string_view text);
  Error parseObject(std::string_view path);
  PropResult parseProp(std::string_view path, bool commaStop);
  // parseProp writing the full path into `out`, so callers can reuse one string.
  Error parseProp(std::string_view path, bool commaStop, std::string& out);
  Error parseIndex();
  Error parseSubObject(std::string_view path);
  Error parseList(std::string_view path);
  Error parseQuotedKey();
  bool parseNameEscape();
  Error includeFile(std::string_view path, std::string_view text);

  Document& doc_;
  const ParseOptions& options_;
  Scanner scan_;
  std::string buf_;        // scratch for the key, value or index being read
  std::size_t depth_ = 0;  // current nesting of objects and lists
  std::string wrapped_;    // the input in braces after object detection
  bool wrappedInBraces_ = false;
};

}  // namespace tavlo::detail
