/*
 * Starts a program with posix_spawn, feeds its standard input, collects its output and turns its
 * end into a ProgramRun. RunProgram sets up pipes, files or a pseudo-terminal, spawns, closes the
 * child's ends, then writes from a thread while drain reads; it reaps the child last, since a
 * child blocked on a full pipe cannot exit. The other runners are layers over it, up to RunTable,
 * which checks table rows with gtest. TempDir owns the scratch folder used for input from a file.
 */
#include "cli/run_binary.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

extern char** environ;

namespace tavlo::cli::test_support {

namespace {

// Reads both pipes until they close, so a child that writes a lot to either never blocks.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
  // poll skips entries whose descriptor is negative, so setting a stream to -1 retires it; open
  // counts the streams left and ends the loop at zero.
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = (outFd >= 0) + (errFd >= 0);
  if (outFd < 0) fds[0].fd = -1;
  char buf[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report POLLHUP without POLLIN, so a hang-up has to lead to a read as
      // well, whose 0 marks the end; on the terminal master the end is a failed read instead.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof(buf));
      if (n > 0) {
        sinks[i]->append(buf, std::size_t(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const RunInput& input) {
  ProgramRun run;
  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  // Piped bytes win over stdinTerminal, and a stdoutPath wins over stdoutTerminal.
  const bool ttyIn = input.stdinTerminal && !input.stdinBytes;
  const bool ttyOut = input.stdoutTerminal && input.stdoutPath.empty();
  // A pseudo-terminal in raw mode: the program sees a terminal, the test sees its bytes.
  int ptyMaster = -1, ptySlave = -1;
  if (ttyIn || ttyOut) {
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&ptyMaster, &ptySlave, nullptr, &raw, nullptr) != 0) return run;
  }
  if (input.stdinBytes && ::pipe(inPipe) != 0) return run;
  if (input.stdoutPath.empty() && !ttyOut && ::pipe(outPipe) != 0) return run;
  if (::pipe(errPipe) != 0) return run;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input.stdinBytes) {
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    // The child must not keep the write end of its own input, or it would wait for an end of file
    // that cannot come.
    posix_spawn_file_actions_addclose(&actions, inPipe[1]);
  } else if (ttyIn) {
    posix_spawn_file_actions_adddup2(&actions, ptySlave, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, input.stdinPath.c_str(), O_RDONLY, 0);
  }
  if (ttyOut) {
    posix_spawn_file_actions_adddup2(&actions, ptySlave, 1);
  } else if (input.stdoutPath.empty()) {
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, input.stdoutPath.c_str(), O_WRONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, errPipe[0]);
  // Actions run in the order they were added, so a relative stdinPath or stdoutPath is opened from
  // the test's own folder, before this change.
  if (!input.workingDir.empty())
    posix_spawn_file_actions_addchdir_np(&actions, input.workingDir.c_str());
  if (ptyMaster >= 0) {
    posix_spawn_file_actions_addclose(&actions, ptyMaster);
    posix_spawn_file_actions_addclose(&actions, ptySlave);
  }

  std::vector<std::string> envStore;
  // The inherited environment without NO_COLOR and without the names set explicitly.
  const auto overridden = [&](std::string_view entry) {
    if (entry.rfind("NO_COLOR=", 0) == 0) return true;
    // Names are compared with their equals sign included: an explicit PATH=/bin drops the
    // inherited PATH= entry but keeps one that starts with PATHEXT=.
    for (const std::string& e : input.env)
      if (entry.substr(0, entry.find('=') + 1) == std::string_view(e).substr(0, e.find('=') + 1))
        return true;
    return false;
  };
  for (char** e = environ; *e; ++e)
    if (!overridden(*e)) envStore.emplace_back(*e);
  for (const std::string& e : input.env) envStore.push_back(e);
  std::vector<char*> envp;
  // envp points into the strings of envStore, so envStore must not grow or go away before the
  // spawn; argv depends on argStore in the same way.
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> argStore = {program};
  // Each limit ends in && so that a failing ulimit keeps the program from running. With 1000 KiB
  // and 2 seconds the script is ulimit -v 1000 && ulimit -t 2 && exec "$0" "$@", where $0 is the
  // program and $@ its arguments, so neither needs shell quoting.
  std::string limits;
#if !defined(__SANITIZE_ADDRESS__)
  if (input.addressSpaceKB > 0)
    limits += "ulimit -v " + std::to_string(input.addressSpaceKB) + " && ";
#endif
  if (input.cpuSeconds > 0) limits += "ulimit -t " + std::to_string(input.cpuSeconds) + " && ";
  // The shell sets the limits and becomes the program.
  if (!limits.empty()) argStore = {"/bin/sh", "-c", limits + "exec \"$0\" \"$@\"", program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, argStore[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (input.stdinBytes) ::close(inPipe[0]);
  // As long as the parent holds a write end, the pipe does not reach end of file, even after the
  // child has exited.
  if (outPipe[1] >= 0) ::close(outPipe[1]);
  ::close(errPipe[1]);
  // The master reads what the program writes to the terminal; it reports an error once the
  // program has closed its side, which ends the drain like the end of a pipe.
  if (ptySlave >= 0) ::close(ptySlave);
  if (spawned != 0) {
    if (input.stdinBytes) ::close(inPipe[1]);
    if (outPipe[0] >= 0) ::close(outPipe[0]);
    if (ptyMaster >= 0) ::close(ptyMaster);
    ::close(errPipe[0]);
    return run;
  }

  // Feeding from a second thread avoids a deadlock: the program may fill its output pipe before it
  // has read all its input. The thread uses input.stdinBytes by reference, which holds because it
  // is joined before the return.
  std::thread feeder;
  if (input.stdinBytes) {
    feeder =
        std::thread([fd = inPipe[1], &bytes = *input.stdinBytes, repeats = input.stdinRepeats] {
          // With SIGPIPE ignored, writing to a program that has closed its input fails with EPIPE
          // instead of killing the test process; this is also how an endless input ends.
          std::signal(SIGPIPE, SIG_IGN);
          for (std::size_t r = 0; r < repeats; ++r) {
            std::size_t done = 0;
            while (done < bytes.size()) {
              const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
              if (n < 0 && errno == EINTR) continue;
              if (n <= 0) {  // the program stopped reading
                ::close(fd);
                return;
              }
              done += std::size_t(n);
            }
          }
          ::close(fd);
        });
  }
  drain(ttyOut ? ptyMaster : outPipe[0], errPipe[0], run.out, run.err);
  // drain has closed the master if it read from it. With a terminal on standard input only, the
  // master stays open until the output ends, since closing it hangs up the terminal.
  if (ptyMaster >= 0 && !ttyOut) ::close(ptyMaster);
  if (feeder.joinable()) feeder.join();
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.peakKB = usage.ru_maxrss;
  // Death by a signal is reported the way a shell does it: SIGKILL, number 9, gives 137.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A scratch folder or file that cannot be made (a full disk, most often) ends the test with
// that reason, rather than with a crash or a fixture cut short that the program then
// rightly refuses.
TempDir::TempDir(std::string_view prefix) {
  std::string pattern = "/tmp/" + std::string(prefix) + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::system_error(errno, std::generic_category(), "cannot make " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, std::string_view content) const {
  const std::filesystem::path p = path_ / name;
  std::ofstream out(p, std::ios::binary);
  out << content;
  // Buffered bytes may reach the disk only at close, so a write error can first show here and the
  // check has to come after it.
  out.close();
  if (!out) throw std::system_error(errno, std::generic_category(), "cannot write " + p.string());
  return p;
}

std::vector<std::string> TempDir::names() const {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(path_))
    out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

ProgramRun RunProgramOnFile(const std::string& program, const std::vector<std::string>& args,
                            std::string_view bytes) {
  const TempDir dir("tavlo-stdin");
  RunInput input;
  input.stdinPath = dir.write("input", bytes).string();
  return RunProgram(program, args, input);
}

const std::string& TavloBinary() {
  static const std::string path = TAVLO_BINARY;
  return path;
}

ProgramRun RunTavlo(const std::vector<std::string>& args, std::optional<std::string> piped) {
  RunInput input;
  input.stdinBytes = std::move(piped);
  return RunProgram(TavloBinary(), args, input);
}

void RunTable(std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = RunTavlo(c.args, c.piped);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, c.out);
    // A case that expects a failure but gives no errContains leaves standard error unchecked.
    if (!c.errContains.empty()) {
      EXPECT_NE(run.err.find(c.errContains), std::string::npos) << run.err;
    } else if (c.exitCode == 0) {
      EXPECT_EQ(run.err, "");
    }
    if (c.piped) {
      // The run from a file is held against the run from the pipe, not against the table, so
      // standard error has to match in full too.
      const ProgramRun mapped = RunProgramOnFile(TavloBinary(), c.args, *c.piped);
      EXPECT_EQ(mapped.exitCode, run.exitCode) << "from a file";
      EXPECT_EQ(mapped.out, run.out) << "from a file";
      EXPECT_EQ(mapped.err, run.err) << "from a file";
    }
  }
}

}  // namespace tavlo::cli::test_support
