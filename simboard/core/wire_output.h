// The simulator's side of a wire: plays frames into the ring, whether or not
// a grabber listens.
#pragma once

#include <cstdint>
#include <string>

#include "core/image.h"
#include "core/wire_ring.h"

namespace simboard {

class WireOutput {
 public:
  // Puts a fresh ring for frames of g in place of the wire file at path;
  // grabbers notice the new file and move over to it.
  static WireOutput Create(const std::string &path, const Geometry &g);

  // Returns the frame's number (1 for the first).
  std::uint64_t Publish(const Image &frame);

  // The last frame number a running capture needs, 0 when none is running.
  std::uint64_t CaptureEnd() const;

  // Tells grabbers that this process stops playing once a capture is
  // complete, so that they wait for its end before they end themselves.
  void AnnounceEndingWithCapture();

 private:
  explicit WireOutput(WireRing ring) : ring_(std::move(ring)) {}

  WireRing ring_;
};

}  // namespace simboard
