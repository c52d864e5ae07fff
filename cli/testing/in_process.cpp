/*
 * Calls Run within the calling process on descriptors of its own making and hands back the exit
 * code with everything that was written. Input comes from /dev/null, a rewound memory file or a
 * pipe fed by a second thread. Output goes to a memory file and messages to a memory stream, and
 * both are collected only after Run has returned.
 */
#include "cli/testing/in_process.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "cli/app.hpp"

namespace tavlo::cli::testing {

namespace {

int memoryFile(std::string_view bytes) {
  const int fd = ::memfd_create("tavlo-test", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  for (std::size_t done = 0; done < bytes.size();) {
    // A write may take fewer bytes than it was offered, so the loop goes on from `done` until all
    // are in.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::abort();
    done += std::size_t(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

std::string readAll(int fd) {
  // The writes left the file offset at the end, so without the rewind the first read would return
  // nothing.
  std::string out;
  ::lseek(fd, 0, SEEK_SET);
  char chunk[1 << 14];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) out.append(chunk, std::size_t(n));
  return out;
}

}  // namespace

InProcessRun RunInProcess(const Options& options, std::optional<std::string_view> piped,
                          std::size_t pieceBytes, RouteTaken* taken) {
  // A program that stops reading early must not end the test with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  int in = -1;
  std::thread writer;
  const std::string_view input = piped.value_or(std::string_view());
  if (!piped) {
    in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  } else if (pieceBytes == 0) {
    in = memoryFile(input);
  } else {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
    in = fds[0];
    // With 10 bytes of input and `pieceBytes` 4, the writes offer 4, 4 and 2 bytes. Closing the
    // write end is what gives the reader its end of input.
    writer = std::thread([input, pieceBytes, fd = fds[1]] {
      for (std::size_t done = 0; done < input.size();) {
        const ssize_t n =
            ::write(fd, input.data() + done, std::min(pieceBytes, input.size() - done));
        if (n <= 0) break;  // the program stopped reading
        done += std::size_t(n);
      }
      ::close(fd);
    });
  }
  const int out = memoryFile("");
  char* errText = nullptr;
  std::size_t errSize = 0;
  std::FILE* err = ::open_memstream(&errText, &errSize);
  InProcessRun run;
  run.exitCode = Run(options, Streams{in, out, err}, nullptr, taken);
  // A program that stopped early leaves the rest of a pipe unread: let the writer finish.
  ::close(in);
  // The thread reads the caller's bytes through a view, so it must end before this function
  // returns.
  if (writer.joinable()) writer.join();
  // Closing the stream flushes it and makes `errText` and `errSize` final, so the copy comes after
  // it. The buffer then belongs to this function, which frees it.
  std::fclose(err);
  run.err.assign(errText, errSize);
  std::free(errText);
  run.out = readAll(out);
  ::close(out);
  return run;
}

}  // namespace tavlo::cli::testing
