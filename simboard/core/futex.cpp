/*
 * Wraps the Linux futex system call, for which the C library offers no function of its own.
 */
#include "core/futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace simboard {

namespace {

std::uint32_t *PlainWord(std::atomic<std::uint32_t> &word) {
  return reinterpret_cast<std::uint32_t *>(&word);
}

}  // namespace

void FutexWait(std::atomic<std::uint32_t> &word, std::uint32_t expected,
               std::chrono::milliseconds limit) {
  // timespec takes whole seconds and the remainder separately: 2500 ms becomes 2 s and 500000000
  // ns.
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
  struct timespec timeout {};
  timeout.tv_sec = static_cast<time_t>(seconds.count());
  timeout.tv_nsec = static_cast<long>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(limit - seconds).count());
  ::syscall(SYS_futex, PlainWord(word), FUTEX_WAIT, expected, &timeout, nullptr, 0);
}

// Neither call sets the private flag, so waiters in other processes are woken too.
void FutexWakeAll(std::atomic<std::uint32_t> &word) {
  ::syscall(SYS_futex, PlainWord(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace simboard
