// Blocks of whole lines against the line reader: the first three bytes choose the line limit,
// the block size and the size of the pieces the pipe is filled in, the rest is the stream.
// The lines, their numbers and which are too long must be the same.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/testing/check.hpp"
#include "tavlo/testing/line_streams.hpp"

using namespace std::string_literals;

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = {
    "\x05\x05\x01"
    "12345\n123456\r\n1234\r\nx"s,
    "\x10\x02\x03"
    "a\n\nb\r\r\n\n"s,
    "\x01\x01\x01\n\n\n"s,
    "\n",
    "\r\n",
    "\r",
    "a",
    "\xef\xbb\xbf",
    std::string(1, '\0'),
    std::string(40, 'x')};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t maxLine = std::uint8_t(bytes[0]) % 64 + 1;
  const std::size_t blockBytes = std::uint8_t(bytes[1]) % 64 + 1;
  const std::size_t pieces = std::uint8_t(bytes[2]) + 1;
  const std::string_view stream = bytes.substr(3);
  const tavlo::testing::ReadLines want =
      tavlo::testing::ReadWithLineReader(stream, maxLine, pieces);
  const tavlo::testing::ReadLines got =
      tavlo::testing::ReadWithLineBlocks(stream, maxLine, blockBytes, pieces);
  tavlo::fuzzing::Require(got == want,
                          "blocks of " + std::to_string(blockBytes) + " bytes, lines up to " +
                              std::to_string(maxLine) + ": " + std::to_string(got.lines.size()) +
                              " lines, the line reader " + std::to_string(want.lines.size()),
                          bytes);
  return 0;
}
