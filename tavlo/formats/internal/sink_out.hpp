// Where the tree writers put their output: the sink's own buffer, handed on in the sink's
// chunks between items. The streamed conversion writes through detail::stream::Out, which
// has the same calls, so that one writer per format (json_event_writer.hpp,
// yaml_event_writer.hpp, cbor_event_writer.hpp) serves both.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tavlo/output_sink.hpp"

namespace tavlo::detail {

class SinkOut {
 public:
  explicit SinkOut(OutputSink& sink) : sink_(sink), buf_(sink.buffer()) {}
  SinkOut(const SinkOut&) = delete;
  SinkOut& operator=(const SinkOut&) = delete;

  void put(char c) { buf_.push_back(c); }
  void put(std::string_view s) { buf_.append(s); }
  void spaces(std::size_t n) { buf_.append(n, ' '); }
  // Bytes of an input text, as they stand.
  void copy(const char* begin, const char* end) { buf_.append(begin, end); }
  // What `append(std::string&)` appends, written in place.
  template <class Append>
  void encode(Append&& append) {
    append(buf_);
  }
  // Between two items: a place where the output may go on.
  void flush() { sink_.maybeFlush(); }

 private:
  OutputSink& sink_;
  std::string& buf_;
};

}  // namespace tavlo::detail
