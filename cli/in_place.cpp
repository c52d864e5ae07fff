#include "cli/in_place.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "cli/app.hpp"
#include "cli/error_picture.hpp"
#include "cli/input_assembly.hpp"
#include "cli/replace_file.hpp"
#include "tavlo/cbor_writer.hpp"
#include "tavlo/input.hpp"
#include "tavlo/internal/include.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/nesting.hpp"
#include "tavlo/output_sink.hpp"
#include "tavlo/yaml_reader.hpp"
#include "tavlo/yaml_writer.hpp"
#include "value/limits.hpp"

namespace tavlo::cli {

namespace {

// A JSON file is written back compact when it was on one line, else indented.
bool writtenOnOneLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.remove_suffix(1);
  return text.find('\n') == std::string_view::npos;
}

}  // namespace

int EditInPlace(const Options& options, const std::string& text, const ParseOptions& textOptions,
                const ErrorReport& report, Value* keep) {
  const std::string& given = *options.inPlace;
  // A symbolic link is followed: the file it names is edited and the link stays.
  char resolved[PATH_MAX];
  if (::realpath(given.c_str(), resolved) == nullptr) {
    report.message("cannot open " + given + ": " + std::strerror(errno));
    return kExitIO;
  }
  const std::string path = resolved;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = fd < 0 ? errno : S_ISREG(st.st_mode) ? errno : EINVAL;
    if (fd >= 0) ::close(fd);
    report.message("cannot edit " + given + ": " +
                   (err == EINVAL ? std::string("not a regular file") : std::strerror(err)));
    return kExitIO;
  }
  PipedText content = ReadPiped(fd, options.maxDocumentBytes);
  ::close(fd);
  if (content.error == ErrInputTooLarge) {
    report.message(TooLargeMessage(given, options.maxDocumentBytes));
    return kExitBadInput;
  }
  if (content.error) {
    report.message("cannot read " + given + ": " + content.error.message());
    return kExitIO;
  }

  Value value;
  std::string error;
  const std::string_view bytes = content.text.view();
  // Looked at before the reader has passed the text (and given back the pages of a mapped
  // file), so that it is read once.
  const bool oneLine = options.input == InputFormat::JSON && writtenOnOneLine(bytes);
  switch (options.input) {
    case InputFormat::JSON: {
      JSONReadResult read = JSONReader({options.forceFloat}).Read(content.text);
      value = std::move(read.value);
      error = std::move(read.error.picture);
      break;
    }
    case InputFormat::YAML: {
      YAMLReadResult read = ReadYAML(bytes, {options.forceFloat});
      value = std::move(read.value);
      error = std::move(read.error.picture);
      break;
    }
    default: {
      DecodeResult decoded = DecodeCBOR(bytes);
      if (!decoded) {
        error = "Unable to unmarshal CBOR: " + decoded.error();
        break;
      }
      value =
          textOptions.ForceStringKeys ? ConvertMapString(std::move(*decoded)) : std::move(*decoded);
    }
  }
  if (!content.text.intact()) {
    report.message("cannot read " + given + ": " + ErrInputChanged.message());
    return kExitIO;
  }
  if (!error.empty()) {
    report.picture(given + ": " + error);
    return kExitBadInput;
  }
  // The tree holds everything it needs: the text's memory goes before the output is made.
  content = PipedText{};
  UnmarshalResult applied = Unmarshal(text, textOptions, std::move(value));
  if (applied.error) {
    report.picture(NotationPicture(applied.error));
    return kExitBadInput;
  }
  if (!NestsWithin(applied.value, kMaxNestingDepth)) {
    report.message(NestingTooDeepForOutput());
    return kExitBadInput;
  }

  // The file's key order stays unless -S asks for sorted keys. The output goes to the new
  // file in the sink's chunks, as it does to standard output.
  const KeyOrder order = options.sortKeys ? KeyOrder::Sorted : KeyOrder::Entered;
  const JSONLayout layout = options.compact || oneLine ? JSONLayout::Compact : JSONLayout::Indented;
  const ReplaceResult replaced =
      ReplaceFile(path, {st.st_mode, st.st_uid, st.st_gid}, [&](OutputSink& out) {
        switch (options.input) {
          case InputFormat::JSON:
            WriteJSON(out, applied.value, layout, order);
            out.buffer().push_back('\n');
            break;
          case InputFormat::YAML:
            WriteYAML(out, applied.value, order);
            out.buffer().push_back('\n');
            break;
          default:
            WriteCBOR(out, applied.value, order);
        }
        return true;
      });
  if (keep) *keep = std::move(applied.value);
  if (!replaced.error.empty()) {
    report.message(replaced.error);
    return kExitIO;
  }
  return kExitOK;
}

}  // namespace tavlo::cli
