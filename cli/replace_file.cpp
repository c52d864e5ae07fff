#include "cli/replace_file.hpp"

#include "value/internal/platform.hpp"

#if TAVLO_HAS_SIGNALS

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace tavlo::cli {

namespace {

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string failure(const std::string& what, const std::string& path, int err) {
  return "cannot " + what + " " + path + ": " + std::strerror(err);
}

// Signals whose default action ends the program and that can come from outside it, or from
// the file size limit while the new file is written.
constexpr std::array kEnding = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGALRM,   SIGUSR1,
                                SIGUSR2, SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

// The temporary file a signal removes: the name is set only while the signals are blocked,
// and read by the handler alone.
const char* volatile gTemporary = nullptr;

extern "C" void removeTemporaryAndEnd(int signal) {
  if (const char* name = gTemporary) ::unlink(name);
  // The default action ends the program once the handler returns (the signal is blocked
  // while it runs).
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// While it lives, the ending signals left at their default action remove the temporary file
// named by arm() before they end the program. Between the constructor and arm(), and from
// disarm() on, those signals wait (blocked), so the file never exists unguarded.
class SignalGuard {
 public:
  SignalGuard() {
    sigemptyset(&blocked_);
    for (int s : kEnding) sigaddset(&blocked_, s);
    pthread_sigmask(SIG_BLOCK, &blocked_, &before_);
    for (std::size_t i = 0; i < kEnding.size(); ++i) {
      struct sigaction current {};
      if (::sigaction(kEnding[i], nullptr, &current) != 0) continue;
      if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = removeTemporaryAndEnd;
      sigemptyset(&action.sa_mask);
      for (int s : kEnding) sigaddset(&action.sa_mask, s);
      installed_[i] = ::sigaction(kEnding[i], &action, nullptr) == 0;
    }
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;
  ~SignalGuard() {
    disarm();
    for (std::size_t i = 0; i < kEnding.size(); ++i)
      if (installed_[i]) ::signal(kEnding[i], SIG_DFL);
    // A signal that came meanwhile is delivered now, with its default action.
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }

  void arm(const char* name) {
    gTemporary = name;
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  void disarm() {
    pthread_sigmask(SIG_BLOCK, &blocked_, nullptr);
    gTemporary = nullptr;
  }

 private:
  sigset_t blocked_{};
  sigset_t before_{};
  std::array<bool, kEnding.size()> installed_{};
};

}  // namespace

ReplaceResult ReplaceFile(const std::string& path, const FileAttributes& keep,
                          const std::function<bool(OutputSink&)>& write,
                          const std::function<bool()>& current) {
  const std::string folder = folderOf(path);
  const std::size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = folder + "/." + base + ".tavlo-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');

  SignalGuard guard;
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return {failure("create a temporary file in", folder, errno)};
  guard.arm(name.data());

  // Removes the temporary file (also when `write` throws) unless it has been renamed.
  struct Temporary {
    SignalGuard& guard;
    const char* name;
    int fd;
    bool renamed = false;
    ~Temporary() {
      if (renamed) return;
      const int err = errno;
      guard.disarm();
      if (fd >= 0) ::close(fd);
      ::unlink(name);
      errno = err;
    }
  } temporary{guard, name.data(), fd};
  const auto fail = [&](const std::string& what, int err) {
    return ReplaceResult{failure(what, path, err)};
  };

  {
    OutputSink sink(fd);
    if (!write(sink)) return {{}, true};
    sink.finish();
    if (!sink.ok()) return fail("write", sink.error());
  }
  // The owner can only be kept by a privileged user; the permission bits always are.
  (void)::fchown(fd, keep.uid, keep.gid);
  if (::fchmod(fd, keep.mode & 07777) != 0) return fail("set the permissions of", errno);
  if (::fsync(fd) != 0) return fail("flush", errno);
  temporary.fd = -1;
  if (::close(fd) != 0) return fail("write", errno);
  if (current && !current()) {
    ReplaceResult stale;
    stale.stale = true;
    return stale;
  }
  guard.disarm();
  if (::rename(name.data(), path.c_str()) != 0) return fail("replace", errno);
  temporary.renamed = true;
  // The rename itself is durable once the folder is flushed.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace tavlo::cli

#endif  // TAVLO_HAS_SIGNALS
