// The combined output of a tool as it is read: one heap buffer that keeps
// its length, so capture is linear and NUL bytes survive.
#pragma once

#include <cstddef>
#include <string_view>

#include "process/output_pump.h"

class CaptureBuffer : public OutputSink {
 public:
  CaptureBuffer() = default;
  CaptureBuffer(const CaptureBuffer &) = delete;
  CaptureBuffer &operator=(const CaptureBuffer &) = delete;
  ~CaptureBuffer();

  // Makes the (empty) buffer exist: a started tool has an output, even an
  // empty one.
  void Begin() { Append(nullptr, 0); }

  // Both streams append here (through their StreamPieces), keeping their
  // chunks in read order.
  void Append(const char *bytes, std::size_t size) override;

  // Null until Begin or the first Append.
  const char *data() const { return data_; }
  std::string_view view() const { return {data_, size_}; }

  // Memory ran out: some output was lost.
  bool incomplete() const { return incomplete_; }

 private:
  bool Reserve(std::size_t extra);

  char *data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool incomplete_ = false;
};
