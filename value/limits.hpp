// Limits that keep hostile input from exhausting the stack or memory, and the range of
// values every output format can write and read back.
//
// Public header of the value library; value/value.hpp lists the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavlo {

// How deep any recursion over text or data may go: nested objects and lists in notation,
// the levels of one path, queries, key conversion, rendering and expression trees.
inline constexpr std::size_t kMaxNestingDepth = 1000;

// The longest expression, in bytes: expressions are addressed with 16-bit positions.
inline constexpr std::size_t kMaxExpressionBytes = 65535;

// The largest text, bytes or list one expression may build, in bytes: a list counts its
// items and the texts and bytes they hold. `s+s+…` over a long text, or a chain of such
// sums, would otherwise ask for gigabytes (and copy them again at every step).
inline constexpr std::size_t kMaxExpressionValueBytes = std::size_t{64} << 20;

// How many nulls all operations of one document together may add to lists by indexing past
// their ends (`a[5]: x` on an empty list adds five).
inline constexpr std::size_t kMaxListGrowth = 1'000'000;

// How many list items all inserts and deletes of one document together may move: each moves
// the items after its position, so 200,000 inserts at the front of one list (`a[^0]: 1`,
// 2 MB of text) would move 20 billion.
inline constexpr std::size_t kMaxListShifts = 100'000'000;

// How many values all swaps of one document together may copy. Each side of a swap is
// stored as a copy, and a swap that copies a side into itself (`* ^ a[0]`) can double the
// data every time: a few hundred bytes of swaps would otherwise ask for gigabytes.
inline constexpr std::size_t kMaxSwapCopies = 20'000'000;
// How many bytes all swaps of one document together may copy, counted as the copies are
// written (texts and keys by their length). The values of a document share their texts, so
// a count of values alone lets `* ^ a[0]` double one long text into terabytes of output.
inline constexpr std::size_t kMaxSwapCopyBytes = std::size_t{512} << 20;

// What one query may produce and do: the items of all lists it builds (projections,
// recursive searches, wildcards, filters, slices, selected fields) and the values it visits.
// `..a..a..a` over a deep document would otherwise build billions of items from a few KB.
// The defaults of GetOptions::MaxResults and MaxSteps.
inline constexpr std::size_t kMaxQueryResults = 20'000'000;
inline constexpr std::size_t kMaxQuerySteps = 100'000'000;

// The largest file that one `@name` include reads, in bytes.
inline constexpr std::size_t kMaxIncludeBytes = std::size_t{256} << 20;

// The largest document one input may hold, in bytes, by default (a program may let its user
// raise it). Reading stops as soon as an input passes it, so an endless input (`yes |`, a
// device) ends with an error instead of filling memory or the disk.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{512} << 20;

// The longest line a stream of JSON documents (one a line) may hold: each line is one
// document. A stream is read one line at a time, so this bounds the memory a stream of any
// length takes.
inline constexpr std::size_t kMaxStreamLineBytes = kMaxDocumentBytes;

// A stream read on several threads (--threads) is cut into blocks of whole lines of about
// kStreamBlockBytes, which the threads take in turn. At most kMaxStreamReadAheadBytes of
// input (or one block, when a single line is longer) is read ahead of the output, and the
// threads hold at most about kMaxStreamHeldOutputBytes of results that wait for the lines
// before them; so memory stays bounded by these and the longest line, not the stream.
inline constexpr std::size_t kStreamBlockBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxStreamReadAheadBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxStreamHeldOutputBytes = std::size_t{64} << 20;
// The most threads --threads may ask for.
inline constexpr std::size_t kMaxStreamThreads = 256;

// How many values the aliases of one YAML document may add when they are expanded: a
// document of nested aliases (a "billion laughs") grows exponentially and is refused.
inline constexpr std::size_t kMaxYAMLAliasExpansion = 1'000'000;

// Epoch seconds of the first and last instants with a four-digit year (0000-01-01T00:00:00Z
// and 9999-12-31T23:59:59Z): RFC 3339 text cannot hold a time outside them.
inline constexpr std::int64_t kMinEpochSeconds = -62'167'219'200;
inline constexpr std::int64_t kMaxEpochSeconds = 253'402'300'799;

// A byte count as people read it: "512 MiB", "3 KiB", or "1000 bytes" when it is no whole
// number of KiB.
inline std::string ByteCountText(std::size_t bytes) {
  static constexpr const char* kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  std::size_t unit = 0;
  while (bytes >= 1024 && bytes % 1024 == 0) {
    bytes /= 1024;
    ++unit;
  }
  return std::to_string(bytes) + " " + kUnits[unit];
}

// The message for an input `what` that passed the document size limit `limit`:
// "`what` is larger than the document size limit of 512 MiB".
inline std::string DocumentTooLarge(std::string_view what, std::size_t limit) {
  std::string message(what);
  message += " is larger than the document size limit of ";
  message += ByteCountText(limit);
  return message;
}

// The message of every walk that refuses to go deeper than kMaxNestingDepth:
// "`what` nests deeper than 1000 levels".
inline std::string NestingTooDeep(std::string_view what) {
  std::string message(what);
  message += " nests deeper than ";
  message += std::to_string(kMaxNestingDepth);
  message += " levels";
  return message;
}

}  // namespace tavlo
