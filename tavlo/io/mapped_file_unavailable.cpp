// MappedFile on a system without file mapping (value/internal/platform.hpp): Map() always
// declines, so every file is read instead.
#include "tavlo/mapped_file.hpp"
#include "value/internal/platform.hpp"

#if !TAVLO_HAS_MMAP

namespace tavlo {

std::optional<MappedFile> MappedFile::Map(int, std::size_t) { return std::nullopt; }

void MappedFile::KeepMappingsUntilExit() noexcept {}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : region_(other.region_),
      regionSize_(other.regionSize_),
      text_(other.text_),
      size_(other.size_),
      slot_(other.slot_),
      dropped_(other.dropped_) {}

MappedFile& MappedFile::operator=(MappedFile&&) noexcept { return *this; }

MappedFile::~MappedFile() = default;

void MappedFile::release() noexcept {}

void MappedFile::dropPagesBefore(std::size_t) const noexcept {}

bool MappedFile::intact() const noexcept { return true; }

}  // namespace tavlo

#endif  // !TAVLO_HAS_MMAP
