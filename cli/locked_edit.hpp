// Editing a file so that no edit is lost: the file is locked (flock) for the whole
// read–modify–replace, and replaced only while it is still the file that was read.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "cli/error_report.hpp"
#include "cli/replace_file.hpp"
#include "tavlo/output_sink.hpp"
#include "tavlo/padded_text.hpp"
#include "value/limits.hpp"

namespace tavlo::cli {

// How long an edit waits, in all, for other edits of the same file to let go of it.
inline constexpr std::chrono::seconds kEditLockWait{60};
// How many times an edit is made again because another program changed the file meanwhile
// without taking its lock.
inline constexpr int kMaxEditAttempts = 8;

// What an edit made of the file's bytes: either an exit code (the failure already reported)
// or the writer of the new content.
struct EditedContent {
  int exitCode = 0;
  std::function<bool(OutputSink&)> write;  // set on success
};

// Edits the regular file `path` (already resolved, no symbolic link; `given` is the name the
// user gave, for messages): locks it, reads it, hands its bytes to `edit` and replaces it with
// what `edit` writes. When the file was replaced or changed between the read and the rename,
// the edit is made again on the new content. A file of more than `maxBytes` is refused.
// Returns the exit code.
int EditLockedFile(const std::string& path, const std::string& given, const ErrorReport& report,
                   const std::function<EditedContent(const PaddedText& bytes)>& edit,
                   std::size_t maxBytes = kMaxDocumentBytes);

}  // namespace tavlo::cli
