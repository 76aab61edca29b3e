// The combined output of a child as the process library reads it: one heap
// buffer that keeps its length, so capture is linear and NUL bytes survive.
#pragma once

#include <reproc/drain.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

class CaptureBuffer {
 public:
  CaptureBuffer() = default;
  CaptureBuffer(const CaptureBuffer &) = delete;
  CaptureBuffer &operator=(const CaptureBuffer &) = delete;
  ~CaptureBuffer();

  // One sink for both streams keeps their chunks in the order they were read.
  reproc_sink Sink();

  // Null until the sink's first call, which the library makes once the
  // program has started.
  const char *data() const { return data_; }
  std::string_view view() const { return {data_, size_}; }

 private:
  static int Append(REPROC_STREAM stream, const uint8_t *chunk, size_t size,
                    void *context);
  bool Reserve(size_t extra);

  char *data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};
