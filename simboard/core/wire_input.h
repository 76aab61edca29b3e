// The grabber's side of a wire: sees the frames the simulator publishes and
// copies them out, dropping any that the ring overwrote meanwhile.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "core/wire_ring.h"

namespace simboard {

class WireInput {
 public:
  // nullptr while no simulator has ever played into this wire.
  static std::unique_ptr<WireInput> Open(const std::string &path);

  // A simulator that started since has put a new ring in place.
  bool Replaced() const;

  std::uint64_t Published() const;
  std::uint32_t SlotCount() const { return ring_.Header().slot_count; }

  // Returns once a frame after `seen` is published, or after limit.
  void WaitBeyond(std::uint64_t seen, std::chrono::milliseconds limit) const;

  // Copies published frame n; false when the ring overwrote it first.
  bool CopyFrame(std::uint64_t n, std::vector<std::uint8_t> &pixels, Geometry &geometry) const;

  // Tells the simulator which frame completes the running capture (0: none).
  void SetCaptureEnd(std::uint64_t n);

  // The pid of a player that ends once the capture is complete, 0: none.
  pid_t EndingPlayer() const;

 private:
  WireInput(std::string path, WireRing ring, dev_t device, ino_t inode)
      : path_(std::move(path)), ring_(std::move(ring)), device_(device), inode_(inode) {}

  std::string path_;
  WireRing ring_;
  dev_t device_;
  ino_t inode_;
};

}  // namespace simboard
