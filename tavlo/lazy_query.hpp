// Path queries over JSON text without building the tree: the first stage of the query is
// evaluated while the text is walked, and only the values the answer needs become Values.
// The whole text is still walked and checked as building it would be, so the answer is the
// one GetPath gives on the tree of the notation reading and of the strict JSON reading
// alike; whenever that is not certain (text the walk does not take, a query error, steps
// evaluated only on the tree) there is no answer, and the caller builds the tree.
//
//   std::optional<tavlo::GetResult> got = tavlo::QueryPlainJSON("meta.count", text, options);
//   if (!got) got = tavlo::GetPath("meta.count", tavlo::Unmarshal(text, options).value);
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "tavlo/document.hpp"
#include "tavlo/get.hpp"
#include "tavlo/input.hpp"
#include "tavlo/padded_text.hpp"

namespace tavlo {

// Text indexed at a time: one chunk's index stays in the cache, and a query costs little
// more memory than its text.
inline constexpr std::size_t kQueryChunkBytes = 256 * 1024;

// GetPath(path, the value that Unmarshal(text, options) gives, query), when it can be
// answered while walking `text`; nothing otherwise, and then the caller builds the tree.
// Never answered when a trace is wanted. `chunkBytes` is for tests, which cut the text at
// every kind of place.
//
// With `checkThreads` > 0, that many threads check the whole text while the walk runs, and
// the walk stops once it has the answer; the answer stands only when the check passes.
// The answer is the same either way: worth it for large texts, whose check is shared out.
std::optional<GetResult> QueryPlainJSON(std::string_view path, const PaddedText& text,
                                        const ParseOptions& options, const GetOptions& query = {},
                                        std::size_t chunkBytes = kQueryChunkBytes,
                                        std::size_t checkThreads = 0);

// The same over the text read from `fd` (a pipe, or anything ReadPiped reads) with the
// limit of `maxBytes`, answered as soon as it is read: with `checkThreads` > 1 the text is
// checked on that many threads while it arrives, each piece as soon as it is in. `read` gets
// the text as ReadPiped gives it, for the caller to take to the tree when there is no answer;
// a failed read gives no answer.
std::optional<GetResult> QueryPlainJSON(std::string_view path, int fd, std::size_t maxBytes,
                                        PipedText& read, const ParseOptions& options,
                                        const GetOptions& query = {},
                                        std::size_t chunkBytes = kQueryChunkBytes,
                                        std::size_t checkThreads = 0);

// Texts shorter than this are checked on the calling thread, whatever `checkThreads` asks:
// walking them costs less than starting threads.
inline constexpr std::size_t kMinThreadedQueryBytes = std::size_t{512} << 10;

}  // namespace tavlo
