// Replacing a file's content atomically: readers see the old content or the new, never a
// part, and a failure leaves the old content in place with no temporary file behind.
#pragma once

#include <functional>
#include <string>

#include "tavlo/output_sink.hpp"

namespace tavlo::cli {

// What the new file keeps of the one it replaces.
struct FileAttributes {
  unsigned mode = 0600;  // permission bits; always kept
  unsigned uid = 0;      // the owner, kept when the user may give it
  unsigned gid = 0;
};

struct ReplaceResult {
  std::string error;      // what failed, naming the file; empty on success or when declined
  bool declined = false;  // the writer gave up (it has said why itself)
  bool stale = false;     // `current` said the file changed: nothing was replaced
};

// Writes the new content of `path` with `write`, which appends to the sink it is given
// (flushing between items as the writers do) and returns false to give up. The content goes
// in chunks to a new file in the folder of `path`; once it is complete and written without
// error, the file is flushed to disk, given `keep`, renamed over `path` and the folder
// flushed. Until then a termination signal (one left at its default action) removes the
// new file before it ends the program. `path` is the file itself, not a symbolic link to it.
// When given, `current` is asked just before the rename whether `path` is still the file the
// content was made from; when it says no, the new file is removed and the result is stale.
[[nodiscard]] ReplaceResult ReplaceFile(const std::string& path, const FileAttributes& keep,
                                        const std::function<bool(OutputSink&)>& write,
                                        const std::function<bool()>& current = {});

}  // namespace tavlo::cli
