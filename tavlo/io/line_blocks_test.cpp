// Blocks of whole lines against the line reader, which is the reference: generated streams
// of lines of every length around the limit, the block size and the pipe's pieces, with
// every kind of line ending.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tavlo/testing/line_streams.hpp"

namespace tavlo {
namespace {

using testing::ReadLines;
using testing::ReadWithLineBlocks;
using testing::ReadWithLineReader;

// Lengths cluster around `maxLine` and `blockBytes`, where the readers decide.
std::string stream(std::mt19937_64& rng, std::size_t maxLine, std::size_t blockBytes) {
  std::string out;
  for (std::size_t i = 0, n = rng() % 40; i < n; ++i) {
    const std::size_t around[] = {0, 1, maxLine, blockBytes, 3 * blockBytes};
    const std::size_t base = around[rng() % std::size(around)];
    const std::size_t length = base + rng() % 5 - std::min<std::size_t>(base, 2);
    for (std::size_t j = 0; j < length; ++j) out.push_back("ab\r \xEF"[rng() % 5]);
    static const char* const kEndings[] = {"\n", "\r\n", "\r\r\n", "\n\n"};
    if (i + 1 < n || rng() % 2) out += kEndings[rng() % std::size(kEndings)];
  }
  return out;
}

TEST(LineBlocks, HoldTheLinesTheLineReaderGives) {
  std::mt19937_64 rng(13);
  for (int round = 0; round < 400; ++round) {
    const std::size_t maxLine = 1 + rng() % 300;
    // A block the size of the limit reads a line of exactly that length before its line feed.
    const std::size_t blockBytes = rng() % 4 == 0 ? maxLine : 1 + rng() % 200;
    const std::size_t pieceBytes = 1 + rng() % 500;
    const std::string input = stream(rng, maxLine, blockBytes);
    const ReadLines want = ReadWithLineReader(input, maxLine, pieceBytes);
    const ReadLines got = ReadWithLineBlocks(input, maxLine, blockBytes, pieceBytes);
    ASSERT_FALSE(want.failed);
    EXPECT_TRUE(got == want) << "round " << round << ": max line " << maxLine << ", block "
                             << blockBytes << ", pieces " << pieceBytes << ", " << got.lines.size()
                             << " lines, want " << want.lines.size();
  }
}

TEST(LineBlocks, ALineIsTooLongByItsLengthAlone) {
  // Whether the whole line came in one read or many does not matter.
  for (const std::size_t pieces : {std::size_t(1), std::size_t(3), std::size_t(1000)}) {
    // A carriage return before the line feed counts: it may arrive before the line feed.
    const std::string input = "123456\nok\n1234\r\n12345\r\n12345\n123456";
    const ReadLines want{{{"", 1, true},
                          {"ok", 2, false},
                          {"1234", 3, false},
                          {"", 4, true},
                          {"12345", 5, false},
                          {"", 6, true}}};
    EXPECT_TRUE(ReadWithLineReader(input, 5, pieces) == want);
    for (const std::size_t blockBytes : {2, 5, 100})
      EXPECT_TRUE(ReadWithLineBlocks(input, 5, blockBytes, pieces) == want) << blockBytes;
  }
}

}  // namespace
}  // namespace tavlo
