#include "core/wire_output.h"

#include <unistd.h>

#include <cstring>
#include <new>

#include "core/error.h"
#include "core/files.h"
#include "core/futex.h"

namespace simboard {

WireOutput WireOutput::create(const std::string& path, const Geometry& g) {
  std::size_t capacity = frame_bytes(g);
  std::size_t stride = wire::slot_stride_for(capacity);
  TempFile file(path);
  if (::ftruncate(file.fd(), static_cast<off_t>(wire::file_bytes(stride))) != 0)
    throw_system_error("cannot size " + path);
  MappedFile map(file.fd(), wire::file_bytes(stride), path);
  auto* header = new (map.data()) wire::Header{};
  header->version = wire::kLayoutVersion;
  header->slot_count = wire::kSlotCount;
  header->slot_capacity = capacity;
  header->slot_stride = stride;
  header->magic = wire::kMagic;
  file.rename_into_place();
  return WireOutput(WireRing(std::move(map)));
}

std::uint64_t WireOutput::publish(const Image& frame) {
  wire::Header& header = ring_.header();
  if (frame.pixels.size() > header.slot_capacity)
    throw ToolError("a " + describe(frame.geometry) + " frame does not fit the wire");
  std::uint64_t n = header.published.load(std::memory_order_relaxed) + 1;
  wire::SlotHeader& slot = ring_.slot_header(n);
  slot.seq.store(2 * n - 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  slot.width = frame.geometry.width;
  slot.height = frame.geometry.height;
  slot.depth = frame.geometry.depth;
  std::memcpy(ring_.slot_pixels(n), frame.pixels.data(), frame.pixels.size());
  slot.seq.store(2 * n, std::memory_order_release);
  header.published.store(n, std::memory_order_release);
  header.wake.fetch_add(1, std::memory_order_release);
  futex_wake_all(header.wake);
  return n;
}

std::uint64_t WireOutput::capture_end() const {
  return ring_.header().capture_end.load(std::memory_order_acquire);
}

void WireOutput::announce_ending_with_capture() {
  ring_.header().ending_player.store(::getpid(), std::memory_order_release);
}

}  // namespace simboard
