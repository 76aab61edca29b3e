#include "tools/capture.h"

#include <thread>

#include "core/error.h"
#include "core/process_end.h"

namespace simboard {

namespace {

constexpr std::chrono::milliseconds kPollInterval{20};

std::string FrameName(std::uint64_t frame) { return "frame " + std::to_string(frame); }

}  // namespace

Capture::Capture(std::optional<std::string> wire_path, std::string board,
                 const Geometry &configured, std::size_t buffers, std::uint64_t frames)
    : wire_path_(std::move(wire_path)),
      board_(std::move(board)),
      configured_(configured),
      buffers_(buffers),
      wanted_(frames) {}

// A capture that ends early withdraws; a complete one leaves its end in
// place, since the simulator may not have looked at it yet.
Capture::~Capture() {
  if (input_ && summary_.captured < wanted_) {
    input_->SetCaptureEnd(0);
  }
}

CaptureSummary Capture::Run() {
  auto last_arrival = std::chrono::steady_clock::now();
  while (summary_.captured < wanted_) {
    ConnectToCurrentWire();
    if (TakeNextFrame()) {
      last_arrival = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - last_arrival >= kFrameTimeout) {
      throw ToolError("timeout waiting for frame");
    }
  }
  WaitForEndingPlayer();
  return summary_;
}

// Whoever stops a player that ends with the capture after grab has ended
// then finds it ended, however busy the machine is.
void Capture::WaitForEndingPlayer() const {
  pid_t player = input_ ? input_->EndingPlayer() : 0;
  if (player > 0) {
    WaitForEndOf(player, kFrameTimeout);
  }
}

// A simulator that starts playing puts a new ring in place; the capture
// follows it and takes only frames played from then on.
void Capture::ConnectToCurrentWire() {
  if (!wire_path_ || (input_ && !input_->Replaced())) {
    return;
  }
  std::unique_ptr<WireInput> fresh = WireInput::Open(*wire_path_);
  if (!fresh) {
    return;
  }
  if (input_) {
    input_->SetCaptureEnd(0);
  }
  input_ = std::move(fresh);
  next_ = input_->Published() + 1;
  last_id_.reset();
  AnnounceCaptureEnd();
}

// True when a frame arrived, whether it was taken or dropped.
bool Capture::TakeNextFrame() {
  if (!input_) {
    std::this_thread::sleep_for(kPollInterval);
    return false;
  }
  std::uint64_t published = input_->Published();
  if (published < next_) {
    input_->WaitBeyond(next_ - 1, kPollInterval);
    return false;
  }
  if (published - next_ >= input_->SlotCount()) {
    SkipTo(published);
  }
  std::vector<std::uint8_t> &buffer = buffers_[summary_.captured % buffers_.size()];
  Geometry g;
  if (input_->CopyFrame(next_, buffer, g)) {
    Check(buffer, g, next_);
    ++summary_.captured;
    ++next_;
  } else {
    SkipTo(next_ + 1);
  }
  return true;
}

// Frames the ring overwrote before they were taken are dropped.
void Capture::SkipTo(std::uint64_t frame) {
  summary_.dropped += frame - next_;
  next_ = frame;
  AnnounceCaptureEnd();
}

void Capture::Check(const std::vector<std::uint8_t> &pixels, const Geometry &g,
                    std::uint64_t frame) {
  if (g != configured_) {
    throw ToolError("frames arriving are " + Describe(g) + ", but " + board_ +
                    " is configured for " + Describe(configured_));
  }
  std::optional<PatternId> id = ReadPatternId(pixels.data(), g);
  if (!id) {
    throw ToolError(FrameName(frame) + " carries no test pattern");
  }
  if (!checker_.Intact(pixels.data(), g, *id)) {
    throw ToolError(FrameName(frame) + " is corrupted (image " + std::to_string(id->index) +
                    " of " + std::to_string(id->count) + ")");
  }
  CheckOrder(*id, frame);
  last_id_ = id;
  last_frame_ = frame;
}

// Frames follow the order of the image set, also across dropped ones.
void Capture::CheckOrder(PatternId id, std::uint64_t frame) const {
  if (!last_id_) {
    return;
  }
  std::uint64_t expected = (last_id_->index + (frame - last_frame_)) % last_id_->count;
  if (id.count != last_id_->count || id.index != expected) {
    throw ToolError(FrameName(frame) + " shows image " + std::to_string(id.index) + " of " +
                    std::to_string(id.count) + " where image " + std::to_string(expected) + " of " +
                    std::to_string(last_id_->count) + " belongs");
  }
}

void Capture::AnnounceCaptureEnd() {
  input_->SetCaptureEnd(next_ + (wanted_ - summary_.captured) - 1);
}

}  // namespace simboard
