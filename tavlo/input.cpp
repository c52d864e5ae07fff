// Input assembly: piped data and argument text.
#include "tavlo/input.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <istream>

#include "value/utf8.hpp"

namespace tavlo {

namespace {

// Starts at 1 because a std::error_code with value 0 tests as "no error".
enum class InputErrc { InvalidFile = 1 };

class InputErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tavlo input"; }
  std::string message(int code) const override {
    if (code == int(InputErrc::InvalidFile)) {
      return "file cannot be parsed as structured data as it contains invalid UTF-8 "
             "characters";
    }
    return "unknown input error";
  }
};

struct ReadResult {
  std::string bytes;
  std::error_code error;
};

// The last read usually comes up short and sets the fail bit, so its bytes are appended before the
// loop tests the stream again: 100000 bytes arrive as 65536 and then 34464.
ReadResult readAll(std::istream& stream) {
  ReadResult out;
  char chunk[64 * 1024];
  while (stream) {
    stream.read(chunk, sizeof chunk);
    out.bytes.append(chunk, static_cast<std::size_t>(stream.gcount()));
  }
  // Reaching the end sets only the eof and fail bits; the bad bit is what marks a real read
  // failure.
  if (stream.bad()) out.error = std::make_error_code(std::io_errc::stream);
  return out;
}

ReadResult readAll(int fd) {
  ReadResult out;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      out.bytes.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0) {
      // A read of 0 bytes is the end of the input. An interrupted read (EINTR) is simply tried
      // again, and any other failure stops with its errno.
      return out;
    } else if (errno != EINTR) {
      out.error = std::error_code(errno, std::generic_category());
      return out;
    }
  }
}

// One notation text may be spread over several arguments: "a:" and "1" become "a: 1".
std::string joinArgs(std::span<const std::string> args) {
  std::string joined;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) joined.push_back(' ');
    joined += args[i];
  }
  return joined;
}

// Steps after reading: the piped bytes (absent for a terminal) and the arguments.
InputResult assemble(const std::string* piped, std::span<const std::string> args,
                     const ParseOptions& options) {
  Value pipedValue;
  if (piped) {
    // The bytes are not checked for UTF-8 here, so binary data passes through. An empty pipe gives
    // empty Bytes, while a terminal gives null.
    if (args.empty()) return {Value::FromBytes(*piped), false, {}};
    InputResult parsed = ParsePipedText(*piped, options);
    if (parsed.error) return parsed;
    pipedValue = std::move(parsed.value);
  }
  if (args.empty()) return {std::move(pipedValue), true, {}};
  // The piped value, null if nothing was piped, is the base the arguments are applied to. They use
  // the caller's own options, not the restricted copy made in ParsePipedText.
  UnmarshalResult applied = Unmarshal(joinArgs(args), options, std::move(pipedValue));
  if (applied.error) return {std::move(applied.value), true, InputError(std::move(applied.error))};
  return {std::move(applied.value), true, {}};
}

}  // namespace

// Built on the first call, so the initialiser of ErrInvalidFile can rely on it. There must be one
// instance only, since error codes compare their categories by address.
const std::error_category& InputCategory() noexcept {
  static const InputErrorCategory category;
  return category;
}

const std::error_code ErrInvalidFile(int(InputErrc::InvalidFile), InputCategory());

std::string InputError::message() const {
  if (notation_) return notation_.message();
  if (code_) return code_.message();
  return {};
}

bool IsCharDevice(int fd) noexcept {
  struct stat st{};
  // Without a mode only the terminal test is left. A descriptor that is not open gives false, so
  // getInput goes on to read it and reports that failure.
  if (::fstat(fd, &st) != 0) return ::isatty(fd) == 1;
  return S_ISCHR(st.st_mode) || ::isatty(fd) == 1;
}

InputResult ParsePipedText(std::string_view text, const ParseOptions& options) {
  if (!IsValidUTF8(text)) return {Value(), false, InputError(ErrInvalidFile)};
  // A copy, because the caller still needs its own options unchanged for the arguments.
  ParseOptions pipedOptions = options;
  pipedOptions.EnableFileInput = false;
  UnmarshalResult parsed = Unmarshal(text, pipedOptions);
  if (parsed.error) return {Value(), false, InputError(std::move(parsed.error))};
  return {std::move(parsed.value), true, {}};
}

InputResult getInput(bool isCharDevice, std::istream& stream, std::span<const std::string> args,
                     const ParseOptions& options) {
  if (isCharDevice) return assemble(nullptr, args, options);
  ReadResult read = readAll(stream);
  if (read.error) return {Value(), false, InputError(read.error)};
  return assemble(&read.bytes, args, options);
}

InputResult getInput(int fd, std::span<const std::string> args, const ParseOptions& options) {
  if (IsCharDevice(fd)) return assemble(nullptr, args, options);
  ReadResult read = readAll(fd);
  if (read.error) return {Value(), false, InputError(read.error)};
  return assemble(&read.bytes, args, options);
}

}  // namespace tavlo
