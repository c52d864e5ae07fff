/*
 * Runs EditLockedFile on real files while the edit callback itself plays a second program that
 * writes to the file without taking the lock. Since the callback runs between the read and the
 * rename, the interference happens at a known moment and needs no threads or timing. One test
 * expects the edit to be repeated on the newer content, the other expects it to give up after
 * kMaxEditAttempts.
 */
#include "cli/locked_edit.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tavlo::cli {
namespace {

namespace fs = std::filesystem;

// A temporary directory of its own for each test, removed with its content when the object goes
// out of scope, also when an expectation failed.
class Folder {
 public:
  Folder() {
    // A writable array, because mkdtemp puts the generated name in place of the X characters.
    char pattern[] = "/tmp/tavlo-locked-edit-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~Folder() { fs::remove_all(path_); }
  fs::path write(const std::string& name, const std::string& content) const {
    // The temporary stream is closed at the end of this statement, so the content is in the file
    // before the path is returned.
    std::ofstream(path_ / name, std::ios::binary) << content;
    return path_ / name;
  }
  std::size_t count() const {
    return std::size_t(std::distance(fs::directory_iterator(path_), fs::directory_iterator()));
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string readBack(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The edit appends a mark to what it read, and the other writer changes the file during the
// first `changes` edits, as a program that takes no lock would between the read and the rename.
struct Scenario {
  const char* name;
  int changes;
  bool byRename;  // the other writer replaces the file instead of writing into it
};

TEST(LockedEdit, ChangesBetweenReadAndRenameAreEditedAgain) {
  const Scenario scenarios[] = {
      {"written in place", 1, false},
      {"replaced", 1, true},
      {"changed three times", 3, false},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    Folder folder;
    const fs::path file = folder.write("f.txt", "start");
    int calls = 0;
    std::FILE* sink = std::tmpfile();
    const ErrorReport report(sink, false);
    const int exitCode = EditLockedFile(file, "f.txt", report, [&](const PaddedText& bytes) {
      const std::string content(bytes.view());
      // Compares the count before this call: with `changes` 3, calls one to three interfere and
      // the fourth leaves the file alone, so it can succeed.
      if (calls++ < s.changes) {
        const std::string other = content + "+other" + std::to_string(calls);
        if (s.byRename) {
          // The rename gives the name a new inode, while the other branch keeps the inode and
          // makes the file longer.
          const fs::path next = folder.write("next", other);
          fs::rename(next, file);
        } else {
          std::ofstream(file, std::ios::binary) << other;
        }
      }
      // The content is captured by value because the writer runs after this callback has returned.
      return EditedContent{0, [content](OutputSink& out) {
                             out.buffer() += content + "+edit";
                             return true;
                           }};
    });
    std::fclose(sink);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(calls, s.changes + 1);
    // Three changes give `start+other1+other2+other3+edit`: no foreign change is lost, and the
    // edit's own mark appears once.
    std::string want = "start";
    for (int i = 1; i <= s.changes; ++i) want += "+other" + std::to_string(i);
    EXPECT_EQ(readBack(file), want + "+edit");
    // A single entry means no temporary file was left beside the edited one.
    EXPECT_EQ(folder.count(), 1u);
  }
}

// A file that never holds still is given up on after a bound, untouched by the edit.
TEST(LockedEdit, GivesUpOnAFileThatKeepsChanging) {
  Folder folder;
  const fs::path file = folder.write("f.txt", "0");
  int calls = 0;
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* sink = ::open_memstream(&text, &size);
  {
    const ErrorReport report(sink, false);
    const int exitCode = EditLockedFile(file, "f.txt", report, [&](const PaddedText&) {
      // Writes 1, then 2 and so on into the same inode, one byte each time, so only the
      // modification time tells these versions apart.
      std::ofstream(file, std::ios::binary) << ++calls;
      return EditedContent{0, [](OutputSink& out) {
                             out.buffer() += "edit";
                             return true;
                           }};
    });
    EXPECT_EQ(exitCode, 4);
  }
  // open_memstream settles `text` and `size` when the stream is flushed or closed, so the message
  // is read after this; the buffer is then the caller's to free.
  std::fclose(sink);
  const std::string message(text, size);
  std::free(text);
  EXPECT_EQ(calls, kMaxEditAttempts);
  EXPECT_NE(message.find("cannot edit f.txt: another program changed it while it was edited, " +
                         std::to_string(kMaxEditAttempts) + " times in a row"),
            std::string::npos)
      << message;
  // The file holds the other writer's last number, not `edit`.
  EXPECT_EQ(readBack(file), std::to_string(calls));
  EXPECT_EQ(folder.count(), 1u);
}

}  // namespace
}  // namespace tavlo::cli
