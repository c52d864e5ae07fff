// Mapping a file with padding after it, and surviving the file being cut short.
//
// The mapping is one anonymous reservation of the text plus padding, with the file mapped
// over its start: the kernel zero-fills the end of the file's last page, and the pages after
// it are the reservation's own zero pages. Reading a page past the end of a file that was cut
// short raises SIGBUS; the handler below maps zero pages over the rest of that mapping, marks
// it damaged and lets the read go on, so the reader finishes on zeros and then sees intact()
// false. Faults outside our mappings go to the handler that was there before.
#include "tavlo/mapped_file.hpp"

#include "value/internal/platform.hpp"

#if TAVLO_HAS_MMAP

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace tavlo {

namespace {

// Mappings alive at once; past this, files are read instead.
constexpr int kMappingSlots = 64;

struct Slot {
  std::atomic<bool> used{false};
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> damaged{false};
};

Slot gSlots[kMappingSlots];
// Released mappings stay until the process ends (KeepMappingsUntilExit).
std::atomic<bool> gKeepMappings{false};
std::uintptr_t gPageSize = 4096;
struct sigaction gPrevious {};

void onBusError(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Slot& slot : gSlots) {
    const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address >= end) continue;
    const std::uintptr_t page = address & ~(gPageSize - 1);
    void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) break;
    slot.damaged.store(true, std::memory_order_release);
    return;  // the read is retried and now sees zeros
  }
  if (gPrevious.sa_flags & SA_SIGINFO) {
    if (gPrevious.sa_sigaction) {
      gPrevious.sa_sigaction(signal, info, context);
      return;
    }
  } else if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
    gPrevious.sa_handler(signal);
    return;
  }
  // No one else handles it: the faulting access runs again and ends the process as it would
  // have without us.
  ::signal(SIGBUS, SIG_DFL);
}

// Installs the handler once; a function-local static rather than std::call_once, whose
// thread-local state would put the dynamic loader among the program's needed libraries.
bool installHandler() {
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0 || (page & (page - 1)) != 0) return false;
  gPageSize = static_cast<std::uintptr_t>(page);
  struct sigaction action {};
  action.sa_sigaction = onBusError;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  return ::sigaction(SIGBUS, &action, &gPrevious) == 0;
}

int takeSlot() {
  for (int i = 0; i < kMappingSlots; ++i) {
    bool expected = false;
    if (gSlots[i].used.compare_exchange_strong(expected, true)) return i;
  }
  return -1;
}

void freeSlot(int i) {
  gSlots[i].begin.store(0, std::memory_order_release);
  gSlots[i].end.store(0, std::memory_order_release);
  gSlots[i].damaged.store(false, std::memory_order_release);
  gSlots[i].used.store(false, std::memory_order_release);
}

}  // namespace

std::optional<MappedFile> MappedFile::Map(int fd, std::size_t padding) {
  static const bool handlerReady = installHandler();
  if (!handlerReady) return std::nullopt;
  struct stat before {};
  if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) return std::nullopt;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0 || at >= before.st_size) return std::nullopt;
  const auto size = static_cast<std::size_t>(before.st_size - at);
  const auto lead = static_cast<std::size_t>(at) % gPageSize;
  const std::size_t fileBytes = lead + size;
  const std::size_t regionSize = (fileBytes + padding + gPageSize - 1) & ~(gPageSize - 1);
  if (regionSize < fileBytes) return std::nullopt;  // wrapped around

  const int slot = takeSlot();
  if (slot < 0) return std::nullopt;
  void* region = ::mmap(nullptr, regionSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) {
    freeSlot(slot);
    return std::nullopt;
  }
  const auto begin = reinterpret_cast<std::uintptr_t>(region);
  gSlots[slot].end.store(begin + regionSize, std::memory_order_release);
  gSlots[slot].begin.store(begin, std::memory_order_release);
  MappedFile mapped(region, regionSize, static_cast<const char*>(region) + lead, size, slot);
  // Not populated here: the readers fault the pages in as they go, several pages a fault,
  // and threads that read parts of the text do so in parallel, where populating would
  // first map all of it on this thread.
  if (::mmap(region, fileBytes, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd,
             at - static_cast<off_t>(lead)) == MAP_FAILED)
    return std::nullopt;
  // A file cut short before the mapping was in place: read what is left instead.
  struct stat after {};
  if (::fstat(fd, &after) != 0 || after.st_size < before.st_size) return std::nullopt;
  // The bytes are taken, as reading them would have taken them.
  if (::lseek(fd, before.st_size, SEEK_SET) < 0) return std::nullopt;
  return mapped;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : region_(other.region_),
      regionSize_(other.regionSize_),
      text_(other.text_),
      size_(other.size_),
      slot_(other.slot_),
      dropped_(other.dropped_) {
  other.region_ = nullptr;
  other.slot_ = -1;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    release();
    region_ = other.region_;
    regionSize_ = other.regionSize_;
    text_ = other.text_;
    size_ = other.size_;
    slot_ = other.slot_;
    dropped_ = other.dropped_;
    other.region_ = nullptr;
    other.slot_ = -1;
  }
  return *this;
}

MappedFile::~MappedFile() { release(); }

void MappedFile::KeepMappingsUntilExit() noexcept {
  gKeepMappings.store(true, std::memory_order_relaxed);
}

void MappedFile::release() noexcept {
  if (region_ && gKeepMappings.load(std::memory_order_relaxed)) {
    // The slot stays taken, so a fault on the mapping is still handled.
    region_ = nullptr;
    slot_ = -1;
    return;
  }
  if (slot_ >= 0) freeSlot(slot_);
  if (region_) ::munmap(region_, regionSize_);
  region_ = nullptr;
  slot_ = -1;
}

void MappedFile::dropPagesBefore(std::size_t offset) const noexcept {
  if (region_ == nullptr) return;
  // Only whole pages of the file: the padding after it is memory of its own, which would
  // come back as zeros, and so would the end of the last page.
  const auto begin = reinterpret_cast<std::uintptr_t>(region_);
  const std::uintptr_t end =
      (reinterpret_cast<std::uintptr_t>(text_) + std::min(offset, size_)) & ~(gPageSize - 1);
  if (end <= begin + dropped_) return;
  // Pages never written to are the file's: they are read from it again when touched.
  if (::madvise(reinterpret_cast<void*>(begin + dropped_), end - begin - dropped_, MADV_DONTNEED) ==
      0)
    dropped_ = end - begin;
}

bool MappedFile::intact() const noexcept {
  return slot_ < 0 || !gSlots[slot_].damaged.load(std::memory_order_acquire);
}

}  // namespace tavlo

#endif  // TAVLO_HAS_MMAP
