#include "cli/input_assembly.hpp"

#include <cstring>

#include "cli/stdin_reader.hpp"
#include "tavlo/include.hpp"
#include "tavlo/input.hpp"
#include "value/utf8.hpp"

namespace tavlo::cli {

namespace {

// The piped value before TEXT is applied; null when nothing was piped.
InputResult readPiped(int fd, InputFormat format, bool haveText, const ParseOptions& pipedOptions) {
  InputResult result;
  if (IsCharacterDevice(fd)) return result;
  ReadResult read = ReadAll(fd);
  if (read.error != 0) {
    result.error = std::string("cannot read standard input: ") + std::strerror(read.error);
    result.ioError = true;
    return result;
  }
  // An empty pipe (a script's closed input, `: |`) carries no data.
  if (read.bytes.empty()) return result;

  if (format == InputFormat::CBOR) {
    DecodeResult decoded = DecodeCBOR(read.bytes);
    if (!decoded.error.empty()) {
      result.error = "Unable to unmarshal CBOR: " + decoded.error;
      return result;
    }
    result.value = pipedOptions.ForceStringKeys ? ConvertMapString(std::move(decoded.value))
                                                : std::move(decoded.value);
    return result;
  }
  if (!IsValidUTF8(read.bytes)) {
    if (haveText) {
      result.error = ErrInvalidFile.message();
      return result;
    }
    result.value = Value::FromBytes(read.bytes);
    return result;
  }
  UnmarshalResult parsed = Unmarshal(read.bytes, pipedOptions);
  if (parsed.error) {
    result.error = parsed.error.Pretty();
    return result;
  }
  result.value = std::move(parsed.value);
  return result;
}

}  // namespace

InputResult AssembleInput(int fd, InputFormat format, const std::string* text,
                          const ParseOptions& textOptions) {
  ParseOptions pipedOptions = textOptions;
  pipedOptions.EnableFileInput = false;
  InputResult result = readPiped(fd, format, text != nullptr, pipedOptions);
  if (!result.error.empty() || text == nullptr) return result;
  UnmarshalResult applied = Unmarshal(*text, textOptions, std::move(result.value));
  if (applied.error) {
    result.value = Value();
    result.error = applied.error.Pretty();
    return result;
  }
  result.value = std::move(applied.value);
  return result;
}

}  // namespace tavlo::cli
