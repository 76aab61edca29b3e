/*
 * Attaches to a wire file and copies frames out while another process may be writing them. Open
 * checks the header before it hands out an object; WaitBeyond then blocks for a newer frame and
 * CopyFrame copies one under a sequence check. No lock is taken, so the order of the atomic loads
 * is what keeps a copy consistent.
 */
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

// Checks the header's sizes against each other and the file. A capacity of 5000 needs a stride of
// 8192 (5064 rounded up to whole pages) and a file of 4096 + 8 * 8192 = 69632 bytes.
bool Plausible(const wire::Header &h, std::size_t size) {
  return h.magic == wire::kMagic && h.version == wire::kLayoutVersion &&
         h.slot_count == wire::kSlotCount &&
         h.slot_stride == wire::SlotStrideFor(h.slot_capacity) &&
         size == wire::FileBytes(h.slot_stride);
}

}  // namespace

std::unique_ptr<WireInput> WireInput::Open(const std::string &path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (!fd.Valid() && errno == ENOENT) {
    return nullptr;
  }
  if (!fd.Valid()) {
    ThrowSystemError("cannot open " + path);
  }
  struct stat status {};
  if (::fstat(fd.Get(), &status) != 0) {
    ThrowSystemError("cannot examine " + path);
  }
  auto size = static_cast<std::size_t>(status.st_size);
  if (size < wire::kHeaderBytes) {
    throw ToolError(path + " is no wire file");
  }
  WireRing ring(MappedFile(fd.Get(), size, path));
  if (!Plausible(ring.Header(), size)) {
    throw ToolError(path + " is no wire file");
  }
  return std::unique_ptr<WireInput>(
      new WireInput(path, std::move(ring), status.st_dev, status.st_ino));
}

bool WireInput::Replaced() const {
  struct stat status {};
  // A path that cannot be examined counts as not replaced, so the current ring stays in use.
  if (::stat(path_.c_str(), &status) != 0) {
    return false;
  }
  return status.st_dev != device_ || status.st_ino != inode_;
}

std::uint64_t WireInput::Published() const {
  return ring_.Header().published.load(std::memory_order_acquire);
}

void WireInput::WaitBeyond(std::uint64_t seen, std::chrono::milliseconds limit) const {
  wire::Header &header = ring_.Header();
  // Read wake before published: a frame that arrives after the check has then changed wake, and
  // the futex wait returns instead of sleeping through it.
  std::uint32_t wake = header.wake.load(std::memory_order_acquire);
  if (Published() > seen) {
    return;
  }
  FutexWait(header.wake, wake, limit);
}

bool WireInput::CopyFrame(std::uint64_t n, std::vector<std::uint8_t> &pixels,
                          Geometry &geometry) const {
  const wire::SlotHeader &slot = ring_.SlotHeader(n);
  std::uint64_t before = slot.seq.load(std::memory_order_acquire);
  // Frame 5 needs exactly 10 here; an odd number or another frame's number is refused.
  if (before != 2 * n) {
    return false;
  }
  geometry = Geometry{slot.width, slot.height, slot.depth};
  // These fields may change during the read, so the depth is bounded before the size is computed,
  // and the size before anything is copied.
  std::size_t bytes = geometry.depth <= kMaxDepth ? FrameBytes(geometry) : 0;
  if (bytes == 0 || bytes > ring_.Header().slot_capacity) {
    return false;
  }
  pixels.resize(bytes);
  std::memcpy(pixels.data(), ring_.SlotPixels(n), bytes);
  // Keeps the second load of seq from moving ahead of the copy. When the number has changed,
  // pixels and geometry are already overwritten and must be ignored.
  std::atomic_thread_fence(std::memory_order_acquire);
  return slot.seq.load(std::memory_order_relaxed) == before;
}

void WireInput::SetCaptureEnd(std::uint64_t n) {
  ring_.Header().capture_end.store(n, std::memory_order_release);
}

pid_t WireInput::EndingPlayer() const {
  return ring_.Header().ending_player.load(std::memory_order_acquire);
}

}  // namespace simboard
