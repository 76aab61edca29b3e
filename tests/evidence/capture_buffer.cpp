#include "evidence/capture_buffer.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kInitialCapacity = 64 * 1024;

}  // namespace

CaptureBuffer::~CaptureBuffer() { std::free(data_); }

void CaptureBuffer::Append(const char *bytes, std::size_t size) {
  if (!Reserve(size)) {
    incomplete_ = true;
    return;
  }
  if (size > 0) {
    std::memcpy(data_ + size_, bytes, size);
    size_ += size;
  }
}

// Doubling keeps appends amortised constant; realloc of a large block remaps
// its pages rather than copying them.
bool CaptureBuffer::Reserve(size_t extra) {
  if (data_ != nullptr && capacity_ - size_ >= extra) {
    return true;
  }
  size_t capacity = capacity_ == 0 ? kInitialCapacity : capacity_;
  while (capacity - size_ < extra) {
    capacity *= 2;
  }
  void *grown = std::realloc(data_, capacity);
  if (grown == nullptr) {
    return false;
  }
  data_ = static_cast<char *>(grown);
  capacity_ = capacity;
  return true;
}
