#include "tavlo/cbor_reader.hpp"

#include "tavlo/input.hpp"
#include "tavlo/notation/internal/include.hpp"

namespace tavlo {

CBORReadResult ReadCBOR(std::string_view bytes, CBORReadOptions options) {
  DecodeResult decoded = DecodeCBOR(bytes);
  if (!decoded) return {Value(), ReadErrorWithoutPosition(std::move(decoded.error()))};
  return {options.stringKeys ? ConvertMapString(std::move(*decoded)) : std::move(*decoded), {}};
}

}  // namespace tavlo
