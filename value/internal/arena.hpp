// Memory for the containers and texts of one parsed document, carved in order from large
// regions backed by huge pages, so building a big tree neither calls the allocator per value
// nor takes a page fault per 4 KiB.
//
// Values built in an arena are ordinary Values: they are counted, shared, changed and
// released like any other, and may outlive the parse that made them. The arena counts the
// objects carved from it that are still alive and returns its regions when the last one is
// released. Memory is never reused inside an arena, so one value kept from a large document
// keeps the whole document's regions.
//
//   ArenaBuilder arena;                      // the builder's hold on a new arena
//   List* list = List::WithCapacity(n, &arena.get());
//   ...                                      // ~ArenaBuilder hands the arena to its objects
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavlo::detail {

// Documents of fewer bytes are built on the heap: most of a huge page would stay unused.
inline constexpr std::size_t kArenaMinInput = std::size_t{256} << 10;

class Arena {
 public:
  // Regions are this large and aligned to their size: a huge page each.
  static constexpr std::size_t kRegionBytes = std::size_t{2} << 20;
  // Larger requests get a region of their own.
  static constexpr std::size_t kLargeBytes = kRegionBytes / 4;

  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Room for one object of `bytes` (8-byte aligned), counted as alive until Release(). Throws
  // std::bad_alloc when no memory is left.
  void* allocate(std::size_t bytes);
  // Gives back the room of `object`, which allocate() gave and whose destructor ran. The
  // arena goes when the last of its objects does.
  static void Release(const void* object) noexcept;

 private:
  friend class ArenaBuilder;
  Arena() = default;
  ~Arena();
  void* newRegion(std::size_t bytes, std::size_t align);
  void dropHolds(std::uint64_t holds) noexcept;

  // Live objects plus the holds the builder has not handed out yet.
  std::atomic<std::uint64_t> holds_{0};
  std::uint64_t handedOut_ = 0;  // objects allocated so far (builder only)
  char* cursor_ = nullptr;
  char* limit_ = nullptr;
  struct Region {
    void* start;
    std::size_t bytes;
  };
  std::vector<Region> regions_;
};

// A new arena for one build. Its objects start counting as they are allocated; when the
// builder ends (also by an exception), the arena belongs to the objects alone and is freed
// with the last of them, or at once when there are none.
class ArenaBuilder {
 public:
  ArenaBuilder();
  ~ArenaBuilder();
  ArenaBuilder(const ArenaBuilder&) = delete;
  ArenaBuilder& operator=(const ArenaBuilder&) = delete;
  Arena& get() noexcept { return *arena_; }

 private:
  Arena* arena_;
};

}  // namespace tavlo::detail
