// Input assembly: piped data and argument text.
#include "tavlo/input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <istream>

#include "tavlo/cbor_reader.hpp"
#include "tavlo/io/internal/pipe_size.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/yaml_reader.hpp"
#include "value/platform.hpp"
#include "value/utf8.hpp"

namespace tavlo {

namespace {

enum class InputErrc { InvalidFile = 1, Changed, TooLarge };

class InputErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tavlo input"; }
  std::string message(int code) const override {
    if (code == int(InputErrc::InvalidFile)) {
      return "file cannot be parsed as structured data as it contains invalid UTF-8 "
             "characters";
    }
    if (code == int(InputErrc::Changed)) return "the file was cut short while it was read";
    if (code == int(InputErrc::TooLarge)) return "the input is larger than the document size limit";
    return "unknown input error";
  }
};

struct ReadResult {
  std::string bytes;
  std::error_code error;
};

ReadResult readAll(std::istream& stream) {
  ReadResult out;
  char chunk[64 * 1024];
  while (stream) {
    stream.read(chunk, sizeof chunk);
    out.bytes.append(chunk, static_cast<std::size_t>(stream.gcount()));
  }
  if (stream.bad()) out.error = std::make_error_code(std::io_errc::stream);
  return out;
}

std::string_view textOf(const std::string& s) noexcept { return s; }
std::string_view textOf(const PaddedText& s) noexcept { return s.view(); }
std::string_view textOf(std::string_view s) noexcept { return s; }

// Piped text is read with file input off; padded text is parsed in place unless it starts
// with a byte order mark, which is skipped.
template <class Text>
InputResult parsePiped(const Text& text, const ParseOptions& options) {
  if (!IsValidUTF8(textOf(text))) return {Value(), false, InputError(ErrInvalidFile)};
  ParseOptions pipedOptions = options;
  pipedOptions.EnableFileInput = false;
  pipedOptions.WideNumbersAsFloats = true;
  const std::string_view withoutMark = WithoutByteOrderMark(textOf(text));
  UnmarshalResult parsed = withoutMark.size() == textOf(text).size()
                               ? Unmarshal(text, pipedOptions)
                               : Unmarshal(withoutMark, pipedOptions);
  if (parsed.error) return {Value(), false, InputError(std::move(parsed.error))};
  return {std::move(parsed.value), true, {}};
}

// Bytes still to come on `fd` when it is a regular file; 0 when unknown.
std::size_t remainingSize(int fd) noexcept {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0 || at >= st.st_size) return 0;
  return static_cast<std::size_t>(st.st_size - at);
}

// Steps after reading: the piped bytes (absent for a terminal) and the argument text.
template <class Text>
InputResult assemble(const Text* piped, std::optional<std::string_view> text,
                     const InputOptions& options) {
  const bool parseLone = options.lonePipe == LonePipe::Parsed;
  Value pipedValue;
  // An empty pipe (a script's closed input, `: |`) carries no data when lone pipes are parsed.
  if (piped && !(parseLone && textOf(*piped).empty())) {
    const std::string_view bytes = textOf(*piped);
    if (!text && !parseLone) return {Value::FromBytes(bytes), false, {}};
    if (options.format == PipedFormat::JSON || options.format == PipedFormat::YAML) {
      ReadError error;
      if (options.format == PipedFormat::JSON) {
        JSONReadResult read = JSONReader({options.parse.ForceFloat64Numbers}).Read(*piped);
        pipedValue = std::move(read.value);
        error = std::move(read.error);
      } else {
        YAMLReadResult read = ReadYAML(bytes, {options.parse.ForceFloat64Numbers});
        pipedValue = std::move(read.value);
        error = std::move(read.error);
      }
      if (error) return {Value(), false, InputError::Undecodable(std::move(error.picture))};
    } else if (options.format == PipedFormat::CBOR) {
      CBORReadResult read = ReadCBOR(bytes, {options.parse.ForceStringKeys});
      if (read.error)
        return {Value(), false,
                InputError::Undecodable("Unable to unmarshal CBOR: " + read.error.message)};
      pipedValue = std::move(read.value);
    } else {
      InputResult parsed = ParsePipedText(*piped, options.parse);
      // Nothing to apply: bytes that are not text stay bytes.
      if (!text && parsed.error.code() == ErrInvalidFile)
        return {Value::FromBytes(bytes), false, {}};
      if (parsed.error) return parsed;
      pipedValue = std::move(parsed.value);
    }
  }
  if (!text) return {std::move(pipedValue), true, {}};
  UnmarshalResult applied = Unmarshal(*text, options.parse, std::move(pipedValue));
  if (applied.error) return {std::move(applied.value), true, InputError(std::move(applied.error))};
  return {std::move(applied.value), true, {}};
}

// The joined argument texts as the text to apply; none when there are no arguments.
std::optional<std::string_view> argumentText(std::span<const std::string> args,
                                             const std::string& joined) {
  if (args.empty()) return std::nullopt;
  return joined;
}

}  // namespace

const std::error_category& InputCategory() noexcept {
  static const InputErrorCategory category;
  return category;
}

const std::error_code ErrInvalidFile(int(InputErrc::InvalidFile), InputCategory());
const std::error_code ErrInputChanged(int(InputErrc::Changed), InputCategory());
const std::error_code ErrInputTooLarge(int(InputErrc::TooLarge), InputCategory());

std::string InputError::message() const {
  if (notation_) return notation_.Message();
  if (code_) return code_.message();
  return undecodable_;
}

bool IsCharDevice(int fd) noexcept {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return ::isatty(fd) == 1;
  return S_ISCHR(st.st_mode) || ::isatty(fd) == 1;
}

namespace {

#if TAVLO_HAS_MMAP
// An unnamed file for spilled text, gone when it is closed; -1 when none can be made.
int openSpillFile() {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') folder = "/tmp";
  const int fd = ::open(folder, O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // A filesystem without unnamed files: a named one, removed at once.
  std::string pattern = std::string(folder) + "/.tavlo-spill-XXXXXX";
  const int named = ::mkstemp(pattern.data());
  if (named >= 0) ::unlink(pattern.c_str());
  return named;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(std::size_t(n));
  }
  return true;
}

// Moves `bytes` and the rest of the pipe `fd` into a spill file and maps it. Nothing when
// that fails; `bytes` then holds everything taken from the pipe so far, and reading goes on
// in memory (meeting again any failure of the pipe's own). Past `maxBytes` the spill stops
// and `tooLarge` is set.
std::optional<PaddedText> spillPipe(int fd, std::string& bytes, std::size_t maxBytes,
                                    bool& tooLarge) {
  const int spill = openSpillFile();
  if (spill < 0) return std::nullopt;
  bool moved = writeAll(spill, bytes);
  std::size_t total = bytes.size();
  while (moved) {
    if (total > maxBytes) {
      tooLarge = true;
      ::close(spill);
      return std::nullopt;
    }
    const ssize_t n = ::splice(fd, nullptr, spill, nullptr, kWidePipeBytes, SPLICE_F_MOVE);
    if (n > 0) {
      total += std::size_t(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      moved = false;
    }
  }
  std::optional<PaddedText> mapped;
  if (moved && ::lseek(spill, 0, SEEK_SET) == 0) {
    if (std::optional<MappedFile> file = MappedFile::Map(spill, PaddedText::kPadding))
      mapped = PaddedText::Adopt(std::move(*file));
  }
  if (!mapped && total > bytes.size()) {
    // Taken from the pipe but not kept in memory: read back from the spill file.
    const std::size_t have = bytes.size();
    bytes.resize(total);
    std::size_t done = have;
    while (done < total) {
      const ssize_t n = ::pread(spill, bytes.data() + done, total - done, off_t(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += std::size_t(n);
    }
    bytes.resize(done);
  }
  ::close(spill);
  return mapped;
}
#else
// A spill file would be read back into memory: the text stays there from the start.
std::optional<PaddedText> spillPipe(int, std::string&, std::size_t, bool&) { return std::nullopt; }
#endif

}  // namespace

PipedText ReadPiped(int fd, std::size_t maxBytes) {
  if (remainingSize(fd) > maxBytes) return {PaddedText(), ErrInputTooLarge};
  if (std::optional<MappedFile> mapped = MappedFile::Map(fd, PaddedText::kPadding))
    return {PaddedText::Adopt(std::move(*mapped)), {}};
  constexpr std::size_t kChunk = 64 * 1024;
  std::string bytes;
  // One byte beyond a regular file's size sees the end without growing; the padding then
  // fits too. Growth (for pipes) doubles, and the bytes past what was read stay untouched.
  std::size_t want = remainingSize(fd) + 1;
  struct stat st {};
  bool spill = platform::kHasMmap && ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
  if (spill) WidenPipe(fd, kWidePipeBytes);
  // Growth stops a chunk past the limit, in one step: enough to see the input pass it.
  const std::size_t most = maxBytes + kChunk;
  bytes.reserve(std::min(want, most) + PaddedText::kPadding);
  if (want < kChunk) want = kChunk;
  std::error_code error;
  bool done = false;
  while (!done) {
    const std::size_t have = bytes.size();
    std::size_t grown = std::max(want, have + kChunk);
    if (grown >= maxBytes) grown = std::max(most, have + 1);
    bytes.resize_and_overwrite(grown, [&](char* data, std::size_t n) {
      std::size_t used = have;
      while (used < n) {
        const ssize_t got = ::read(fd, data + used, n - used);
        if (got > 0) {
          used += static_cast<std::size_t>(got);
        } else if (got == 0) {
          done = true;
          break;
        } else if (errno != EINTR) {
          error = std::error_code(errno, std::generic_category());
          done = true;
          break;
        }
      }
      return used;
    });
    if (bytes.size() > maxBytes) return {PaddedText(), ErrInputTooLarge};
    if (spill && !done && bytes.size() >= kSpillPipeBytes) {
      // A long text: the rest goes to a file rather than to memory.
      bool tooLarge = false;
      std::optional<PaddedText> spilled = spillPipe(fd, bytes, maxBytes, tooLarge);
      if (tooLarge) return {PaddedText(), ErrInputTooLarge};
      if (spilled) return {std::move(*spilled), {}};
      spill = false;
    }
    want = bytes.size() * 2;
  }
  return {PaddedText::Adopt(std::move(bytes)), error};
}

InputResult ParsePipedText(const PaddedText& text, const ParseOptions& options) {
  return parsePiped(text, options);
}

InputResult ParsePipedText(std::string_view text, const ParseOptions& options) {
  return parsePiped(text, options);
}

std::string JoinArguments(std::span<const std::string> args) {
  std::string joined;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) joined.push_back(' ');
    joined += args[i];
  }
  return joined;
}

InputResult AssembleInput(int fd, std::optional<std::string_view> text,
                          const InputOptions& options) {
  if (fd < 0 || (!options.readCharDevice && IsCharDevice(fd)))
    return assemble<PaddedText>(nullptr, text, options);
  PipedText read = ReadPiped(fd, options.maxBytes);
  if (read.error) return {Value(), false, InputError(read.error)};
  return AssembleText(&read.text, text, options);
}

InputResult AssembleText(const PaddedText* piped, std::optional<std::string_view> text,
                         const InputOptions& options) {
  InputResult assembled = assemble(piped, text, options);
  if (piped && !piped->intact()) return {Value(), false, InputError(ErrInputChanged)};
  return assembled;
}

InputResult getInput(bool isCharDevice, std::istream& stream, std::span<const std::string> args,
                     const ParseOptions& options) {
  const std::string joined = JoinArguments(args);
  const InputOptions assembly{options};
  if (isCharDevice) return assemble<std::string>(nullptr, argumentText(args, joined), assembly);
  ReadResult read = readAll(stream);
  if (read.error) return {Value(), false, InputError(read.error)};
  return assemble(&read.bytes, argumentText(args, joined), assembly);
}

InputResult getInput(int fd, std::span<const std::string> args, const ParseOptions& options) {
  const std::string joined = JoinArguments(args);
  return AssembleInput(fd, argumentText(args, joined), InputOptions{options});
}

}  // namespace tavlo
