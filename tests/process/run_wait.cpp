/*
 * Waiting goes in short steps: look at the child, pump the outputs for no longer than the time
 * left, then check for a repeated interrupt.
 */
#include "process/run_wait.h"

#include <algorithm>

#include "process/run_interruption.h"

void WaitAWhileOrEndTheRun(const std::vector<WatchedChild *> &watched,
                           std::chrono::milliseconds at_most) {
  PumpOutputs(watched, static_cast<int>(at_most.count()));
  if (InterruptedAgain()) {
    EndInterruptedRunNow();
  }
}

ChildEnd WaitForEndOrEndTheRun(pid_t pid, std::chrono::steady_clock::time_point until,
                               const std::vector<WatchedChild *> &watched,
                               std::chrono::milliseconds look_interval) {
  for (;;) {
    const ChildEnd end = PeekChildEnd(pid);
    // The child is looked at before the clock, so one that ends right at the deadline still counts
    // as ended.
    if (end.ended || std::chrono::steady_clock::now() >= until) {
      return end;
    }
    WaitAWhileOrEndTheRun(watched, TimeLeft(until, look_interval));
  }
}

std::chrono::milliseconds TimeLeft(std::chrono::steady_clock::time_point until,
                                   std::chrono::milliseconds at_most) {
  // Rounded up: 0.3 ms left becomes 1 ms, not a zero-length wait.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  return std::clamp(left, std::chrono::milliseconds(0), at_most);
}
