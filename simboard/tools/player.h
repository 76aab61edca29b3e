// Plays images into a simulator's output at its frame rate until the loops
// are done or a stop is requested.
#pragma once

#include <cstdint>
#include <vector>

#include "core/image.h"
#include "core/wire_output.h"

namespace simboard {

class Player {
 public:
  // end_with_capture: end after the frame that completes the running capture.
  Player(WireOutput &output, unsigned frame_rate, bool end_with_capture);

  // loops 0 plays until stopped. Returns the number of frames played.
  std::uint64_t Play(const std::vector<Image> &images, long long loops);

 private:
  bool PlayOne(const Image &image);
  void AdvanceSchedule();

  WireOutput &output_;
  std::int64_t period_ns_;
  bool end_with_capture_;
  std::int64_t next_ns_ = 0;
  std::uint64_t played_ = 0;
};

}  // namespace simboard
