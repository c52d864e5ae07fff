/*
 * Splits the same bytes into lines by two routes whose results can be compared with ==. A writer
 * thread feeds a pipe and closes its end, so the reader sees the stream end, while the calling
 * thread collects the lines.
 */
#include "tavlo/testing/line_streams.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "tavlo/line_blocks.hpp"
#include "tavlo/line_reader.hpp"

namespace tavlo::testing {

namespace {

// Calls `read(fd)` on the read end of a pipe that a thread fills with `stream`.
template <class Read>
ReadLines throughPipe(std::string_view stream, std::size_t pieceBytes, Read&& read) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
  std::thread writer([&, fd = fds[1]] {
    for (std::size_t done = 0; done < stream.size();) {
      // A piece size of 0 counts as 1, since an empty write would end the loop; 10 bytes in pieces
      // of 4 are offered as 4, 4 and 2.
      const ssize_t n =
          ::write(fd, stream.data() + done,
                  std::min(std::max<std::size_t>(pieceBytes, 1), stream.size() - done));
      if (n <= 0) break;
      done += std::size_t(n);
    }
    ::close(fd);
  });
  // Reading comes before the join because a full pipe blocks the writer until bytes are taken out.
  ReadLines out = read(fds[0]);
  writer.join();
  ::close(fds[0]);
  return out;
}

}  // namespace

ReadLines ReadWithLineReader(std::string_view stream, std::size_t maxLine, std::size_t pieceBytes) {
  return throughPipe(stream, pieceBytes, [&](int fd) {
    ReadLines out;
    LineReader reader(fd, maxLine);
    while (Line line = reader.Next())
      out.lines.push_back({std::string(line.text), line.number, line.tooLong});
    out.failed = bool(reader.error());
    return out;
  });
}

ReadLines ReadWithLineBlocks(std::string_view stream, std::size_t maxLine, std::size_t blockBytes,
                             std::size_t pieceBytes) {
  return throughPipe(stream, pieceBytes, [&](int fd) {
    ReadLines out;
    LineBlockReader reader(fd, blockBytes, maxLine);
    LineBlock block;
    while (reader.Next(block)) {
      const std::size_t before = out.lines.size();
      ForEachLine(block, maxLine, [&](std::string_view text, bool tooLong) {
        // Numbers run on across blocks: with 3 lines held, the next is 4.
        out.lines.push_back({std::string(text), out.lines.size() + 1, tooLong});
      });
      // A count that differs from the lines visited also sets failed, without any reader error.
      if (CountLines(block) != out.lines.size() - before) out.failed = true;
    }
    out.failed = out.failed || bool(reader.error());
    return out;
  });
}

}  // namespace tavlo::testing
