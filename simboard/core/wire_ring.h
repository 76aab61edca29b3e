// Access to a mapped wire file: its header and the slot that carries a
// given frame number.
#ifndef SIMBOARD_CORE_WIRE_RING_H
#define SIMBOARD_CORE_WIRE_RING_H

#include <cstdint>

#include "core/mapped_file.h"
#include "core/wire_layout.h"

namespace simboard {

class WireRing {
 public:
  explicit WireRing(MappedFile map) : map_(std::move(map)) {}

  wire::Header& header() const { return *reinterpret_cast<wire::Header*>(map_.data()); }

  wire::SlotHeader& slot_header(std::uint64_t frame) const {
    return *reinterpret_cast<wire::SlotHeader*>(slot(frame));
  }

  std::uint8_t* slot_pixels(std::uint64_t frame) const {
    return slot(frame) + wire::kSlotHeaderBytes;
  }

 private:
  std::uint8_t* slot(std::uint64_t frame) const {
    const wire::Header& h = header();
    return map_.data() + wire::kHeaderBytes + (frame % h.slot_count) * h.slot_stride;
  }

  MappedFile map_;
};

}  // namespace simboard

#endif
