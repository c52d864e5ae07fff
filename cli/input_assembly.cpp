#include "cli/input_assembly.hpp"

#include <span>

#include "tavlo/include.hpp"
#include "tavlo/input.hpp"
#include "value/utf8.hpp"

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

}  // namespace

InputResult AssembleInput(int fd, InputFormat format, const std::string* text,
                          const ParseOptions& textOptions) {
  // Without arguments the library hands back the piped bytes as they are (or null for a
  // terminal); what they become is decided here.
  tavlo::InputResult piped = getInput(fd, std::span<const std::string>(), textOptions);
  if (piped.error) return failed(piped.error);

  InputResult result;
  // An empty pipe (a script's closed input, `: |`) carries no data.
  if (piped.value.isBytes() && !piped.value.asString().empty()) {
    const std::string_view bytes = piped.value.asString();
    if (format == InputFormat::CBOR) {
      DecodeResult decoded = DecodeCBOR(bytes);
      if (!decoded.error.empty()) {
        result.error = "Unable to unmarshal CBOR: " + decoded.error;
        return result;
      }
      result.value = textOptions.ForceStringKeys ? ConvertMapString(std::move(decoded.value))
                                                 : std::move(decoded.value);
    } else if (text == nullptr && !IsValidUTF8(bytes)) {
      // Nothing to apply: bytes that are not text stay bytes.
      result.value = std::move(piped.value);
    } else {
      tavlo::InputResult parsed = ParsePipedText(bytes, textOptions);
      if (parsed.error) return failed(parsed.error);
      result.value = std::move(parsed.value);
    }
  }
  if (text == nullptr) return result;

  UnmarshalResult applied = Unmarshal(*text, textOptions, std::move(result.value));
  if (applied.error) return failed(InputError(std::move(applied.error)));
  result.value = std::move(applied.value);
  return result;
}

}  // namespace tavlo::cli
