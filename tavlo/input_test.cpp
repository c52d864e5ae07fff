/*
 * Checks how getInput combines piped data with argument texts, and what it reports when reading or
 * decoding fails. Most cases feed a string stream through a small helper that poses as a pipe; the
 * others pass a stream or a real descriptor directly. Each looks at the value, the structured flag
 * and the error together, since a caller needs all three to tell raw bytes from a parsed result.
 */
#include "tavlo/input.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavlo/json_test_value.hpp"
#include "value/print.hpp"

namespace tavlo {
namespace {

using testing::J;

InputResult piped(const std::string& data, std::vector<std::string> args,
                  const ParseOptions& options = {}) {
  std::istringstream stream(data);
  return getInput(false, stream, args, options);
}

TEST(GetInput, PipedDataAloneStaysRawBytes) {
  for (const std::string data : {"a text file", "{\"foo\":\"bar\"}", "\xff\xfe", ""}) {
    auto [value, structured, err] = piped(data, {});
    ASSERT_FALSE(err) << err.message();
    EXPECT_FALSE(structured);
    ASSERT_TRUE(value.isBytes());
    EXPECT_EQ(value.asString(), data);
  }
}

TEST(GetInput, TerminalWithoutArgumentsIsNullStructured) {
  std::istringstream stream("never read");
  auto [value, structured, err] = getInput(true, stream, {}, {});
  EXPECT_FALSE(err);
  EXPECT_TRUE(structured);
  EXPECT_TRUE(value.isNull());
  // The read position has not moved, so the stream was left alone.
  EXPECT_EQ(stream.tellg(), 0);
}

// The byte 0xff never occurs in valid UTF-8, so the piped text is refused before the arguments are
// applied.
TEST(GetInput, InvalidUtf8WithArgumentsIsErrInvalidFile) {
  ParseOptions options;
  options.EnableObjectDetection = true;
  auto [value, structured, err] = piped("\xff", {"a: 1"}, options);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.code(), ErrInvalidFile);
  EXPECT_FALSE(err.isReadError());
  EXPECT_EQ(err.message(),
            "file cannot be parsed as structured data as it contains invalid UTF-8 characters");
  EXPECT_FALSE(structured);
  EXPECT_TRUE(value.isNull());
}

class FailingBuffer : public std::streambuf {
 protected:
  // The stream's read catches this exception and sets the bad bit, which readAll turns into an I/O
  // error.
  int_type underflow() override { throw std::runtime_error("device gone"); }
};

TEST(GetInput, ReadFailureIsAnIoError) {
  FailingBuffer buffer;
  std::istream stream(&buffer);
  stream.exceptions(std::ios::goodbit);
  const std::vector<std::string> args = {"a: 1"};
  auto [value, structured, err] = getInput(false, stream, args, {});
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.isReadError());
  EXPECT_FALSE(structured);
  EXPECT_TRUE(value.isNull());
}

TEST(GetInput, ReadsFileDescriptors) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Three bytes fit in the pipe's buffer, so the write does not wait for a reader. The write end
  // must be closed before getInput runs, or its read would never see the end.
  ASSERT_EQ(::write(fds[1], "raw", 3), 3);
  ::close(fds[1]);
  EXPECT_FALSE(IsCharDevice(fds[0]));
  auto [value, structured, err] = getInput(fds[0], {}, {});
  ::close(fds[0]);
  ASSERT_FALSE(err);
  ASSERT_TRUE(value.isBytes());
  EXPECT_EQ(value.asString(), "raw");

  // A character device that is not a terminal, so the answer rests on the file mode rather than on
  // isatty.
  const int devnull = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(devnull, 0);
  EXPECT_TRUE(IsCharDevice(devnull));
  ::close(devnull);
}

}  // namespace
}  // namespace tavlo
