#include "tavlo/notation/internal/include.hpp"

#include <fcntl.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "value/format.hpp"
#include "value/internal/nesting_level.hpp"
#include "value/utf8.hpp"

namespace tavlo {

// ---- Files ----

FileResult ReadWholeFile(const std::string& name) {
  // The system would read the name only up to a NUL and open some other file.
  if (name.find('\0') != std::string::npos)
    return std::unexpected("open " + name + ": " + std::strerror(EINVAL));
  // Without O_NONBLOCK, opening a FIFO nobody writes to would wait forever; the flag does
  // not change how a regular file reads.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected("open " + name + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    std::string error = "stat " + name + ": " + std::strerror(errno);
    ::close(fd);
    return std::unexpected(std::move(error));
  }
  // Devices, FIFOs and sockets can be endless (`/dev/zero`) or block; directories fail.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected("read " + name +
                           ": not a regular file; only regular files can be included");
  }
  const auto tooLarge = [&] {
    return std::unexpected(Format("read %s: larger than %d bytes, the most one include may read",
                                  name, std::int64_t(kMaxIncludeBytes)));
  };
  if (static_cast<std::uint64_t>(st.st_size) > kMaxIncludeBytes) {
    ::close(fd);
    return tooLarge();
  }
  std::string content;
  content.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string error = "read " + name + ": " + std::strerror(errno);
      ::close(fd);
      return std::unexpected(std::move(error));
    }
    // The file may grow while it is read.
    if (content.size() + static_cast<std::size_t>(n) > kMaxIncludeBytes) {
      ::close(fd);
      return tooLarge();
    }
    content.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

// ---- JSON ----

namespace {

Value fromJSON(simdjson::dom::element e, std::size_t& depth, std::string& error) {
  using simdjson::dom::element_type;
  const element_type type = e.type();
  const NestingLevel level(depth);
  if ((type == element_type::ARRAY || type == element_type::OBJECT) && level.tooDeep()) {
    error = NestingTooDeep("the data");
    return {};
  }
  switch (type) {
    case element_type::ARRAY: {
      simdjson::dom::array arr = e.get_array().value_unsafe();
      Value out = Value::NewList();
      List& list = out.asList();
      list.reserve(arr.size());
      for (simdjson::dom::element item : arr) {
        list.push_back(fromJSON(item, depth, error));
        if (!error.empty()) return {};
      }
      return out;
    }
    case element_type::OBJECT: {
      simdjson::dom::object obj = e.get_object().value_unsafe();
      Value out = Value::NewMap();
      Map& map = out.asMap();
      map.reserve(obj.size());
      for (simdjson::dom::key_value_pair field : obj) {
        Value v = fromJSON(field.value, depth, error);
        if (!error.empty()) return {};
        map.set(field.key, std::move(v));
      }
      return out;
    }
    case element_type::INT64:
      return Value(static_cast<double>(e.get_int64().value_unsafe()));
    case element_type::UINT64:
      return Value(static_cast<double>(e.get_uint64().value_unsafe()));
    case element_type::DOUBLE:
      return Value(e.get_double().value_unsafe());
    case element_type::STRING:
      return Value(e.get_string().value_unsafe());
    case element_type::BOOL:
      return Value(e.get_bool().value_unsafe());
    case element_type::NULL_VALUE:
      return Value();
  }
  return Value();
}

// The parser rejects integers beyond 64 bits, though they are valid JSON. Every number
// becomes a Float anyway, so integer tokens are given a `.0` and parsed as decimals.
std::string integersAsDecimals(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"') {
      const std::size_t start = i++;
      while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
      i = std::min(i + 1, text.size());
      out.append(text.substr(start, i - start));
      continue;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t start = i;
      bool decimal = false;
      while (i < text.size() && std::strchr("+-.eE0123456789", text[i]) && text[i] != '\0') {
        decimal |= text[i] == '.' || text[i] == 'e' || text[i] == 'E';
        ++i;
      }
      out.append(text.substr(start, i - start));
      if (!decimal) out.append(".0");
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

// Whether `text` may hold the integer `-0`, which the parser reads as the integer 0 and so
// loses its sign. Strings can give false alarms; they only cost a second parse.
bool mayHoldNegativeZeroInteger(std::string_view text) {
  for (std::size_t i = text.find("-0"); i != std::string_view::npos; i = text.find("-0", i + 2)) {
    const char next = i + 2 < text.size() ? text[i + 2] : ' ';
    if (next != '.' && next != 'e' && next != 'E' && !(next >= '0' && next <= '9')) return true;
  }
  return false;
}

}  // namespace

DecodeResult DecodeJSON(std::string_view text) {
  text = WithoutByteOrderMark(text);
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  auto err = parser.parse(text.data(), text.size()).get(root);
  if (err == simdjson::NUMBER_ERROR || (!err && mayHoldNegativeZeroInteger(text))) {
    const std::string decimals = integersAsDecimals(text);
    err = parser.parse(decimals.data(), decimals.size()).get(root);
  }
  if (err) return std::unexpected(std::string(simdjson::error_message(err)));
  std::string error;
  std::size_t depth = 0;
  Value value = fromJSON(root, depth, error);
  if (!error.empty()) return std::unexpected(std::move(error));
  return value;
}

}  // namespace tavlo
