// Test helper: the lines of a stream as LineReader gives them and as LineBlockReader's blocks
// hold them, both read through a pipe that another thread fills in pieces of a given size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo::testing {

struct ReadLine {
  std::string text;
  std::size_t number = 0;
  bool tooLong = false;

  bool operator==(const ReadLine&) const = default;
};

struct ReadLines {
  std::vector<ReadLine> lines;
  bool failed = false;  // the reader reported an error
  bool operator==(const ReadLines&) const = default;
};

ReadLines ReadWithLineReader(std::string_view stream, std::size_t maxLine, std::size_t pieceBytes);
ReadLines ReadWithLineBlocks(std::string_view stream, std::size_t maxLine, std::size_t blockBytes,
                             std::size_t pieceBytes);

}  // namespace tavlo::testing
