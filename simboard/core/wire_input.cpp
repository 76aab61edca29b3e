#include "core/wire_input.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/error.h"
#include "core/futex.h"
#include "core/unique_fd.h"

namespace simboard {

namespace {

bool plausible(const wire::Header& h, std::size_t size) {
  return h.magic == wire::kMagic && h.version == wire::kLayoutVersion &&
         h.slot_count == wire::kSlotCount &&
         h.slot_stride == wire::slot_stride_for(h.slot_capacity) &&
         size == wire::file_bytes(h.slot_stride);
}

}  // namespace

std::unique_ptr<WireInput> WireInput::open(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (!fd.valid() && errno == ENOENT) return nullptr;
  if (!fd.valid()) throw_system_error("cannot open " + path);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) throw_system_error("cannot examine " + path);
  auto size = static_cast<std::size_t>(status.st_size);
  if (size < wire::kHeaderBytes) throw ToolError(path + " is no wire file");
  WireRing ring(MappedFile(fd.get(), size, path));
  if (!plausible(ring.header(), size)) throw ToolError(path + " is no wire file");
  return std::unique_ptr<WireInput>(
      new WireInput(path, std::move(ring), status.st_dev, status.st_ino));
}

bool WireInput::replaced() const {
  struct stat status {};
  if (::stat(path_.c_str(), &status) != 0) return false;
  return status.st_dev != device_ || status.st_ino != inode_;
}

std::uint64_t WireInput::published() const {
  return ring_.header().published.load(std::memory_order_acquire);
}

void WireInput::wait_beyond(std::uint64_t seen, std::chrono::milliseconds limit) const {
  wire::Header& header = ring_.header();
  std::uint32_t wake = header.wake.load(std::memory_order_acquire);
  if (published() > seen) return;
  futex_wait(header.wake, wake, limit);
}

bool WireInput::copy_frame(std::uint64_t n, std::vector<std::uint8_t>& pixels,
                           Geometry& geometry) const {
  const wire::SlotHeader& slot = ring_.slot_header(n);
  std::uint64_t before = slot.seq.load(std::memory_order_acquire);
  if (before != 2 * n) return false;
  geometry = Geometry{slot.width, slot.height, slot.depth};
  std::size_t bytes = geometry.depth <= kMaxDepth ? frame_bytes(geometry) : 0;
  if (bytes == 0 || bytes > ring_.header().slot_capacity) return false;
  pixels.resize(bytes);
  std::memcpy(pixels.data(), ring_.slot_pixels(n), bytes);
  std::atomic_thread_fence(std::memory_order_acquire);
  return slot.seq.load(std::memory_order_relaxed) == before;
}

void WireInput::set_capture_end(std::uint64_t n) {
  ring_.header().capture_end.store(n, std::memory_order_release);
}

pid_t WireInput::ending_player() const {
  return ring_.header().ending_player.load(std::memory_order_acquire);
}

}  // namespace simboard
