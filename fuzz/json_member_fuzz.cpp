// A member of a JSON document read without the tree against the tree and GetPath: the input
// is member names separated by dots, a line feed, then the text. Wherever the member read
// answers, the tree must read the text and the path must find the same value (or nothing).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/testing/check.hpp"
#include "tavlo/get.hpp"
#include "tavlo/json_reader.hpp"
#include "tavlo/padded_text.hpp"

using namespace tavlo;
using namespace tavlo::fuzzing;

// Splits the input at its first line feed into a dotted path and a JSON text, then looks the path
// up twice and compares the results. The member reader gets the path as separate names. The other
// lookup parses the whole text and hands GetPath the same path as one string. The check runs one
// way: when the member reader gives no answer, the run ends without judging the tree.
extern const std::vector<std::string> kFuzzSeeds;
// The extern declaration above gives this const external linkage; without it the name would be
// local to this file. Seeds with no line feed, such as "{", return at the first check when run
// alone.
const std::vector<std::string> kFuzzSeeds = {"a\n{\"a\": 1}",
                                             "a.b\n{\"a\": {\"b\": [1, 2]}, \"a\": {\"b\": 3}}",
                                             "a.b\n{\"a\": 1, \"a\": {\"b\": 2}}",
                                             "a\n{\"\\u0061\": 01}",
                                             "user.name\n{\"user\": {\"name\": \"x\"}}",
                                             "a\n\xEF\xBB\xBF{\"a\": 1e400}",
                                             "b\n{\"a\": [1.], \"b\": null}",
                                             "a\n",
                                             ".",
                                             "{",
                                             "}",
                                             "[",
                                             "]",
                                             "\"a\":",
                                             "\"b\":",
                                             ",",
                                             "0",
                                             "-",
                                             "1e5",
                                             "\\u0062",
                                             "true",
                                             "null"};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t nl = bytes.find('\n');
  if (nl == std::string_view::npos) return 0;
  std::vector<std::string> names;
  std::string_view path = bytes.substr(0, nl);
  // For "a.b" this stores "a" and leaves "b" in path. A doubled or leading dot stores an empty
  // name, which is refused below.
  for (std::size_t dot; (dot = path.find('.')) != std::string_view::npos;) {
    names.emplace_back(path.substr(0, dot));
    path.remove_prefix(dot + 1);
  }
  // Runs even when there is no dot, so names holds at least one entry; an empty first line gives
  // one empty name.
  names.emplace_back(path);
  // Plain names only, as the program hands them over.
  for (const std::string& name : names) {
    if (name.empty() || name.size() > 8) return 0;
    // With only lowercase letters and underscores in a name, the dots are the only separators in
    // the string GetPath receives.
    for (const char c : name)
      if (!((c >= 'a' && c <= 'z') || c == '_')) return 0;
    if (name == "true" || name == "false" || name == "null") return 0;
  }
  const PaddedText text(bytes.substr(nl + 1));
  JSONReader member;
  const std::optional<JSONMember> got = member.ReadMemberPadded(text.view(), names);
  // No answer differs from an answer whose found is false, which is still compared below.
  if (!got) return 0;
  JSONReader tree;
  const JSONReadResult whole = tree.Read(text);
  Require(!whole.error, "the member read answered where the tree fails: " + whole.error.picture,
          bytes);
  // Cut from bytes again because the loop has shortened path to its last name.
  const GetResult want = GetPath(bytes.substr(0, nl), whole.value);
  Require(!want.error, "the path fails on the tree", bytes);
  Require(got->found == want.found, "found differs", bytes);
  // When nothing is found, the member read must still hold a default Value.
  RequireSame(SameValueInOrder(got->value, want.found ? want.value : Value()),
              "the member read and the path on the tree differ", bytes,
              want.found ? want.value : Value(), got->value);
  return 0;
}
