/*
 * Polls on the calling thread against a steady-clock deadline, and looks at least once, so a zero
 * limit still accepts a condition that already holds.
 */
#include "condition_wait.h"

#include <thread>

namespace e2e {

bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit) {
  const auto give_up_at = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= give_up_at) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace e2e
