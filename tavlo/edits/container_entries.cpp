/*
 * Splits the root container of checked JSON text into entries by finding the commas that separate
 * them. The inside is cut into stretches at split points whose depth is known, the stretches are
 * scanned independently, on threads where possible, and their commas are then read in text order
 * to build the entries. Each scan writes only to its own stretch, and nothing is read until the
 * threads have joined. A depth or entry that does not fit gives no result at all rather than a
 * partial list.
 */
#include "tavlo/edits/internal/container_entries.hpp"

#include <algorithm>
#include <exception>
#include <system_error>

#include "tavlo/json/internal/json_lexer.hpp"
#include "value/platform.hpp"
#include "value/sync.hpp"

namespace tavlo::detail {

namespace {

// Stretches of the container each thread takes, as many per thread as it takes.
constexpr std::size_t kStretchesPerThread = 4;

SpanNode::Shape shapeAt(char c) {
  return c == '{'   ? SpanNode::Shape::Object
         : c == '[' ? SpanNode::Shape::Array
                    : SpanNode::Shape::Scalar;
}

// One stretch [begin, end) of the container, which starts outside any string `depth`
// containers deep (the root counts as one): the commas at depth 1, and the depth at its end.
struct Stretch {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t depth = 1;
  std::size_t endDepth = 0;
  std::vector<std::size_t> commas;
};

// In {"a":[1,2],"b":3} the scan runs from 1 to 16: the comma at 7 lies at depth 2 and is passed
// over, the one at 10 lies at depth 1 and is kept, and the end depth is 1 again.
void scan(std::string_view text, Stretch& s) {
  std::size_t depth = s.depth;
  const char* const base = text.data();
  for (const char* p = base + s.begin; p < base + s.end; ++p) {
    switch (*p) {
      case '"':
        // To the closing quote: one that an odd run of backslashes does not escape.
        for (++p; p < base + s.end; ++p) {
          if (*p == '\\') {
            ++p;
          } else if (*p == '"') {
            break;
          }
        }
        break;
      case '{':
      case '[':
        ++depth;
        break;
      case '}':
      case ']':
        --depth;
        break;
      case ',':
        if (depth == 1) s.commas.push_back(std::size_t(p - base));
        break;
      default:
        break;
    }
  }
  s.endDepth = depth;
}

std::size_t skipSpace(std::string_view text, std::size_t at, std::size_t end) {
  while (at < end && isJSONSpace(text[at])) ++at;
  return at;
}

std::size_t trimSpace(std::string_view text, std::size_t begin, std::size_t end) {
  while (end > begin && isJSONSpace(text[end - 1])) --end;
  return end;
}

}  // namespace

SpanNode RootSpan(std::string_view text) {
  SpanNode root;
  root.begin = skipSpace(text, 0, text.size());
  root.end = trimSpace(text, root.begin, text.size());
  // Blank text leaves begin equal to end, so the shape is settled without reading a character.
  root.shape = root.begin < root.end ? shapeAt(text[root.begin]) : SpanNode::Shape::Scalar;
  return root;
}

std::optional<std::vector<SpanEntry>> RootEntries(std::string_view text, const SpanNode& root,
                                                  std::span<const SplitPoint> splits,
                                                  std::size_t threads) {
  // With fewer than two characters there is no room for both brackets, and the inside would end
  // before it begins.
  if (root.shape == SpanNode::Shape::Scalar || root.end - root.begin < 2) return std::nullopt;
  const std::size_t inside = root.begin + 1, close = root.end - 1;
  // An empty container has to be answered here, because the entry reader below rejects a blank
  // part.
  if (skipSpace(text, inside, close) == close) return std::vector<SpanEntry>{};

  // Stretches from evenly chosen split points inside the container.
  std::vector<Stretch> stretches(1);
  stretches[0].begin = inside;
  const std::size_t wanted = std::max<std::size_t>(1, threads * kStretchesPerThread);
  // With 100 split points and 4 threads, 16 are wanted and every 6th is taken (5, 11, up to 95),
  // giving at most 17 stretches.
  const std::size_t every = std::max<std::size_t>(1, splits.size() / wanted);
  for (std::size_t i = every - 1; i < splits.size(); i += every) {
    const SplitPoint& split = splits[i];
    // Offsets must rise strictly and stay inside the brackets, otherwise a stretch would be empty,
    // run backwards or take in the closing bracket. Skipping a point merely makes the current
    // stretch longer.
    if (split.depth < 1 || split.offset <= stretches.back().begin || split.offset >= close)
      continue;
    stretches.back().end = split.offset;
    Stretch& next = stretches.emplace_back();
    next.begin = split.offset;
    next.depth = split.depth;
  }
  stretches.back().end = close;

  if (platform::kHasThreads && threads > 1 && stretches.size() > 1) {
    std::vector<sync::thread> workers;
    // Rounded up so that no more than `threads` workers start: 17 stretches on 4 threads give 5
    // each, the last worker taking 2.
    const std::size_t per = (stretches.size() + threads - 1) / threads;
    for (std::size_t from = 0; from < stretches.size(); from += per) {
      const std::size_t to = std::min(stretches.size(), from + per);
      try {
        workers.emplace_back([&, from, to] {
          for (std::size_t k = from; k < to; ++k) scan(text, stretches[k]);
        });
      } catch (const std::system_error&) {
        // When a thread cannot be started, this one scans the share itself, so every stretch is
        // still covered and the loop goes on to the joins.
        for (std::size_t k = from; k < to; ++k) scan(text, stretches[k]);
      }
    }
    for (sync::thread& worker : workers) worker.join();
  } else {
    for (Stretch& s : stretches) scan(text, s);
  }
  // Each stretch ends at the depth the next one starts at, and the last at the container's.
  for (std::size_t k = 0; k < stretches.size(); ++k) {
    // The last stretch stops just before the closing bracket, so it must end at depth 1.
    const std::size_t expected = k + 1 < stretches.size() ? stretches[k + 1].depth : 1;
    if (stretches[k].endDepth != expected) return std::nullopt;
  }

  std::vector<SpanEntry> out;
  const bool object = root.shape == SpanNode::Shape::Object;
  // Reads the part between two separators, trimmed of white space, as one entry; false means it is
  // blank or not a member with a quoted key, a colon and a value.
  const auto entry = [&](std::size_t from, std::size_t to) {
    const std::size_t b = skipSpace(text, from, to), e = trimSpace(text, b, to);
    if (b == e) return false;
    SpanEntry& x = out.emplace_back();
    // In an array the key stays empty, with keyEnd at begin; an object moves keyEnd past the
    // closing quote.
    x.begin = x.keyEnd = b;
    std::size_t value = b;
    if (object) {
      if (text[b] != '"') return false;
      std::size_t q = b + 1;
      for (; q < e && text[q] != '"'; ++q)
        if (text[q] == '\\') ++q;
      if (q >= e) return false;
      x.keyEnd = q + 1;
      value = skipSpace(text, x.keyEnd, e);
      if (value >= e || text[value] != ':') return false;
      value = skipSpace(text, value + 1, e);
      if (value >= e) return false;
    }
    x.value = SpanNode{shapeAt(text[value]), value, e};
    return true;
  };
  std::size_t from = inside;
  for (const Stretch& s : stretches) {
    for (const std::size_t comma : s.commas) {
      // `from` carries over from one stretch to the next, because a stretch may end in the middle
      // of an entry.
      if (!entry(from, comma)) return std::nullopt;
      from = comma + 1;
    }
  }
  // No comma follows the last entry, so it runs to the closing bracket; a blank part there also
  // gives no result.
  if (!entry(from, close)) return std::nullopt;
  return out;
}

}  // namespace tavlo::detail
