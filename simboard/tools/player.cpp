#include "tools/player.h"

#include <ctime>

#include "core/stop_request.h"

namespace simboard {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

std::int64_t MonotonicNowNs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * kNanosPerSecond + now.tv_nsec;
}

struct timespec AsTimespec(std::int64_t ns) {
  struct timespec when {};
  when.tv_sec = static_cast<time_t>(ns / kNanosPerSecond);
  when.tv_nsec = static_cast<long>(ns % kNanosPerSecond);
  return when;
}

}  // namespace

Player::Player(WireOutput &output, unsigned frame_rate, bool end_with_capture)
    : output_(output),
      period_ns_(kNanosPerSecond / frame_rate),
      end_with_capture_(end_with_capture) {
  if (end_with_capture_) {
    output_.AnnounceEndingWithCapture();
  }
}

std::uint64_t Player::Play(const std::vector<Image> &images, long long loops) {
  next_ns_ = MonotonicNowNs();
  for (long long pass = 0; loops == 0 || pass < loops; ++pass) {
    for (const Image &image : images) {
      if (!PlayOne(image)) {
        return played_;
      }
    }
  }
  return played_;
}

// False when playing has to end: stopped, or the capture is complete.
bool Player::PlayOne(const Image &image) {
  if (!SleepUntilUnlessStopped(AsTimespec(next_ns_))) {
    return false;
  }
  std::uint64_t frame = output_.Publish(image);
  ++played_;
  std::uint64_t capture_end = output_.CaptureEnd();
  if (end_with_capture_ && capture_end != 0 && frame >= capture_end) {
    return false;
  }
  AdvanceSchedule();
  return true;
}

// Keeps the rate steady; after a stall of more than a frame it starts a new
// schedule instead of playing the missed frames in a burst.
void Player::AdvanceSchedule() {
  next_ns_ += period_ns_;
  std::int64_t now = MonotonicNowNs();
  if (now - next_ns_ > period_ns_) {
    next_ns_ = now;
  }
}

}  // namespace simboard
