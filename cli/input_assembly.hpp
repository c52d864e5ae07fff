// The program's input: piped data (notation, JSON or CBOR, or raw bytes) with TEXT applied
// to it as a patch, assembled by the library and reduced to an error picture.
#pragma once

#include <string>
#include <string_view>

#include "cli/options.hpp"
#include "cli/steps.hpp"
#include "tavlo/document.hpp"
#include "tavlo/padded_text.hpp"

namespace tavlo::cli {

// Combines `piped` (the input read with ReadPiped; nullptr when nothing is piped: a terminal,
// /dev/null, -n) with `text` (nullptr when no TEXT was given). Piped data is outside data:
// it is parsed with `textOptions` but never with file input. `ioError` marks a failed read.
// `name` is the file the input comes from (empty: standard input), named in errors about
// its content.
StepResult AssembleInput(const PaddedText* piped, InputFormat format, const std::string* text,
                         const ParseOptions& textOptions, std::string_view name = {});
// The same, reading `fd` first unless it is standard input on a character device (a
// terminal or /dev/null; a file the user named is read whatever it is). An input of more
// than `maxBytes` is refused (TooLargeMessage).
StepResult AssembleInput(int fd, InputFormat format, const std::string* text,
                         const ParseOptions& textOptions, std::string_view name = {},
                         std::size_t maxBytes = kMaxDocumentBytes);

// The error for the input `name` (empty: standard input) that passed the document size
// limit `maxBytes`, with the option that raises it.
std::string TooLargeMessage(std::string_view name, std::size_t maxBytes);

}  // namespace tavlo::cli
