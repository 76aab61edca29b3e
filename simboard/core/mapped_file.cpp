/*
 * Maps an open file as shared memory and unmaps it on destruction; a null data_ marks an object
 * whose mapping has moved to another one, so the destructor leaves it alone.
 */
#include "core/mapped_file.h"

#include <sys/mman.h>

#include <utility>

#include "core/error.h"

namespace simboard {

MappedFile::MappedFile(int fd, std::size_t size, const std::string &what) : size_(size) {
  void *address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (address == MAP_FAILED) {
    ThrowSystemError("cannot map " + what);
  }
  data_ = static_cast<std::uint8_t *>(address);
}

MappedFile::~MappedFile() {
  if (data_) {
    ::munmap(data_, size_);
  }
}

MappedFile::MappedFile(MappedFile &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(other.size_) {}

}  // namespace simboard
