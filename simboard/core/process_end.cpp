#include "core/process_end.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "core/unique_fd.h"

namespace simboard {

void WaitForEndOf(pid_t pid, std::chrono::milliseconds limit) {
  // A pidfd turns readable when the process ends, not when it is reaped.
  UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!process.Valid()) {
    return;
  }
  struct pollfd entry {
    process.Get(), POLLIN, 0
  };
  while (::poll(&entry, 1, static_cast<int>(limit.count())) < 0 && errno == EINTR) {
  }
}

}  // namespace simboard
