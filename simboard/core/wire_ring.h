// Access to a mapped wire file: its header and the slot that carries a
// given frame number.
#pragma once

#include <cstdint>

#include "core/mapped_file.h"
#include "core/wire_layout.h"

namespace simboard {

class WireRing {
 public:
  explicit WireRing(MappedFile map) : map_(std::move(map)) {}

  wire::Header &Header() const { return *reinterpret_cast<wire::Header *>(map_.Data()); }

  wire::SlotHeader &SlotHeader(std::uint64_t frame) const {
    return *reinterpret_cast<wire::SlotHeader *>(Slot(frame));
  }

  std::uint8_t *SlotPixels(std::uint64_t frame) const {
    return Slot(frame) + wire::kSlotHeaderBytes;
  }

 private:
  std::uint8_t *Slot(std::uint64_t frame) const {
    const wire::Header &h = Header();
    return map_.Data() + wire::kHeaderBytes + (frame % h.slot_count) * h.slot_stride;
  }

  MappedFile map_;
};

}  // namespace simboard
