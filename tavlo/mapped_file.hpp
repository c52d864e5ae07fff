// A regular file's bytes mapped read-only into memory, followed by readable padding, so a
// parser can read the text where the kernel keeps it instead of copying it first.
//
//   if (std::optional<tavlo::MappedFile> file = tavlo::MappedFile::Map(fd, 64)) ...
//
// The padding bytes read as zeros (unless the file grows while mapped, when the end of its
// last page may show the new bytes). A file cut short while it is mapped does not crash the
// process: the pages past the new end read as zeros and intact() turns false, so a reader
// checks intact() after it has used the text and reports the change instead of its result.
//
// Public header of the tavlo library; tavlo/tavlo.hpp lists the others.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tavlo {

class MappedFile {
 public:
  // Maps the rest of `fd` from its current offset, followed by at least `padding` readable
  // bytes, and moves the offset to the end, as reading the bytes would. Nothing (read the
  // file instead, from where it was) when `fd` is not a regular file with bytes left, it
  // was cut short meanwhile, or the kernel declines the mapping.
  static std::optional<MappedFile> Map(int fd, std::size_t padding);
  // For a program that ends soon after it is done with its input: from this call on, a
  // released mapping stays in place (still guarded against the file being cut short) until
  // the process ends. Unmapping a large file costs the process milliseconds, most of them
  // spent flushing the address translations of the cores its threads ran on; the end of the
  // process takes all of it down at once and far more cheaply.
  static void KeepMappingsUntilExit() noexcept;

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view view() const noexcept { return {text_, size_}; }
  // False once a page of the file was found missing (the file was cut short while mapped):
  // the text then holds zeros where the lost bytes were.
  bool intact() const noexcept;
  // Lets the kernel take back the memory of the whole pages that hold only text before
  // `offset`. The text does not change: a page read again is read from the file again.
  void dropPagesBefore(std::size_t offset) const noexcept;

 private:
  MappedFile(void* region, std::size_t regionSize, const char* text, std::size_t size, int slot)
      : region_(region), regionSize_(regionSize), text_(text), size_(size), slot_(slot) {}
  void release() noexcept;

  void* region_ = nullptr;  // the whole reservation: file pages, then the padding pages
  std::size_t regionSize_ = 0;
  const char* text_ = nullptr;
  std::size_t size_ = 0;
  int slot_ = -1;                    // the entry in the table the fault handler consults
  mutable std::size_t dropped_ = 0;  // bytes from region_ on that were handed back
};

}  // namespace tavlo
