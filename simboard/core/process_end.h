// Waiting for the end of a process that is not one's own child.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace simboard {

// Returns once process pid has ended (its parent's wait would now report
// it), or after limit. Returns at once when pid is gone or the kernel has no
// pidfd_open.
void WaitForEndOf(pid_t pid, std::chrono::milliseconds limit);

}  // namespace simboard
