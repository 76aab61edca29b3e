// The wire from a simulator's output to a grabber's input: a file in the
// state directory, mapped by both sides. A header, then a ring of frame slots,
// each guarded by a sequence number (odd while the slot is written, 2n once it
// holds frame n), so a reader detects and drops a frame overwritten while it
// copied it and never keeps a torn one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace simboard::wire {

constexpr std::uint32_t kMagic = 0x45524957;  // "WIRE"
constexpr std::uint32_t kLayoutVersion = 2;
constexpr std::uint32_t kSlotCount = 8;
constexpr std::size_t kHeaderBytes = 4096;
constexpr std::size_t kSlotHeaderBytes = 64;
constexpr std::size_t kPageBytes = 4096;

struct Header {
  std::uint32_t magic;
  std::uint32_t version;
  std::uint32_t slot_count;
  std::atomic<std::int32_t> ending_player;  // pid of a player that ends with the capture
  std::uint64_t slot_capacity;              // pixel bytes a slot holds
  std::uint64_t slot_stride;                // bytes from one slot to the next
  std::atomic<std::uint64_t> published;     // newest complete frame, 0: none yet
  std::atomic<std::uint32_t> wake;          // bumped at each frame; waited on
  std::atomic<std::uint64_t> capture_end;   // last frame a running capture needs
};

struct SlotHeader {
  std::atomic<std::uint64_t> seq;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t depth;
};

static_assert(sizeof(Header) <= kHeaderBytes && sizeof(SlotHeader) <= kSlotHeaderBytes);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free &&
              std::atomic<std::int32_t>::is_always_lock_free);

inline std::size_t SlotStrideFor(std::size_t capacity) {
  return (kSlotHeaderBytes + capacity + kPageBytes - 1) / kPageBytes * kPageBytes;
}

inline std::size_t FileBytes(std::size_t stride) {
  return kHeaderBytes + std::size_t{kSlotCount} * stride;
}

inline std::string FileName(std::int32_t tvg_unit) {
  return "tvg-" + std::to_string(tvg_unit) + ".wire";
}

}  // namespace simboard::wire
