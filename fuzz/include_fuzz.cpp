// Notation text with file includes, confined to a scratch folder this target makes: `@%name`
// in the input stands for `@<folder>/name`. The folder holds small regular files and things
// that are no regular file: /dev/zero and /dev/urandom (endless), /dev/null, a FIFO that no
// one writes to (opening it for reading would wait forever), and a folder.
// Whatever the text, reading it ends quickly and within the fuzzer's memory limit; and an
// include of a non-regular file fails exactly where an include of a missing file fails,
// with the message that says only regular files can be included.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/testing/check.hpp"
#include "tavlo/document.hpp"

using namespace std::string_literals;

extern const std::vector<std::string> kFuzzSeeds;
const std::vector<std::string> kFuzzSeeds = {
    "{a: @%zero}",
    "{a: @%fifo, b: 1}",
    "{a: [@%file.txt, @%urandom]}",
    "{a: {b: @%dir}}",
    "@%null",
    "{a: @%zero.json}",
    "{a: @%fifo.cbor}",
    "{a: @%file.json, b: @%empty}",
    "{a: @%file.cbor, b: @%missing}",
    "{a.b[0]: @%link-zero, c ^ a}",
    "{x: @%file.json, x.a[]: @%fifo}",
    "@%",
    "@%zero",
    "@%fifo",
    "@%dir",
    "@%null",
    "@%urandom",
    "@%link-zero",
    "@%file.txt",
    "@%file.json",
    "@%file.cbor",
    ", ",
    ": ",
    "[",
    "]",
    "{",
    "}",
    "\"",
    "a",
    ".",
};

namespace {

// The names in the scratch folder that are no regular file.
constexpr std::string_view kSpecial[] = {"zero", "zero.json", "fifo",    "fifo.cbor",
                                         "dir",  "null",      "urandom", "link-zero"};

// The scratch folder's name; a plain array, which outlives everything run at exit.
char gFolder[] = "/tmp/tavlo-include-fuzz-XXXXXX";

// Makes the scratch folder once per process and removes it at exit.
const std::string& folder() {
  static const std::string path = [] {
    char* name = gFolder;
    if (::mkdtemp(name) == nullptr) std::abort();
    const std::filesystem::path dir(name);
    std::filesystem::create_symlink("/dev/zero", dir / "zero");
    std::filesystem::create_symlink("/dev/zero", dir / "zero.json");
    std::filesystem::create_symlink("/dev/null", dir / "null");
    std::filesystem::create_symlink("/dev/urandom", dir / "urandom");
    std::filesystem::create_symlink(dir / "zero", dir / "link-zero");
    if (::mkfifo((dir / "fifo").c_str(), 0600) != 0) std::abort();
    if (::mkfifo((dir / "fifo.cbor").c_str(), 0600) != 0) std::abort();
    std::filesystem::create_directory(dir / "dir");
    std::ofstream(dir / "file.txt") << "hello";
    std::ofstream(dir / "file.json") << R"({"a": [1, 2]})";
    std::ofstream(dir / "file.cbor", std::ios::binary) << "\xa1\x61\x61\x01";
    std::ofstream(dir / "empty");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(gFolder, ignored);
    });
    return dir.string();
  }();
  return path;
}

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

constexpr std::string_view kMissing = ".missing";

// The input with each `@%` made `@<folder>/` (`text`), and the same with `.missing` after
// each name of kSpecial (`instead`), a file that does not exist; `inserted` holds where in
// `text` each `.missing` went.
struct Texts {
  std::string text, instead;
  std::vector<std::size_t> inserted;
};

Texts resolved(std::string_view input) {
  Texts out;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] != '@' || i + 1 >= input.size() || input[i + 1] != '%') {
      out.text.push_back(input[i]);
      out.instead.push_back(input[i]);
      continue;
    }
    const std::string folderName = "@" + folder() + "/";
    out.text += folderName;
    out.instead += folderName;
    ++i;
    std::size_t end = i + 1;
    while (end < input.size() && isNameChar(input[end])) ++end;
    const std::string_view name = input.substr(i + 1, end - i - 1);
    out.text += name;
    out.instead += name;
    for (std::string_view special : kSpecial) {
      if (name != special) continue;
      out.instead += kMissing;
      out.inserted.push_back(out.text.size());
    }
    i = end - 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tavlo::fuzzing::Require;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Includes outside the folder would read the machine's files: every `@` must start `@%`,
  // a name must not climb out with `..`, and no escape may write an `@` or a `%`.
  for (std::size_t i = 0; i < input.size(); ++i)
    if (input[i] == '@' && (i + 1 >= input.size() || input[i + 1] != '%')) return 0;
  if (input.find("..") != std::string_view::npos || input.find('\\') != std::string_view::npos)
    return 0;

  tavlo::ParseOptions options;
  options.EnableFileInput = true;
  const Texts texts = resolved(input);
  auto [value, err] = tavlo::Unmarshal(texts.text, options);
  auto [valueInstead, errInstead] = tavlo::Unmarshal(texts.instead, options);
  Require(bool(err) == bool(errInstead),
          "an include of a non-regular file and of a missing file end differently: " +
              (err ? err.Message() : errInstead.Message()),
          input);
  if (!errInstead) return 0;
  // Where the missing file failed, the non-regular one fails, and says why.
  for (std::string_view special : kSpecial) {
    const std::string path = folder() + "/" + std::string(special);
    if (errInstead.Message() !=
        "Unable to read file: open " + path + ".missing: No such file or directory")
      continue;
    Require(err.Message() == "Unable to read file: read " + path +
                                 ": not a regular file; only regular files can be included",
            "an include of a non-regular file fails with another message: " + err.Message(), input);
    std::size_t shift = 0;
    for (std::size_t at : texts.inserted)
      if (at <= err.Offset()) shift += kMissing.size();
    Require(err.Offset() + shift == errInstead.Offset(),
            "an include of a non-regular file fails elsewhere: " + err.Message(), input);
  }
  return 0;
}
