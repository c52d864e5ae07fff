// Items gathered while a container is read, before the container is made at its final size.
// The first items go to a vector whose room is kept from one container to the next; a long
// run goes on in blocks mapped one by one, and drain() gives each block back as soon as its
// items have moved out, so a long container is not held twice while it fills.
//
//   GatherBuffer<Value> items;
//   items.push_back(...); ...
//   List* list = List::WithCapacity(items.size());
//   items.drain([&](Value&& v) { list->push_back(std::move(v)); });
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "value/internal/platform.hpp"

// Without mmap, and under the address sanitizer, blocks come from the heap.
#if !TAVLO_HAS_MMAP
#define TAVLO_GATHER_ON_HEAP 1
#elif defined(__SANITIZE_ADDRESS__)
#define TAVLO_GATHER_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVLO_GATHER_ON_HEAP 1
#endif
#endif
#ifndef TAVLO_GATHER_ON_HEAP
#include <sys/mman.h>
#endif

namespace tavlo::detail {

template <class T>
class GatherBuffer {
 public:
  // Items to a block; the vector holds as many.
  static constexpr std::size_t kBlockItems = (std::size_t{256} << 10) / sizeof(T);

  GatherBuffer() = default;
  GatherBuffer(GatherBuffer&& other) noexcept
      : first_(std::move(other.first_)),
        blocks_(std::move(other.blocks_)),
        head_(std::exchange(other.head_, 0)),
        taken_(std::exchange(other.taken_, 0)),
        lastUsed_(std::exchange(other.lastUsed_, 0)) {
    other.blocks_.clear();
  }
  GatherBuffer& operator=(GatherBuffer&&) = delete;
  GatherBuffer(const GatherBuffer&) = delete;
  GatherBuffer& operator=(const GatherBuffer&) = delete;
  ~GatherBuffer() { clear(); }

  std::size_t size() const noexcept {
    if (blocks_.empty()) return first_.size();
    return first_.size() + (blocks_.size() - 1) * kBlockItems + lastUsed_;
  }

  void push_back(T item) {
    if (blocks_.empty() && first_.size() < kBlockItems) {
      first_.push_back(std::move(item));
      return;
    }
    if (blocks_.empty() || lastUsed_ == kBlockItems) {
      blocks_.reserve(blocks_.size() + 1);
      blocks_.push_back(newBlock());
      lastUsed_ = 0;
    }
    ::new (static_cast<void*>(blocks_.back() + lastUsed_)) T(std::move(item));
    ++lastUsed_;
  }

  // Hands every item in order to `take` as an rvalue and leaves the buffer empty.
  template <class Take>
  void drain(Take&& take) {
    for (T& item : first_) take(std::move(item));
    first_.clear();
    while (head_ < blocks_.size()) {
      T* block = blocks_[head_];
      const std::size_t used = head_ + 1 < blocks_.size() ? kBlockItems : lastUsed_;
      while (taken_ < used) {
        take(std::move(block[taken_]));
        block[taken_++].~T();
      }
      freeBlock(block);
      ++head_;
      taken_ = 0;
    }
    blocks_.clear();
    head_ = 0;
    lastUsed_ = 0;
  }

  // Drops all items; the vector keeps its room.
  void clear() noexcept {
    first_.clear();
    for (; head_ < blocks_.size(); ++head_) {
      T* block = blocks_[head_];
      const std::size_t used = head_ + 1 < blocks_.size() ? kBlockItems : lastUsed_;
      for (; taken_ < used; ++taken_) block[taken_].~T();
      freeBlock(block);
      taken_ = 0;
    }
    blocks_.clear();
    head_ = 0;
    lastUsed_ = 0;
  }

 private:
  static constexpr std::size_t kBlockBytes = kBlockItems * sizeof(T);

  // Blocks are mapped of their own, so freeing one returns its memory at once (the heap
  // would keep it); under the address sanitizer they come from the heap it watches.
  static T* newBlock() {
#ifdef TAVLO_GATHER_ON_HEAP
    return static_cast<T*>(::operator new(kBlockBytes));
#else
    void* block =
        ::mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(block);
#endif
  }
  static void freeBlock(T* block) noexcept {
#ifdef TAVLO_GATHER_ON_HEAP
    ::operator delete(block);
#else
    ::munmap(block, kBlockBytes);
#endif
  }

  std::vector<T> first_;      // the first kBlockItems items
  std::vector<T*> blocks_;    // the rest, kBlockItems to a block but the last
  std::size_t head_ = 0;      // blocks before this one are drained and given back
  std::size_t taken_ = 0;     // items of block head_ drained (and destroyed) so far
  std::size_t lastUsed_ = 0;  // items in the last block
};

}  // namespace tavlo::detail
