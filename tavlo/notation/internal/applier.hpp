// Applying operations onto values: walking an operation's path through a Value, creating maps
// and lists on the way, and storing, deleting or swapping at the end.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tavlo/document.hpp"
#include "tavlo/notation/internal/scanner.hpp"

namespace tavlo::detail {

// One Applier applies all operations of one document, in order.
class Applier {
 public:
  // With `takeValues`, the operations are applied once and then dropped: the containers they
  // carry are stored as they are instead of as copies.
  explicit Applier(const ParseOptions& options, bool takeValues = false);
  Applier(const Applier&) = delete;
  Applier& operator=(const Applier&) = delete;

  // `input` with `op` applied. Containers in `input` are changed in place.
  [[nodiscard]] UnmarshalResult apply(const Value& input, const Operation& op);

  // From now on, the kind changes the operations make are added to `changes` (still applied).
  void watchKindChanges(std::vector<KindChange>* changes) { changes_ = changes; }

 private:
  UnmarshalResult applyPathPart(const Value& input, const Operation& op);
  UnmarshalResult applyIndex(const Value& input, const Operation& op);
  UnmarshalResult applySwap(const Value& input, const Operation& op);
  Error readQuotedKey();
  // The value `op` stores: a copy of a container unless the operation's own may be taken.
  Value stored(const Operation& op) const;
  // Notes a kind change when watched: `before` replaced by something of `after`'s kind.
  void noteReplaced(std::size_t pathEnd, const Value& before, const Value& after);

  const ParseOptions& options_;
  Scanner scan_;
  std::string buf_;                // scratch for the key being read
  std::size_t depth_ = 0;          // levels of the path walked so far
  std::size_t listGrowth_ = 0;     // nulls added to lists so far by the document's operations
  std::size_t listShifts_ = 0;     // list items moved so far by inserts and deletes
  std::size_t swapCopies_ = 0;     // values copied so far by the document's swaps
  std::size_t swapCopyBytes_ = 0;  // and their size when written
  bool takeValues_;
  bool swapping_ = false;  // storing the sides of a swap, which are found in the data
  std::vector<KindChange>* changes_ = nullptr;
};

}  // namespace tavlo::detail
