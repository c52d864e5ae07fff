// Converting JSON text to JSON, YAML or CBOR without building the tree. A first pass over
// the text checks everything building it would (grammar, UTF-8, escapes, the number rules,
// repeated names, nesting) and takes only what the tree path is certain to read the same
// way; a second pass writes it out in the sink's chunks, so the output is never held whole.
// The result is byte for byte what the tree writers write for the value Unmarshal gives,
// and when the stream cannot be certain of that it writes nothing and says so: the caller
// then builds the tree.
//
//   tavlo::OutputSink sink(STDOUT_FILENO);
//   tavlo::StreamOutput form;
//   form.format = tavlo::StreamFormat::YAML;
//   if (!tavlo::StreamPlainJSON(text, options, form, sink, {.threads = 4})) { /* the tree */ }
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <cstddef>

#include "tavlo/document.hpp"
#include "tavlo/input.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/json_writer.hpp"
#include "tavlo/key_order.hpp"
#include "tavlo/output_sink.hpp"
#include "tavlo/padded_text.hpp"

namespace tavlo {

// Longest text the stream takes: it keeps offsets into the text in 32 bits.
inline constexpr std::size_t kMaxStreamTextBytes = std::size_t(0xFFFFFFFF) - 64;

// Writing in sorted key order walks past each object's members once more to find them all
// first. Texts whose objects would make that walk longer than this many times the text
// (plus kSortedRewalkAllowance bytes), such as very deep nests of objects, take the tree.
inline constexpr std::size_t kMaxSortedRewalkFactor = 16;
inline constexpr std::size_t kSortedRewalkAllowance = std::size_t(16) << 20;

enum class StreamFormat {
  JSON,  // WriteJSON with the given layout
  YAML,  // WriteYAML
  CBOR,  // WriteCBOR
};

struct StreamOutput {
  StreamFormat format = StreamFormat::JSON;
  JSONLayout layout = JSONLayout::Compact;  // JSON only
  KeyOrder order = KeyOrder::Entered;
  JSONColor color = JSONColor::Off;  // JSON only
};

// How many threads check the text and write the output. The text is checked whole first, on
// pieces in parallel; the writing is then cut into pieces at places the check marks, which
// workers write in parallel while the calling thread hands their output on in order.
// Sorted key order checks and writes on one thread.
struct StreamThreads {
  std::size_t threads = 1;  // workers; 1 checks and writes on the calling thread
  // Cut the writing about every this many bytes of text, on a text of any size (for tests);
  // 0 chooses from the text's size and the threads, and leaves short texts to one thread.
  std::size_t pieceBytes = 0;
  // Cut the check into pieces of about this many bytes (for tests); 0: the check chooses.
  std::size_t checkPieceBytes = 0;
};

// Texts shorter than this are written on the calling thread: starting threads would cost
// more than they save.
inline constexpr std::size_t kMinThreadedStreamBytes = std::size_t(1) << 20;
// Without --threads, a conversion runs on one thread per core but at most this many: more
// threads stop making it faster and each one costs system time to start and to feed (on 15
// cores, a 34 MiB text converted fastest on 4 to 6 threads, to JSON, YAML and CBOR alike).
inline constexpr std::size_t kMaxDefaultStreamThreads = 6;
// Output written ahead for pieces that wait for the ones before them is held to a share of
// the text's size (1 / kThreadedStreamHeldShare), and to kMaxThreadedStreamHeldBytes at
// most, so that memory stays close to the text's own.
inline constexpr std::size_t kThreadedStreamHeldShare = 16;
inline constexpr std::size_t kMaxThreadedStreamHeldBytes = std::size_t(16) << 20;
// The shortest piece of text a worker takes at a time.
inline constexpr std::size_t kMinStreamPieceBytes = std::size_t(64) << 10;

// Writes the value that Unmarshal(text, options) gives to `sink` as the writer of
// `output.format` does (without a final line feed). False, with nothing written, when that
// is not certain (text the stream does not take: anything but an object or array at the
// root, a repeated name, numbers out of range, deep nesting, broken JSON); the caller then
// takes the tree path. Never used when a trace is wanted.
[[nodiscard]] bool StreamPlainJSON(const PaddedText& text, const ParseOptions& options,
                                   StreamOutput output, OutputSink& sink);
// The same output, written on up to `threads.threads` threads (one when none can start).
[[nodiscard]] bool StreamPlainJSON(const PaddedText& text, const ParseOptions& options,
                                   StreamOutput output, OutputSink& sink,
                                   const StreamThreads& threads);

// The same over the text read from `fd` (a pipe, or anything ReadPiped reads) with the limit
// of `maxBytes`: on threads, the first pass runs on the text's pieces as they arrive, so
// that the writing starts soon after the text has come. `read` gets the text as ReadPiped
// gives it, for the caller to take to the tree when this gives false; a failed read gives
// false with nothing written.
[[nodiscard]] bool StreamPlainJSON(int fd, std::size_t maxBytes, PipedText& read,
                                   const ParseOptions& options, StreamOutput output,
                                   OutputSink& sink, const StreamThreads& threads);

// Writes the value that JSONReader(options).Read(text) gives, as StreamPlainJSON does for
// Unmarshal; false, with nothing written, under the same terms. The text the stream takes is
// strict JSON by its own check (RFC 8259 grammar, whitespace and escapes, valid UTF-8, no
// lone surrogate, no repeated name, integers within 64 bits, finite numbers, nesting below
// both readers' limits), and on such text both readers build the same value: text keys in
// document order, Strings, the same Int, Uint and Float for each number. A leading
// byte-order mark, which the strict reader skips, is left to the tree.
// On up to `threads.threads` threads, as StreamPlainJSON writes.
[[nodiscard]] inline bool StreamStrictJSON(const PaddedText& text, JSONReadOptions options,
                                           StreamOutput output, OutputSink& sink,
                                           const StreamThreads& threads = {}) {
  ParseOptions rules;
  rules.ForceFloat64Numbers = options.forceFloat;
  return StreamPlainJSON(text, rules, output, sink, threads);
}

}  // namespace tavlo
