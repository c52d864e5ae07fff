/*
 * Turns a finished or failed run into advice. Each function looks at the parsed options and, where
 * it needs them, the outcome or the error text, and returns its advice instead of printing it; an
 * empty result means there is nothing to say. No state is kept between calls. Besides their
 * arguments they consult just two things: the file system, for a TEXT that may be a file name, and
 * the output descriptor, for being a terminal.
 */
#include "cli/hints.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace tavlo::cli {

namespace {

// Counts single-character inserts, deletes and replacements with one row of the usual table. After
// round i, row[j] is the distance from the first i characters of `a` to the first j of `b`; `jsn`
// to `json` gives 1.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is saved before it is overwritten, because it is the diagonal of the next
      // column.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// `&&`, `||` or a `!` that is not part of `!=`.
bool hasForeignLogic(std::string_view expr) {
  if (expr.find("&&") != std::string_view::npos || expr.find("||") != std::string_view::npos)
    return true;
  for (std::size_t at = expr.find('!'); at != std::string_view::npos; at = expr.find('!', at + 1))
    if (at + 1 >= expr.size() || expr[at + 1] != '=') return true;
  return false;
}

}  // namespace

std::string ClosestWord(std::string_view word, const std::vector<std::string>& candidates) {
  std::string best;
  std::size_t bestDistance = 0;
  for (const std::string& candidate : candidates) {
    if (candidate == word) return {};
    std::size_t distance = editDistance(word, candidate);
    // A prefix of at least three letters is close whatever the rest.
    if (word.size() >= 3 && candidate.starts_with(word)) distance = 1;
    // On a tie the earlier candidate stays.
    if (best.empty() || distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  // Short words get one edit, longer ones two: `ymal` is two edits from `yaml` and still finds it.
  const std::size_t allowed = word.size() <= 3 ? 1 : 2;
  return bestDistance <= allowed ? best : std::string();
}

std::vector<std::string> HintsForResult(const Options& options, bool notFound, bool hasInput) {
  std::vector<std::string> hints;
  if (options.query && options.query->starts_with(".[")) {
    hints.push_back("a path starts with its first step: write -q '" + options.query->substr(1) +
                    "', without the leading .");
  }
  // The size test guards text[0], and the file system is asked last, once everything else fits.
  if (options.query && notFound && !hasInput && options.text.size() == 1 && !options.file &&
      isRegularFile(options.text[0])) {
    hints.push_back("TEXT " + options.text[0] +
                    " is read as notation, not as a file: did you mean -f " + options.text[0] +
                    "?");
  }
  return hints;
}

std::vector<std::string> HintsForError(const Options& options, std::string_view error) {
  std::vector<std::string> hints;
  if (options.expr && hasForeignLogic(*options.expr))
    hints.push_back("use and, or, not (not &&, ||, !) in an expression");
  // This matches the readers' wording, so rewording those errors silently drops the hint.
  if ((options.input == InputFormat::Notation || options.input == InputFormat::JSON) &&
      (error.find("Expected EOF but found additional input: {") != std::string_view::npos ||
       error.find("Expected EOF after the JSON document but found '{'") != std::string_view::npos))
    hints.push_back("several JSON documents, one a line? use --input ndjson");
  return hints;
}

std::string BinaryToTerminal(const Options& options, int outFd) {
  if (options.output != OutputFormat::CBOR || options.inPlace || ::isatty(outFd) != 1) return {};
  return "-o cbor writes binary data, which a terminal cannot show: redirect it (> out.cbor) or "
         "pipe it on (| xxd)";
}

}  // namespace tavlo::cli
