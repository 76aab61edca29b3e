/*
 * Keeps a stream's first bytes in a head that fills once, and its latest bytes in a ring that
 * overwrites its oldest, counting each byte dropped so that WriteTo can report the gap.
 */
#include "evidence/bounded_capture.h"

#include <algorithm>

namespace {

constexpr std::size_t kLogChunk = 4096;

void WriteChunked(std::FILE *log, const std::string &bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += kLogChunk) {
    std::fwrite(bytes.data() + at, 1, std::min(kLogChunk, bytes.size() - at), log);
    std::fflush(log);
  }
}

}  // namespace

void BoundedCapture::Append(const char *bytes, std::size_t size) {
  const std::size_t to_head = std::min(size, part_size_ - head_.size());
  head_.append(bytes, to_head);
  AppendToRing(bytes + to_head, size - to_head);
}

void BoundedCapture::AppendToRing(const char *bytes, std::size_t size) {
  // The chunk alone fills the ring, so the old content goes too: with parts of 4, a ring of 3 and
  // 10 new bytes, 3 + 6 are omitted.
  if (size >= part_size_) {
    omitted_ += ring_.size() + (size - part_size_);
    ring_.assign(bytes + (size - part_size_), part_size_);
    ring_at_ = 0;
    return;
  }
  const std::size_t to_fill = std::min(size, part_size_ - ring_.size());
  ring_.append(bytes, to_fill);
  // Runs only once the ring is full. With parts of 4 and ring_at_ 3, two bytes land at 3 and 0,
  // leaving ring_at_ at 1.
  for (std::size_t at = to_fill; at < size;) {
    const std::size_t count = std::min(size - at, part_size_ - ring_at_);
    ring_.replace(ring_at_, count, bytes + at, count);
    ring_at_ = (ring_at_ + count) % part_size_;
    omitted_ += count;
    at += count;
  }
}

// Until the ring is full ring_at_ is 0, and the second piece is empty.
std::string BoundedCapture::Tail() const {
  return ring_.substr(ring_at_) + ring_.substr(0, ring_at_);
}

void BoundedCapture::WriteTo(std::FILE *log, const char *stream_name) const {
  if (log == nullptr) {
    return;
  }
  WriteChunked(log, head_);
  if (omitted_ > 0) {
    std::fprintf(log, "\n[... %zu bytes of %s left out ...]\n", omitted_, stream_name);
  }
  WriteChunked(log, Tail());
}
