// CBOR heads and scalars, as the CBOR writer encodes them; shared with the streaming
// conversion, which must write the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavlo {

void AppendCBORNull(std::string& out);
void AppendCBORBool(std::string& out, bool b);
void AppendCBORInt(std::string& out, std::int64_t i);
void AppendCBORUint(std::string& out, std::uint64_t u);
// In the smallest width that holds `f` exactly (single or double).
void AppendCBORFloat(std::string& out, double f);
// A text string head and `text`, which is valid UTF-8.
void AppendCBORText(std::string& out, std::string_view text);
void AppendCBORArrayHead(std::string& out, std::size_t size);
void AppendCBORMapHead(std::string& out, std::size_t size);

}  // namespace tavlo
