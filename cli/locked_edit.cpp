#include "cli/locked_edit.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include "cli/input_assembly.hpp"
#include "tavlo/input.hpp"

namespace tavlo::cli {

namespace {

constexpr int kExitIO = 4;
constexpr int kExitBadInput = 3;

// What tells one version of a file from another.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec mtime{};

  static Identity Of(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  }
  bool sameFile(const Identity& o) const { return device == o.device && inode == o.inode; }
  bool operator==(const Identity& o) const {
    return sameFile(o) && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

std::optional<Identity> identityAt(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Identity::Of(st);
}

// Closes the file (and so lets go of its lock) however the attempt ends.
struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

enum class Locked { Yes, TimedOut, Failed };

// Takes the exclusive lock of `fd`, waiting until `deadline`. A file system without such
// locks counts as locked: the check before the rename still sees other writers.
Locked lockUntil(int fd, std::chrono::steady_clock::time_point deadline) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Locked::Yes;
    if (errno == EINTR) continue;
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return Locked::Yes;
    if (errno != EWOULDBLOCK) return Locked::Failed;
    if (std::chrono::steady_clock::now() >= deadline) return Locked::TimedOut;
    const timespec wait{0, long(std::chrono::nanoseconds(pause).count())};
    ::nanosleep(&wait, nullptr);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

}  // namespace

int EditLockedFile(const std::string& path, const std::string& given, const ErrorReport& report,
                   const std::function<EditedContent(const PaddedText& bytes)>& edit,
                   std::size_t maxBytes) {
  const auto cannot = [&](const std::string& why) {
    report.message("cannot edit " + given + ": " + why);
    return kExitIO;
  };
  const auto deadline = std::chrono::steady_clock::now() + kEditLockWait;
  int attempts = 0;
  for (;;) {
    // Looked at before it is opened: opening a FIFO or a device could block or act.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return cannot(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return cannot("not a regular file");
    OpenFile file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) return cannot(std::strerror(errno));
    // The name may have been given to something else since it was looked at.
    if (::fstat(file.fd, &st) != 0) return cannot(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return cannot("not a regular file");

    switch (lockUntil(file.fd, deadline)) {
      case Locked::Yes:
        break;
      case Locked::TimedOut:
        return cannot("another process has held its lock for " +
                      std::to_string(kEditLockWait.count()) + " s");
      case Locked::Failed:
        return cannot(std::string("cannot lock it: ") + std::strerror(errno));
    }
    // An edit that held the lock before may have replaced the file: this one then waited on
    // the old file and starts again on the new one.
    if (::fstat(file.fd, &st) != 0) return cannot(std::strerror(errno));
    const Identity read = Identity::Of(st);
    const std::optional<Identity> named = identityAt(path);
    if (!named || !named->sameFile(read)) {
      if (std::chrono::steady_clock::now() >= deadline)
        return cannot("it was replaced again and again for " +
                      std::to_string(kEditLockWait.count()) + " s");
      continue;
    }

    PipedText content = ReadPiped(file.fd, maxBytes);
    if (content.error == ErrInputTooLarge) {
      report.message(TooLargeMessage(given, maxBytes));
      return kExitBadInput;
    }
    if (content.error) {
      report.message("cannot read " + given + ": " + content.error.message());
      return kExitIO;
    }
    const EditedContent edited = edit(content.text);
    if (!edited.write) return edited.exitCode;

    // The owner can only be kept by a privileged user; the permission bits always are.
    const ReplaceResult replaced =
        ReplaceFile(path, {st.st_mode, st.st_uid, st.st_gid}, edited.write,
                    [&] { return identityAt(path) == std::optional<Identity>(read); });
    if (replaced.stale) {
      // Changed by a program that did not take the lock: the edit is made on what it wrote.
      if (++attempts >= kMaxEditAttempts)
        return cannot("another program changed it while it was edited, " +
                      std::to_string(kMaxEditAttempts) + " times in a row");
      continue;
    }
    if (replaced.declined) return kExitIO;
    if (!replaced.error.empty()) {
      report.message(replaced.error);
      return kExitIO;
    }
    return 0;
  }
}

}  // namespace tavlo::cli
