// Replacing a file's content atomically: readers see the old content or the new, never a
// part, and a failure leaves the old content in place with no temporary file behind.
#pragma once

#include <string>
#include <string_view>

namespace tavlo::cli {

struct ReplaceResult {
  std::string error;  // what failed, naming the file; empty on success
};

// Writes `content` to a new file in the folder of `path`, flushes it to disk, gives it the
// permission bits `mode` (and, when allowed, the owner `uid`/`gid`), renames it over `path`
// and flushes the folder. `path` is the file itself, not a symbolic link to it.
[[nodiscard]] ReplaceResult ReplaceFile(const std::string& path, std::string_view content,
                                        unsigned mode, unsigned uid, unsigned gid);

}  // namespace tavlo::cli
