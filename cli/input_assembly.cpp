/*
 * Hands the input to the library's assembler and reduces the outcome to a StepResult. The overload
 * that takes a descriptor reads the data, answers for read failures and the size limit, and then
 * passes the text to the overload that works on memory, or a null pointer when there is nothing to
 * read. Failures come back as text in `error`; `ioError` tells a failed read from bad content, so
 * a caller can choose its exit code.
 */
#include "cli/input_assembly.hpp"

#include "cli/error_picture.hpp"
#include "tavlo/input.hpp"

namespace tavlo::cli {

StepResult AssembleInput(const PaddedText* piped, InputFormat format, const std::string* text,
                         const ParseOptions& textOptions, std::string_view name) {
  // A format without a branch of its own here is read as notation.
  const InputOptions options{
      .parse = textOptions,
      .format = format == InputFormat::CBOR   ? PipedFormat::CBOR
                : format == InputFormat::YAML ? PipedFormat::YAML
                : format == InputFormat::JSON ? PipedFormat::JSON
                                              : PipedFormat::Notation,
      .lonePipe = LonePipe::Parsed,
  };
  tavlo::InputResult assembled = tavlo::AssembleText(
      piped, text ? std::optional<std::string_view>(*text) : std::nullopt, options);
  StepResult result;
  const InputError& err = assembled.error;
  if (!err) {
    result.value = std::move(assembled.value);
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

StepResult AssembleInput(int fd, InputFormat format, const std::string* text,
                         const ParseOptions& textOptions, std::string_view name,
                         std::size_t maxBytes) {
  // A negative descriptor means no input at all, so TEXT alone makes the value.
  if (fd < 0 || (name.empty() && IsCharDevice(fd)))
    return AssembleInput(nullptr, format, text, textOptions, name);
  PipedText piped = ReadPiped(fd, maxBytes);
  // Size is tested before the general error because passing the limit is not a failed read:
  // `ioError` stays unset.
  if (piped.error == ErrInputTooLarge) {
    StepResult refused;
    refused.error = TooLargeMessage(name, maxBytes);
    return refused;
  }
  if (piped.error) {
    StepResult failed;
    failed.error = "cannot read " + std::string(name.empty() ? "standard input" : name) + ": " +
                   piped.error.message();
    failed.ioError = true;
    return failed;
  }
  return AssembleInput(&piped.text, format, text, textOptions, name);
}

std::string TooLargeMessage(std::string_view name, std::size_t maxBytes) {
  return DocumentTooLarge(name.empty() ? "standard input" : name, maxBytes) +
         " (--max-document-size raises it)";
}

}  // namespace tavlo::cli
