// The line reader over a pipe: line endings, lines longer than the chunk and the limit, and
// the last line without a line feed.
#include "tavlo/line_reader.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace tavlo {
namespace {

// A second thread writes the bytes into a pipe while the calling thread drains it with Next(), and
// the results are copied into a Read that outlives the reader and the pipe.
struct Read {
  std::vector<std::string> lines;
  std::vector<std::size_t> tooLong;  // line numbers
};

Read readThroughPipe(const std::string& bytes, std::size_t maxLine) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  // Input larger than the pipe's capacity would block a writer on this thread before reading
  // began.
  std::thread writer([&] {
    std::size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t n =
          ::write(fds[1], bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 7919));
      if (n <= 0) break;
      at += std::size_t(n);
    }
    ::close(fds[1]);
  });
  Read out;
  LineReader reader(fds[0], maxLine);
  while (Line line = reader.Next()) {
    // A line that is too long takes a number and adds an empty entry, so numbers and entries stay
    // in step.
    EXPECT_EQ(line.number, out.lines.size() + 1);
    if (line.tooLong) out.tooLong.push_back(line.number);
    // Copied because the text points into the reader's buffer, whose bytes the next call may move.
    out.lines.emplace_back(line.text);
  }
  // Next() ends the loop on a read error too, so only this tells it from the end.
  EXPECT_FALSE(reader.error());
  writer.join();
  ::close(fds[0]);
  return out;
}

TEST(LineReader, SplitsLinesOfEveryLength) {
  const std::string big(600'000, 'x');  // longer than one chunk
  const Read r = readThroughPipe("a\r\n\nb\n" + big + "\nlast", std::size_t(1) << 20);
  ASSERT_EQ(r.lines.size(), 5u);
  EXPECT_EQ(r.lines[0], "a");
  EXPECT_EQ(r.lines[1], "");
  EXPECT_EQ(r.lines[2], "b");
  EXPECT_EQ(r.lines[3], big);
  EXPECT_EQ(r.lines[4], "last");
  EXPECT_TRUE(r.tooLong.empty());
}

TEST(LineReader, SkipsALineAboveTheLimitAndGoesOn) {
  const Read r = readThroughPipe("ok\n" + std::string(2'000'000, 'y') + "\nafter\n", 1'000'000);
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[0], "ok");
  EXPECT_EQ(r.tooLong, std::vector<std::size_t>{2});
  EXPECT_EQ(r.lines[2], "after");
}

TEST(LineReader, EmptyStreamHasNoLines) { EXPECT_TRUE(readThroughPipe("", 100).lines.empty()); }

}  // namespace
}  // namespace tavlo
