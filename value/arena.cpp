#include "value/internal/arena.hpp"

#include <cstdint>
#include <cstdlib>
#include <new>

#include "value/internal/platform.hpp"

// Without mmap, and under the address sanitizer, regions come from the heap.
#if !TAVLO_HAS_MMAP
#define TAVLO_ARENA_ON_HEAP 1
#elif defined(__SANITIZE_ADDRESS__)
#define TAVLO_ARENA_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVLO_ARENA_ON_HEAP 1
#endif
#endif
#ifndef TAVLO_ARENA_ON_HEAP
#include <sys/mman.h>
#endif

namespace tavlo::detail {

namespace {

// What the start of every region holds: the arena its objects belong to.
struct RegionHeader {
  Arena* arena;
  std::uint64_t unused;
};
constexpr std::size_t kHeaderBytes = sizeof(RegionHeader);
constexpr std::size_t kPageBytes = 4096;

// More holds than a build can ever hand out: the builder's until it ends.
constexpr std::uint64_t kBuilderHolds = std::uint64_t{1} << 62;

std::size_t roundUp(std::size_t n, std::size_t to) noexcept { return (n + to - 1) / to * to; }

}  // namespace

Arena::~Arena() {
#ifdef TAVLO_ARENA_ON_HEAP
  for (const Region& r : regions_) std::free(r.start);
#else
  for (const Region& r : regions_) ::munmap(r.start, r.bytes);
#endif
}

#ifdef TAVLO_ARENA_ON_HEAP
// Under the address sanitizer regions come from the heap it watches: room used after its
// arena is gone is reported, and the leak checker sees through the regions.
void* Arena::newRegion(std::size_t bytes, std::size_t align) {
  void* region = std::aligned_alloc(align, roundUp(bytes, align));
  if (region == nullptr) throw std::bad_alloc();
  try {
    regions_.push_back(Region{region, bytes});
  } catch (...) {
    std::free(region);
    throw;
  }
  ::new (region) RegionHeader{this, 0};
  return region;
}
#else
void* Arena::newRegion(std::size_t bytes, std::size_t align) {
  // Over-allocate and trim so the region starts on a multiple of `align`.
  const std::size_t mapped = bytes + align;
  void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto at = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = (at + align - 1) & ~(std::uintptr_t(align) - 1);
  if (start > at) ::munmap(raw, start - at);
  const std::uintptr_t end = start + bytes;
  if (end < at + mapped) ::munmap(reinterpret_cast<void*>(end), at + mapped - end);
  void* region = reinterpret_cast<void*>(start);
  // Huge pages take a third of the page faults of a large build. Where the kernel must first
  // compact memory to find one, a run is slower now and then, but typical runs gain more.
  if (bytes >= kRegionBytes) ::madvise(region, bytes, MADV_HUGEPAGE);
  try {
    regions_.push_back(Region{region, bytes});
  } catch (...) {
    ::munmap(region, bytes);
    throw;
  }
  ::new (region) RegionHeader{this, 0};
  return region;
}
#endif

void* Arena::allocate(std::size_t bytes) {
  bytes = roundUp(bytes, 8);
  void* out;
  if (bytes > kLargeBytes) {
    out = static_cast<char*>(newRegion(roundUp(kHeaderBytes + bytes, kPageBytes), kRegionBytes)) +
          kHeaderBytes;
  } else {
    if (static_cast<std::size_t>(limit_ - cursor_) < bytes) {
      cursor_ = static_cast<char*>(newRegion(kRegionBytes, kRegionBytes)) + kHeaderBytes;
      limit_ = cursor_ - kHeaderBytes + kRegionBytes;
    }
    out = cursor_;
    cursor_ += bytes;
  }
  ++handedOut_;
  return out;
}

void Arena::dropHolds(std::uint64_t holds) noexcept {
  if (holds_.fetch_sub(holds, std::memory_order_acq_rel) == holds) delete this;
}

void Arena::Release(const void* object) noexcept {
  // Every object starts in the first kRegionBytes of its region (a large one at its start).
  const auto at = reinterpret_cast<std::uintptr_t>(object) & ~(std::uintptr_t(kRegionBytes) - 1);
  reinterpret_cast<const RegionHeader*>(at)->arena->dropHolds(1);
}

ArenaBuilder::ArenaBuilder() : arena_(new Arena()) {
  arena_->holds_.store(kBuilderHolds, std::memory_order_relaxed);
}

ArenaBuilder::~ArenaBuilder() { arena_->dropHolds(kBuilderHolds - arena_->handedOut_); }

}  // namespace tavlo::detail
