// CBOR heads and scalars, as the CBOR writer encodes them; shared with the streaming
// conversion, which must write the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "value/value.hpp"

namespace tavlo {

void AppendCBORNull(std::string& out);
void AppendCBORBool(std::string& out, bool b);
void AppendCBORInt(std::string& out, std::int64_t i);
void AppendCBORUint(std::string& out, std::uint64_t u);
// In the smallest width that holds `f` exactly (single or double).
void AppendCBORFloat(std::string& out, double f);
// A text string head and `text`, which is valid UTF-8.
void AppendCBORText(std::string& out, std::string_view text);
// A scalar `v` (a container as null); text that is not valid UTF-8 is repaired in
// `repaired` first.
void AppendCBORScalar(std::string& out, const Value& v, std::string& repaired);
void AppendCBORArrayHead(std::string& out, std::size_t size);
void AppendCBORMapHead(std::string& out, std::size_t size);

}  // namespace tavlo
