// Reading standard input whole, and telling whether there is piped input at all.
#pragma once

#include <string>

namespace tavlo::cli {

// A terminal or another character device (such as /dev/null) is not piped input.
bool IsCharacterDevice(int fd);

struct ReadResult {
  std::string bytes;
  int error = 0;  // errno of a failed read; 0 on success
};

// Every byte until end of file.
ReadResult ReadAll(int fd);

}  // namespace tavlo::cli
