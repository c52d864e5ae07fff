// The program's input: piped data (notation, JSON or CBOR, or raw bytes) with TEXT applied
// to it as a patch.
#pragma once

#include <functional>
#include <string>

#include "cli/options.hpp"
#include "tavlo/document.hpp"
#include "tavlo/padded_text.hpp"

namespace tavlo::cli {

struct InputResult {
  Value value;
  std::string error;     // an error picture or message; empty on success
  bool ioError = false;  // the error is a failed read, not bad input
};

// Offered the piped text before it is parsed, when no TEXT follows; true when it has
// answered from the text itself, and the text is then not parsed.
using PipedTextShortcut = std::function<bool(const PaddedText&)>;

// Reads `fd` unless it is a character device (a terminal or /dev/null) and combines it with
// `text` (nullptr when no TEXT was given). Piped data is outside data: it is parsed with
// `textOptions` but never with file input.
InputResult AssembleInput(int fd, InputFormat format, const std::string* text,
                          const ParseOptions& textOptions, const PipedTextShortcut& shortcut = {});

}  // namespace tavlo::cli
