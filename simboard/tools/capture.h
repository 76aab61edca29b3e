// A grabber's capture: takes the frames that arrive on its input while it
// runs and checks each against the grabber's setup and the test pattern.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "core/test_pattern.h"
#include "core/wire_input.h"

namespace simboard {

constexpr std::chrono::seconds kFrameTimeout{2};

struct CaptureSummary {
  std::uint64_t captured = 0;
  std::uint64_t dropped = 0;
};

class Capture {
 public:
  // wire_path: the wire on the grabber's input; none when nothing is cabled.
  Capture(std::optional<std::string> wire_path, std::string board, const Geometry &configured,
          std::size_t buffers, std::uint64_t frames);
  ~Capture();
  Capture(const Capture &) = delete;
  Capture &operator=(const Capture &) = delete;

  // Throws ToolError on a timeout, a wrong geometry or a damaged frame.
  CaptureSummary Run();

 private:
  void ConnectToCurrentWire();
  bool TakeNextFrame();
  void SkipTo(std::uint64_t frame);
  void Check(const std::vector<std::uint8_t> &pixels, const Geometry &g, std::uint64_t frame);
  void CheckOrder(PatternId id, std::uint64_t frame) const;
  void AnnounceCaptureEnd();
  void WaitForEndingPlayer() const;

  std::optional<std::string> wire_path_;
  std::string board_;
  Geometry configured_;
  std::vector<std::vector<std::uint8_t>> buffers_;
  std::uint64_t wanted_;
  std::unique_ptr<WireInput> input_;
  std::uint64_t next_ = 0;  // number of the frame to take next
  CaptureSummary summary_;
  std::optional<PatternId> last_id_;
  std::uint64_t last_frame_ = 0;
  PatternChecker checker_;
};

}  // namespace simboard
