#include "cli/input_assembly.hpp"

#include <span>

#include "tavlo/input.hpp"
#include "tavlo/internal/include.hpp"

namespace tavlo::cli {

namespace {

InputResult failed(const InputError& err) {
  InputResult result;
  if (err.notation()) {
    result.error = err.notation().Pretty();
  } else if (err.isReadError()) {
    result.error = "cannot read standard input: " + err.message();
    result.ioError = true;
  } else {
    result.error = err.message();
  }
  return result;
}

// Applies the argument text, when there is one, to the piped value.
InputResult assembleText(InputResult result, const std::string* text,
                         const ParseOptions& textOptions) {
  if (text == nullptr) return result;
  UnmarshalResult applied = Unmarshal(*text, textOptions, std::move(result.value));
  if (applied.error) return failed(InputError(std::move(applied.error)));
  result.value = std::move(applied.value);
  return result;
}

}  // namespace

InputResult AssembleInput(int fd, InputFormat format, const std::string* text,
                          const ParseOptions& textOptions, const PipedTextShortcut& shortcut) {
  InputResult result;
  if (IsCharDevice(fd)) return assembleText(std::move(result), text, textOptions);
  tavlo::PipedText piped = ReadPiped(fd);
  if (piped.error) return failed(InputError(piped.error));

  // An empty pipe (a script's closed input, `: |`) carries no data.
  if (!piped.text.empty()) {
    const std::string_view bytes = piped.text.view();
    if (format == InputFormat::CBOR) {
      DecodeResult decoded = DecodeCBOR(bytes);
      if (!decoded.error.empty()) {
        result.error = "Unable to unmarshal CBOR: " + decoded.error;
        return result;
      }
      result.value = textOptions.ForceStringKeys ? ConvertMapString(std::move(decoded.value))
                                                 : std::move(decoded.value);
    } else if (text == nullptr && shortcut && shortcut(piped.text)) {
      return result;
    } else {
      // The parse checks the UTF-8 first and reports bad text as ErrInvalidFile.
      tavlo::InputResult parsed = ParsePipedText(piped.text, textOptions);
      if (text == nullptr && parsed.error.code() == ErrInvalidFile) {
        // Nothing to apply: bytes that are not text stay bytes.
        result.value = Value::FromBytes(bytes);
      } else if (parsed.error) {
        return failed(parsed.error);
      } else {
        result.value = std::move(parsed.value);
      }
    }
  }
  return assembleText(std::move(result), text, textOptions);
}

}  // namespace tavlo::cli
