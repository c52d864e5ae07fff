#include "tavlo/mapped_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tavlo/input.hpp"
#include "tavlo/padded_text.hpp"

namespace tavlo {
namespace {

const std::size_t kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

// A scratch file in memory, gone when it is closed (a death test's child, which never runs
// the destructor, leaves nothing behind either); `fd` is open for reading and writing.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& content) {
    fd = ::memfd_create("tavlo-mapped", MFD_CLOEXEC);
    if (fd >= 0 && !content.empty()) {
      EXPECT_EQ(::write(fd, content.data(), content.size()), ssize_t(content.size()));
    }
    ::lseek(fd, 0, SEEK_SET);
  }
  ~ScratchFile() { ::close(fd); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  int fd = -1;
};

// Bytes that differ from page to page and from the zeros of the padding.
std::string content(std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = char('a' + (i * 7 + i / kPage) % 26);
  return out;
}

bool allZero(const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != '\0') return false;
  return true;
}

// Sizes and start offsets at and around page boundaries: the text is the file's rest, the
// padding after it reads as zeros, and the offset moves to the end as a read would move it.
TEST(MappedFile, MapsTheRestOfTheFileWithZeroPadding) {
  const std::size_t sizes[] = {1, 63, 64, kPage - 1, kPage, kPage + 1, 2 * kPage, 3 * kPage + 5};
  const std::size_t offsets[] = {0, 1, kPage - 1, kPage, kPage + 3};
  for (std::size_t size : sizes) {
    for (std::size_t offset : offsets) {
      if (offset >= size) continue;
      const std::string bytes = content(size);
      ScratchFile file(bytes);
      ASSERT_EQ(::lseek(file.fd, off_t(offset), SEEK_SET), off_t(offset));
      std::optional<MappedFile> mapped = MappedFile::Map(file.fd, PaddedText::kPadding);
      ASSERT_TRUE(mapped) << size << " from " << offset;
      EXPECT_EQ(mapped->view(), std::string_view(bytes).substr(offset)) << size << " " << offset;
      EXPECT_TRUE(allZero(mapped->view().data() + mapped->view().size(), PaddedText::kPadding))
          << size << " from " << offset;
      EXPECT_TRUE(mapped->intact());
      EXPECT_EQ(::lseek(file.fd, 0, SEEK_CUR), off_t(size));
      // Pages handed back read the same when touched again, and the padding stays zeros,
      // however far (in whole pages, or past the end) they are dropped.
      for (std::size_t drop : {std::size_t{0}, std::size_t{1}, kPage - offset, size / 2,
                               size - offset, size + kPage}) {
        mapped->dropPagesBefore(drop);
        EXPECT_EQ(mapped->view(), std::string_view(bytes).substr(offset))
            << size << " from " << offset << ", dropped before " << drop;
        EXPECT_TRUE(allZero(mapped->view().data() + mapped->view().size(), PaddedText::kPadding))
            << size << " from " << offset << ", dropped before " << drop;
      }
      EXPECT_TRUE(mapped->intact());
      // A moved mapping is the same text; the one moved from owns nothing.
      MappedFile moved = std::move(*mapped);
      EXPECT_EQ(moved.view(), std::string_view(bytes).substr(offset));
    }
  }
}

// Nothing to map: the caller reads instead, and the offset has not moved.
TEST(MappedFile, DeclinesWhatIsNotARegularFileWithBytesLeft) {
  ScratchFile empty("");
  EXPECT_FALSE(MappedFile::Map(empty.fd, PaddedText::kPadding));
  ScratchFile consumed("abc");
  ::lseek(consumed.fd, 3, SEEK_SET);
  EXPECT_FALSE(MappedFile::Map(consumed.fd, PaddedText::kPadding));
  EXPECT_EQ(::lseek(consumed.fd, 0, SEEK_CUR), 3);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  EXPECT_FALSE(MappedFile::Map(pipeEnds[0], PaddedText::kPadding));
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  const int null = ::open("/dev/null", O_RDONLY);
  EXPECT_FALSE(MappedFile::Map(null, PaddedText::kPadding));
  ::close(null);
  EXPECT_FALSE(MappedFile::Map(-1, PaddedText::kPadding));
}

// A file cut short while mapped: reading the lost pages does not crash, they read as zeros,
// and only that mapping reports the change; also when its pages were handed back before.
TEST(MappedFile, FileCutShortWhileMappedReadsZerosAndIsNotIntact) {
  for (std::size_t keep : {std::size_t(0), kPage / 2, kPage, 2 * kPage + 1})
    for (bool handedBack : {false, true}) {
      const std::string bytes = content(5 * kPage + 17);
      ScratchFile file(bytes);
      ScratchFile other(bytes);
      std::optional<MappedFile> mapped = MappedFile::Map(file.fd, PaddedText::kPadding);
      std::optional<MappedFile> untouched = MappedFile::Map(other.fd, PaddedText::kPadding);
      ASSERT_TRUE(mapped && untouched);
      if (handedBack) mapped->dropPagesBefore(bytes.size());
      ASSERT_EQ(::ftruncate(file.fd, off_t(keep)), 0);
      const std::string_view view = mapped->view();
      const std::string seen(view);  // reads every page
      ASSERT_EQ(seen.size(), bytes.size());
      const std::size_t keptPages = (keep + kPage - 1) / kPage * kPage;
      EXPECT_EQ(seen.substr(0, keep), bytes.substr(0, keep)) << keep;
      EXPECT_TRUE(allZero(seen.data() + keptPages, seen.size() - keptPages)) << keep;
      EXPECT_TRUE(allZero(view.data() + view.size(), PaddedText::kPadding));
      EXPECT_FALSE(mapped->intact()) << keep;
      EXPECT_EQ(std::string(untouched->view()), bytes);
      EXPECT_TRUE(untouched->intact());
    }
}

// A bus error that is not in one of our mappings still ends the process.
TEST(MappedFileDeathTest, OtherBusErrorsStillEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchFile file(content(3 * kPage));
  ASSERT_TRUE(MappedFile::Map(file.fd, PaddedText::kPadding));  // the handler is in place
  EXPECT_DEATH(
      {
        void* raw = ::mmap(nullptr, 3 * kPage, PROT_READ, MAP_SHARED, file.fd, 0);
        if (raw == MAP_FAILED) std::abort();
        if (::ftruncate(file.fd, 0) != 0) std::abort();
        volatile const char* p = static_cast<const char*>(raw) + 2 * kPage;
        (void)*p;
        std::exit(0);
      },
      "");
}

// Once mappings are kept until the process ends, a released one still reads as the file,
// its padding as zeros, and a cut after the release still reads as zeros instead of ending
// the process; the slots of the kept ones stay taken, so later files are read instead.
// In a child process, since the setting cannot be undone.
TEST(MappedFileDeathTest, KeptMappingsStayReadableAndGuarded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        MappedFile::KeepMappingsUntilExit();
        const std::string bytes = content(3 * kPage + 5);
        ScratchFile file(bytes);
        const char* kept = nullptr;
        {
          std::optional<MappedFile> mapped = MappedFile::Map(file.fd, PaddedText::kPadding);
          if (!mapped) std::exit(1);
          kept = mapped->view().data();
        }
        if (std::string_view(kept, bytes.size()) != bytes) std::exit(2);
        if (!allZero(kept + bytes.size(), PaddedText::kPadding)) std::exit(3);
        if (::ftruncate(file.fd, off_t(kPage)) != 0) std::exit(4);
        const std::string seen(kept, bytes.size());
        if (seen.substr(0, kPage) != bytes.substr(0, kPage)) std::exit(5);
        if (!allZero(seen.data() + kPage, seen.size() - kPage)) std::exit(6);
        // Every slot ends up taken: a file is then read, not mapped.
        int mapped = 0;
        for (int i = 0; i < 100; ++i) {
          ScratchFile more(bytes);
          if (MappedFile::Map(more.fd, PaddedText::kPadding)) ++mapped;
        }
        if (mapped >= 64) std::exit(7);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// ReadPiped maps a regular file and reads anything else; the text is the same either way.
TEST(MappedFile, ReadPipedGivesTheSameTextFromAFileAndAPipe) {
  for (std::size_t size : {std::size_t(0), std::size_t(5), kPage, 3 * kPage + 1}) {
    const std::string bytes = content(size);
    ScratchFile file(bytes);
    PipedText fromFile = ReadPiped(file.fd);
    ASSERT_FALSE(fromFile.error);
    EXPECT_EQ(fromFile.text.view(), bytes);
    EXPECT_TRUE(fromFile.text.intact());

    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // Smaller than a pipe's buffer, so the write does not wait for the reader.
    ASSERT_EQ(::write(pipeEnds[1], bytes.data(), size), ssize_t(size));
    ::close(pipeEnds[1]);
    PipedText fromPipe = ReadPiped(pipeEnds[0]);
    ::close(pipeEnds[0]);
    ASSERT_FALSE(fromPipe.error);
    EXPECT_EQ(fromPipe.text.view(), bytes);
  }
}

// Whether the memory at `p` is a mapping of a file (the spill file is unnamed or removed).
bool inAFileMapping(const void* p) {
  std::ifstream maps("/proc/self/maps");
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  for (std::string line; std::getline(maps, line);) {
    unsigned long begin = 0, end = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx", &begin, &end) != 2 || at < begin || at >= end)
      continue;
    return line.find("(deleted)") != std::string::npos;
  }
  return false;
}

// Reads `bytes` fed through a pipe by another thread.
PipedText readThroughPipe(const std::string& bytes) {
  int ends[2];
  if (::pipe(ends) != 0) return {};
  std::thread feeder([&] {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(ends[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += std::size_t(n);
    }
    ::close(ends[1]);
  });
  PipedText read = ReadPiped(ends[0]);
  feeder.join();
  ::close(ends[0]);
  return read;
}

// A long piped text goes to a spill file and is mapped from it: the text, its zero padding
// and its pages given back and read again are the pipe's bytes. Where no spill file can be
// made or filled (no such folder, a full filesystem, one that fills up halfway) the text is
// read into memory, with nothing lost of what was already moved to the file.
TEST(MappedFile, ReadPipedSpillsALongPipeAndFallsBackToMemory) {
  namespace fs = std::filesystem;
  struct Place {
    const char* name;
    const char* tmpfs;  // mount options for a tmpfs of its own; none: /tmp or `folder`
    const char* folder;
    std::size_t room;  // a long text up to this size ends up in a file mapping
  };
  const Place places[] = {
      {"the default folder", nullptr, nullptr, SIZE_MAX},
      {"no such folder", nullptr, "/nonexistent/tavlo", 0},
      {"a full filesystem", "size=64k", nullptr, 0},
      {"a filesystem that fills up after the first part", "size=6m", nullptr, 6 << 20},
      {"a filesystem with room", "size=64m", nullptr, SIZE_MAX},
  };
  const std::size_t sizes[] = {0,
                               5,
                               kSpillPipeBytes - 1,
                               kSpillPipeBytes,
                               kSpillPipeBytes + 1,
                               3 * kSpillPipeBytes + kPage / 2};
  const char* const saved = std::getenv("TMPDIR");
  const std::optional<std::string> before =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    std::string folder = place.folder ? place.folder : "";
    char pattern[] = "/tmp/tavlo-spill-test-XXXXXX";
    bool mounted = false;
    if (place.tmpfs) {
      folder = ::mkdtemp(pattern);
      mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, place.tmpfs) == 0;
      if (!mounted) {
        fs::remove(folder);
        std::printf("skipped \"%s\": cannot mount a tmpfs here\n", place.name);
        continue;
      }
    }
    if (folder.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", folder.c_str(), 1);
    }
    for (const std::size_t size : sizes) {
      SCOPED_TRACE(size);
      const std::string bytes = content(size);
      const PipedText read = readThroughPipe(bytes);
      ASSERT_FALSE(read.error);
      ASSERT_TRUE(read.text.view() == bytes);
      EXPECT_TRUE(allZero(read.text.view().data() + size, PaddedText::kPadding));
      EXPECT_EQ(size > kSpillPipeBytes && inAFileMapping(read.text.view().data()),
                size > kSpillPipeBytes && size <= place.room);
      read.text.dropPagesBefore(size);
      EXPECT_TRUE(read.text.view() == bytes) << "read again";
      EXPECT_TRUE(read.text.intact());
    }
    if (mounted) {
      // Nothing stays behind in the folder.
      EXPECT_TRUE(fs::is_empty(folder));
      ::umount(folder.c_str());
      fs::remove(folder);
    }
  }
  if (before) {
    ::setenv("TMPDIR", before->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

}  // namespace
}  // namespace tavlo
