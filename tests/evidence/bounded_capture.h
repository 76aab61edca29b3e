// A background program's output kept within a memory bound: the first and
// the last part, and a count of what was left out between them. A player
// may run and print for as long as a capture takes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "process/output_pump.h"

class BoundedCapture : public OutputSink {
 public:
  explicit BoundedCapture(std::size_t part_size = 1024 * 1024) : part_size_(part_size) {}

  void Append(const char *bytes, std::size_t size) override;

  bool empty() const { return head_.empty(); }

  // The kept bytes in order, with one line in place of what was left out;
  // in chunks of at most 4096 bytes, each flushed at once.
  void WriteTo(std::FILE *log, const char *stream_name) const;

 private:
  void AppendToRing(const char *bytes, std::size_t size);
  std::string Tail() const;

  std::size_t part_size_;
  std::string head_;
  std::string ring_;         // the last part_size_ bytes after the head
  std::size_t ring_at_ = 0;  // where the oldest byte of a full ring is
  std::size_t omitted_ = 0;
};
