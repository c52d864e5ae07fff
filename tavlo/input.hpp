// Assembling a command-line tool's input from piped data and argument text, and converting
// maps with keys of any kind into text-keyed maps.
//
//   auto [value, structured, err] = tavlo::getInput(STDIN_FILENO, args, options);
//
// getInput keeps piped data without arguments as raw bytes; AssembleInput is the same
// assembly with the choices a program makes (parse that data too, or decode it as CBOR).
//
// Piped data is outside input: it is always parsed with file input off, whatever `options`
// say, so `@/etc/passwd` arriving on the stream stays a string. Only the argument text, which
// the user typed, may include files.
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "tavlo/document.hpp"
#include "tavlo/error.hpp"
#include "tavlo/padded_text.hpp"
#include "value/limits.hpp"
#include "value/value.hpp"

namespace tavlo {

// The error category of plain input failures.
const std::error_category& InputCategory() noexcept;

// Piped bytes that were to be parsed are not valid UTF-8. Recognised by comparison:
// `err.code() == ErrInvalidFile`.
extern const std::error_code ErrInvalidFile;
// A mapped input file was cut short while it was read (see MappedFile); a read error.
extern const std::error_code ErrInputChanged;
// The input was larger than the document size limit it was read with (its message cannot
// say which: DocumentTooLarge(limit) does). Not a read error: the input is refused.
extern const std::error_code ErrInputTooLarge;

// What went wrong while assembling input: a plain failure (the stream could not be read, or
// ErrInvalidFile), the positioned notation error of a failed parse, or the message of piped
// CBOR that did not decode. Empty on success.
class [[nodiscard]] InputError {
 public:
  InputError() = default;
  InputError(std::error_code code) : code_(code) {}
  InputError(Error notation) : notation_(std::move(notation)) {}
  static InputError Undecodable(std::string message) {
    InputError err;
    err.undecodable_ = std::move(message);
    return err;
  }

  explicit operator bool() const noexcept {
    return bool(code_) || bool(notation_) || !undecodable_.empty();
  }
  // The read failure or ErrInvalidFile; empty for a notation error.
  const std::error_code& code() const noexcept { return code_; }
  // The notation error of a failed parse or apply; empty for a plain failure.
  const Error& notation() const noexcept { return notation_; }
  // True when the input stream itself could not be read (an I/O failure).
  bool isReadError() const noexcept {
    return code_ && code_ != ErrInvalidFile && code_ != ErrInputTooLarge;
  }
  std::string message() const;
  // The span of a notation error in its source (Error::Offset, Error::Length); 0 otherwise.
  std::size_t offset() const noexcept { return notation_ ? notation_.Offset() : 0; }
  std::size_t length() const noexcept { return notation_ ? notation_.Length() : 0; }
  // The picture of a notation error (Error::Pretty), or the message of any other failure.
  std::string picture() const { return notation_ ? notation_.Pretty() : message(); }

 private:
  std::error_code code_;
  Error notation_;
  std::string undecodable_;
};

struct [[nodiscard]] InputResult {
  Value value;
  // True when the value was produced by the parser; false for the raw piped bytes and
  // whenever reading or parsing the piped data failed.
  bool structured = false;
  InputError error;
};

// How piped data is read: notation (JSON parses too), one CBOR data item, one strict JSON
// document (JSONReader) or one YAML document (ReadYAML).
enum class PipedFormat { Notation, CBOR, JSON, YAML };

// What piped data without argument text becomes.
enum class LonePipe {
  // The raw bytes, not structured.
  Raw,
  // Parsed like piped data before argument text when it is valid UTF-8 (other bytes stay
  // Bytes); an empty pipe carries no data, so the value is null.
  Parsed,
};

struct InputOptions {
  // For the argument text; piped data is parsed with them too, but always with file input
  // off.
  ParseOptions parse;
  PipedFormat format = PipedFormat::Notation;
  LonePipe lonePipe = LonePipe::Raw;
  // Reading stops with ErrInputTooLarge once the input passes this many bytes.
  std::size_t maxBytes = kMaxDocumentBytes;
  // A character device is read as any other input: for a file the user named (`-f
  // /dev/zero`), which must then parse or fail. Otherwise it means no input (a terminal).
  bool readCharDevice = false;
};

// Reads `fd` unless it is negative (no stream) or a character device that is not to be read
// (then the piped value is null) and applies
// `text`, when given, to what was piped: notation text is parsed (invalid UTF-8 is
// ErrInvalidFile), CBOR decoded (with ForceStringKeys its maps get text keys). Without
// `text`, piped data is handled as `options.lonePipe` says.
InputResult AssembleInput(int fd, std::optional<std::string_view> text,
                          const InputOptions& options);
// The same over piped text already read with ReadPiped (nullptr: nothing was piped), for a
// program that looks at the text before it is assembled. A mapped text that was cut short
// while it was read gives ErrInputChanged.
InputResult AssembleText(const PaddedText* piped, std::optional<std::string_view> text,
                         const InputOptions& options);

// Assembles the input from `stream` and the argument texts `args`:
// - a character device (a terminal) is not read, and the piped value is null;
// - piped data without arguments is returned unparsed, as Bytes, not structured;
// - with arguments, the piped text is parsed as notation (JSON parses too) with file input
//   off, and the arguments, joined with single spaces, are applied to it with `options`.
InputResult getInput(bool isCharDevice, std::istream& stream, std::span<const std::string> args,
                     const ParseOptions& options);
// The same over a file descriptor, whose mode decides whether it is a character device.
InputResult getInput(int fd, std::span<const std::string> args, const ParseOptions& options);

// True when `fd` is a terminal or another character device (`/dev/null` too), which counts
// as "no piped input".
bool IsCharDevice(int fd) noexcept;

// The argument texts joined with single spaces: the notation text they stand for.
std::string JoinArguments(std::span<const std::string> args);

// Parses piped text onto nothing, as getInput does when arguments follow: the text must be
// valid UTF-8 (else ErrInvalidFile) and is read with file input off.
InputResult ParsePipedText(std::string_view text, const ParseOptions& options);
// The same for text read with ReadPiped, which plain JSON is parsed from in place.
InputResult ParsePipedText(const PaddedText& text, const ParseOptions& options);

struct [[nodiscard]] PipedText {
  PaddedText text;
  // The read failure, or ErrInputTooLarge; the text then holds what was read before it.
  std::error_code error;
};
// A text from a pipe longer than this goes to a spill file (see ReadPiped).
inline constexpr std::size_t kSpillPipeBytes = std::size_t(4) << 20;

// Reads `fd` to its end, or fails with ErrInputTooLarge as soon as it has passed `maxBytes`
// (a regular file that large is not read at all). A regular file is mapped (MappedFile) or, when it
// cannot be, read into one allocation of its size. A pipe's text past kSpillPipeBytes is moved into
// an unnamed temporary file (in $TMPDIR, else /tmp) that is then mapped as a regular file is: it
// needs no copy through memory that grows, and a reader that has passed part of the text may give
// those pages back (PaddedText::dropPagesBefore) and still read them again, as a tree built from
// the text does while it grows. Anything else, or a pipe whose text cannot be moved to such a file,
// is read into memory. Check `text.intact()` after using a mapped text.
PipedText ReadPiped(int fd, std::size_t maxBytes = kMaxDocumentBytes);

// Replaces every AnyMap in `value` by a Map whose keys are the AnyMap keys' printed texts.
// Maps and lists are converted in place and returned themselves; an AnyMap itself is left as
// it is. Containers nested deeper than kMaxNestingDepth (or reached through a cycle that
// deep) are left unconverted, so hostile data cannot exhaust the stack.
Value ConvertMapString(Value value);

}  // namespace tavlo
