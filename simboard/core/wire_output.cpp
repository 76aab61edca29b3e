/*
 * Plays frames into a memory-mapped ring file that readers in other processes follow. Create fills
 * in the ring's header before renaming the file into place; Publish then writes one slot per
 * frame, advances the published count and wakes waiting readers. The shared header also carries
 * the end of a running capture to this side and the player's pid to the other.
 */
#include "core/wire_output.h"

#include <unistd.h>

#include <cstring>
#include <new>

#include "core/error.h"
#include "core/files.h"
#include "core/futex.h"

namespace simboard {

WireOutput WireOutput::Create(const std::string &path, const Geometry &g) {
  std::size_t capacity = FrameBytes(g);
  std::size_t stride = wire::SlotStrideFor(capacity);
  TempFile file(path);
  if (::ftruncate(file.Fd(), static_cast<off_t>(wire::FileBytes(stride))) != 0) {
    ThrowSystemError("cannot size " + path);
  }
  MappedFile map(file.Fd(), wire::FileBytes(stride), path);
  auto *header = new (map.Data()) wire::Header{};
  header->version = wire::kLayoutVersion;
  header->slot_count = wire::kSlotCount;
  header->slot_capacity = capacity;
  header->slot_stride = stride;
  // The rename follows the last header field, so whoever opens the path finds a complete header.
  header->magic = wire::kMagic;
  file.RenameIntoPlace();
  return WireOutput(WireRing(std::move(map)));
}

std::uint64_t WireOutput::Publish(const Image &frame) {
  wire::Header &header = ring_.Header();
  if (frame.pixels.size() > header.slot_capacity) {
    throw ToolError("a " + Describe(frame.geometry) + " frame does not fit the wire");
  }
  std::uint64_t n = header.published.load(std::memory_order_relaxed) + 1;
  wire::SlotHeader &slot = ring_.SlotHeader(n);
  // An odd seq marks a slot being written, an even one a finished frame: frame 3 stores 5, then 6.
  // The fence keeps the new pixels from showing up under the old even value.
  slot.seq.store(2 * n - 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  slot.width = frame.geometry.width;
  slot.height = frame.geometry.height;
  slot.depth = frame.geometry.depth;
  std::memcpy(ring_.SlotPixels(n), frame.pixels.data(), frame.pixels.size());
  slot.seq.store(2 * n, std::memory_order_release);
  header.published.store(n, std::memory_order_release);
  header.wake.fetch_add(1, std::memory_order_release);
  FutexWakeAll(header.wake);
  return n;
}

std::uint64_t WireOutput::CaptureEnd() const {
  return ring_.Header().capture_end.load(std::memory_order_acquire);
}

void WireOutput::AnnounceEndingWithCapture() {
  ring_.Header().ending_player.store(::getpid(), std::memory_order_release);
}

}  // namespace simboard
