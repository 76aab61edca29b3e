// Waiting on a 32-bit word in memory shared between processes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace simboard {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the kernel waits on the plain word");

// Returns when the word no longer holds expected, when woken, or after limit.
void FutexWait(std::atomic<std::uint32_t> &word, std::uint32_t expected,
               std::chrono::milliseconds limit);
void FutexWakeAll(std::atomic<std::uint32_t> &word);

}  // namespace simboard
