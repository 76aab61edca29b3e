/*
 * Gathers a child's output into one growing heap block: Sink pairs a static callback with this
 * object, so the object must stay put while the sink is in use.
 */
#include "capture_buffer.h"

#include <reproc/reproc.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kInitialCapacity = 64 * 1024;

}  // namespace

CaptureBuffer::~CaptureBuffer() { std::free(data_); }

reproc_sink CaptureBuffer::Sink() { return {&CaptureBuffer::Append, this}; }

int CaptureBuffer::Append(REPROC_STREAM /*stream*/, const uint8_t *chunk,
                          size_t size, void *context) {
  auto *buffer = static_cast<CaptureBuffer *>(context);
  if (!buffer->Reserve(size)) {
    return REPROC_ENOMEM;
  }
  if (size > 0) {
    std::memcpy(buffer->data_ + buffer->size_, chunk, size);
    buffer->size_ += size;
  }
  return 0;
}

// Doubling keeps appends amortised constant; realloc of a large block remaps
// its pages rather than copying them.
bool CaptureBuffer::Reserve(size_t extra) {
  // The null test makes even an empty first chunk allocate, which leaves data() non-null.
  if (data_ != nullptr && capacity_ - size_ >= extra) {
    return true;
  }
  size_t capacity = capacity_ == 0 ? kInitialCapacity : capacity_;
  while (capacity - size_ < extra) {
    capacity *= 2;
  }
  // A failed realloc leaves the old block valid, so the members change only after success and the
  // bytes captured so far survive.
  void *grown = std::realloc(data_, capacity);
  if (grown == nullptr) {
    return false;
  }
  data_ = static_cast<char *>(grown);
  capacity_ = capacity;
  return true;
}
