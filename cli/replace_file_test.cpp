#include "cli/replace_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavlo::cli {
namespace {

namespace fs = std::filesystem;

// A fresh folder, on a small tmpfs of its own when asked (which needs the right to mount).
class Folder {
 public:
  explicit Folder(bool small) {
    char pattern[] = "/tmp/tavlo-replace-XXXXXX";
    path_ = ::mkdtemp(pattern);
    if (small) mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~Folder() {
    if (mounted_) ::umount(path_.c_str());
    fs::remove_all(path_);
  }
  bool mounted() const { return mounted_; }
  const fs::path& path() const { return path_; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path_)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  fs::path path_;
  bool mounted_ = false;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The descriptor of the temporary file being written, found by its name.
int temporaryFd() {
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(e.path(), ec);
    if (!ec && target.filename().string().find(".tavlo-") != std::string::npos)
      return std::stoi(e.path().filename());
  }
  return -1;
}

// Writes `bytes` bytes of a repeating pattern in pieces, flushing between them as the
// writers do.
bool writePattern(OutputSink& out, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    out.buffer().push_back(char('a' + i % 23));
    if (i % 1000 == 999) out.maybeFlush();
  }
  return true;
}

std::string pattern(std::size_t bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes; ++i) out.push_back(char('a' + i % 23));
  return out;
}

constexpr std::size_t kLong = std::size_t(3) << 20;  // many of the sink's chunks

// How a replacement ends: replaced, declined by the writer, failed with a message, or the
// program ended by a signal.
struct Outcome {
  bool replaced = false;
  bool declined = false;
  std::string error;
  int signal = 0;
};

// Runs ReplaceFile in a child process (for limits and signals that would end the test),
// passing back how it ended.
Outcome inChild(const std::function<void()>& prepare, const std::function<Outcome()>& run) {
  int ends[2];
  if (::pipe(ends) != 0) return {false, false, "no pipe"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    // A signal that dumps core leaves no core file behind.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    prepare();
    const Outcome got = run();
    const std::string said = (got.replaced ? "R" : got.declined ? "D" : "E") + got.error;
    (void)!::write(ends[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string said;
  char buf[512];
  for (ssize_t n; (n = ::read(ends[0], buf, sizeof buf)) > 0;) said.append(buf, std::size_t(n));
  ::close(ends[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  Outcome out;
  if (WIFSIGNALED(status)) {
    out.signal = WTERMSIG(status);
    return out;
  }
  if (said.empty()) return {false, false, "child said nothing"};
  out.replaced = said[0] == 'R';
  out.declined = said[0] == 'D';
  out.error = said.substr(1);
  return out;
}

// Every way a replacement can fail once output has started leaves the original byte for
// byte and no temporary file; success writes the new content in chunks, keeping the mode.
TEST(ReplaceFile, FailuresAfterOutputStartedLeaveTheOriginal) {
  struct Case {
    const char* name;
    bool smallFilesystem;
    std::function<void()> child;  // runs the case in a child process, prepared by this
    std::function<bool(OutputSink&)> write;
    Outcome want;  // `error` holds a text the message contains
  };
  const auto noLimit = [] {};
  const Case cases[] = {
      {"written in chunks",
       false,
       nullptr,
       [](OutputSink& out) {
         writePattern(out, kLong);
         // Most of it is in the new file already, not held in memory.
         struct stat st {};
         return ::fstat(temporaryFd(), &st) == 0 && st.st_size > off_t(kLong / 2);
       },
       {true}},
      {"the writer gives up (bad input) after output started",
       false,
       nullptr,
       [](OutputSink& out) { return !writePattern(out, kLong); },
       {false, true}},
      {"the writer throws after output started",
       false,
       nullptr,
       [](OutputSink& out) -> bool {
         writePattern(out, kLong);
         throw std::runtime_error("thrown");
       },
       {false, false, "thrown"}},
      {"the descriptor fails after output started",
       false,
       nullptr,
       [](OutputSink& out) {
         writePattern(out, kLong / 2);
         const int readOnly = ::open("/dev/null", O_RDONLY);
         ::dup2(readOnly, temporaryFd());
         ::close(readOnly);
         return writePattern(out, kLong / 2);
       },
       {false, false, "cannot write "}},
      {"the filesystem is full",
       true,
       nullptr,
       [](OutputSink& out) { return writePattern(out, kLong); },
       {false, false, "No space left on device"}},
      {"the file size limit, its signal ignored",
       false,
       [] {
         const rlimit limit{200'000, 200'000};
         ::setrlimit(RLIMIT_FSIZE, &limit);
         ::signal(SIGXFSZ, SIG_IGN);
       },
       [](OutputSink& out) { return writePattern(out, kLong); },
       {false, false, "File too large"}},
      {"the file size limit's signal",
       false,
       [] {
         const rlimit limit{200'000, 200'000};
         ::setrlimit(RLIMIT_FSIZE, &limit);
       },
       [](OutputSink& out) { return writePattern(out, kLong); },
       {false, false, "", SIGXFSZ}},
      {"a termination signal after output started",
       false,
       noLimit,
       [](OutputSink& out) {
         writePattern(out, kLong / 2);
         ::raise(SIGTERM);
         return writePattern(out, kLong / 2);
       },
       {false, false, "", SIGTERM}},
      {"a signal the caller blocks does not stop the replacement",
       false,
       [] {
         sigset_t set;
         sigemptyset(&set);
         sigaddset(&set, SIGINT);
         ::sigprocmask(SIG_BLOCK, &set, nullptr);
       },
       [](OutputSink& out) {
         ::raise(SIGINT);
         return writePattern(out, kLong);
       },
       {true}},
  };
  const std::string original = "{\"original\": true}\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder(c.smallFilesystem);
    if (c.smallFilesystem && !folder.mounted()) {
      std::printf("skipped \"%s\": cannot mount a tmpfs here\n", c.name);
      continue;
    }
    const fs::path file = folder.path() / "data.json";
    std::ofstream(file, std::ios::binary) << original;
    ::chmod(file.c_str(), 0640);
    const auto run = [&] {
      Outcome got;
      try {
        const ReplaceResult r = ReplaceFile(file, {0640, ::getuid(), ::getgid()}, c.write);
        got.replaced = r.error.empty() && !r.declined;
        got.declined = r.declined;
        got.error = r.error;
      } catch (const std::exception& e) {
        got.error = e.what();
      }
      return got;
    };
    const Outcome got = c.child ? inChild(c.child, run) : run();
    EXPECT_EQ(got.signal, c.want.signal);
    EXPECT_EQ(got.replaced, c.want.replaced) << got.error;
    EXPECT_EQ(got.declined, c.want.declined) << got.error;
    EXPECT_NE(got.error.find(c.want.error), std::string::npos) << got.error;
    EXPECT_EQ(folder.names(), std::vector<std::string>{"data.json"});
    if (c.want.replaced) {
      EXPECT_EQ(readFile(file), pattern(kLong));
      struct stat st {};
      ASSERT_EQ(::stat(file.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0640u);
    } else {
      EXPECT_EQ(readFile(file), original);
    }
  }
}

}  // namespace
}  // namespace tavlo::cli
