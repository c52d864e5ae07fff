#include "cli/input_assembly.hpp"

#include "cli/error_picture.hpp"
#include "tavlo/input.hpp"

namespace tavlo::cli {

StepResult AssembleInput(int fd, InputFormat format, const std::string* text,
                         const ParseOptions& textOptions, std::string_view name,
                         std::function<bool(const PaddedText&)> shortcut, std::size_t maxBytes) {
  const InputOptions options{
      .parse = textOptions,
      .format = format == InputFormat::CBOR   ? PipedFormat::CBOR
                : format == InputFormat::YAML ? PipedFormat::YAML
                : format == InputFormat::JSON ? PipedFormat::JSON
                                              : PipedFormat::Notation,
      .lonePipe = LonePipe::Parsed,
      .shortcut = std::move(shortcut),
      .maxBytes = maxBytes,
      .readCharDevice = !name.empty(),
  };
  tavlo::InputResult assembled = tavlo::AssembleInput(
      fd, text ? std::optional<std::string_view>(*text) : std::nullopt, options);
  StepResult result;
  const InputError& err = assembled.error;
  if (!err) {
    result.value = std::move(assembled.value);
  } else if (err.code() == ErrInputTooLarge) {
    result.error = TooLargeMessage(name, maxBytes);
  } else if (err.isReadError()) {
    result.error =
        "cannot read " + std::string(name.empty() ? "standard input" : name) + ": " + err.message();
    result.ioError = true;
  } else {
    // Errors of the input's own content name the file it came from; errors of TEXT do not.
    const std::string from = assembled.structured || name.empty() ? "" : std::string(name) + ": ";
    result.error = from + (err.notation() ? NotationPicture(err.notation()) : err.message());
  }
  return result;
}

std::string TooLargeMessage(std::string_view name, std::size_t maxBytes) {
  return DocumentTooLarge(name.empty() ? "standard input" : name, maxBytes) +
         " (--max-document-size raises it)";
}

}  // namespace tavlo::cli
