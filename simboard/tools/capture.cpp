#include "tools/capture.h"

#include <thread>

#include "core/error.h"
#include "core/process_end.h"

namespace simboard {

namespace {

constexpr std::chrono::milliseconds kPollInterval{20};

std::string frame_name(std::uint64_t frame) { return "frame " + std::to_string(frame); }

}  // namespace

Capture::Capture(std::optional<std::string> wire_path, std::string board,
                 const Geometry& configured, std::size_t buffers, std::uint64_t frames)
    : wire_path_(std::move(wire_path)),
      board_(std::move(board)),
      configured_(configured),
      buffers_(buffers),
      wanted_(frames) {}

// A capture that ends early withdraws; a complete one leaves its end in
// place, since the simulator may not have looked at it yet.
Capture::~Capture() {
  if (input_ && summary_.captured < wanted_) input_->set_capture_end(0);
}

CaptureSummary Capture::run() {
  auto last_arrival = std::chrono::steady_clock::now();
  while (summary_.captured < wanted_) {
    connect_to_current_wire();
    if (take_next_frame()) {
      last_arrival = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - last_arrival >= kFrameTimeout) {
      throw ToolError("timeout waiting for frame");
    }
  }
  wait_for_ending_player();
  return summary_;
}

// Whoever stops a player that ends with the capture after grab has ended
// then finds it ended, however busy the machine is.
void Capture::wait_for_ending_player() const {
  pid_t player = input_ ? input_->ending_player() : 0;
  if (player > 0) wait_for_end_of(player, kFrameTimeout);
}

// A simulator that starts playing puts a new ring in place; the capture
// follows it and takes only frames played from then on.
void Capture::connect_to_current_wire() {
  if (!wire_path_ || (input_ && !input_->replaced())) return;
  std::unique_ptr<WireInput> fresh = WireInput::open(*wire_path_);
  if (!fresh) return;
  if (input_) input_->set_capture_end(0);
  input_ = std::move(fresh);
  next_ = input_->published() + 1;
  last_id_.reset();
  announce_capture_end();
}

// True when a frame arrived, whether it was taken or dropped.
bool Capture::take_next_frame() {
  if (!input_) {
    std::this_thread::sleep_for(kPollInterval);
    return false;
  }
  std::uint64_t published = input_->published();
  if (published < next_) {
    input_->wait_beyond(next_ - 1, kPollInterval);
    return false;
  }
  if (published - next_ >= input_->slot_count()) skip_to(published);
  std::vector<std::uint8_t>& buffer = buffers_[summary_.captured % buffers_.size()];
  Geometry g;
  if (input_->copy_frame(next_, buffer, g)) {
    check(buffer, g, next_);
    ++summary_.captured;
    ++next_;
  } else {
    skip_to(next_ + 1);
  }
  return true;
}

// Frames the ring overwrote before they were taken are dropped.
void Capture::skip_to(std::uint64_t frame) {
  summary_.dropped += frame - next_;
  next_ = frame;
  announce_capture_end();
}

void Capture::check(const std::vector<std::uint8_t>& pixels, const Geometry& g,
                    std::uint64_t frame) {
  if (g != configured_)
    throw ToolError("frames arriving are " + describe(g) + ", but " + board_ +
                    " is configured for " + describe(configured_));
  std::optional<PatternId> id = read_pattern_id(pixels.data(), g);
  if (!id) throw ToolError(frame_name(frame) + " carries no test pattern");
  if (!checker_.intact(pixels.data(), g, *id))
    throw ToolError(frame_name(frame) + " is corrupted (image " +
                    std::to_string(id->index) + " of " + std::to_string(id->count) + ")");
  check_order(*id, frame);
  last_id_ = id;
  last_frame_ = frame;
}

// Frames follow the order of the image set, also across dropped ones.
void Capture::check_order(PatternId id, std::uint64_t frame) const {
  if (!last_id_) return;
  std::uint64_t expected = (last_id_->index + (frame - last_frame_)) % last_id_->count;
  if (id.count != last_id_->count || id.index != expected)
    throw ToolError(frame_name(frame) + " shows image " + std::to_string(id.index) +
                    " of " + std::to_string(id.count) + " where image " +
                    std::to_string(expected) + " of " +
                    std::to_string(last_id_->count) + " belongs");
}

void Capture::announce_capture_end() {
  input_->set_capture_end(next_ + (wanted_ - summary_.captured) - 1);
}

}  // namespace simboard
