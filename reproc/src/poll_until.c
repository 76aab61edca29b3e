/*
 * Repeats poll(2) against one fixed deadline, and lets a wait on a single descriptor reuse that
 * loop with its own result codes.
 */
#include "poll_until.h"

#include "clock.h"

#include <reproc/reproc.h>

#include <errno.h>

int poll_until(struct pollfd *fds, nfds_t count, int64_t deadline_ns) {
  for (;;) {
    const int ready = poll(fds, count, poll_timeout_until(deadline_ns));
    if (ready > 0) {
      return ready;
    }
    /* A zero return before the deadline has passed only starts another round. */
    if (ready == 0 && deadline_passed(deadline_ns)) {
      return 0;
    }
    if (ready < 0 && errno != EINTR) {
      return -errno;
    }
  }
}

int wait_ready(int fd, short events, int64_t deadline_ns) {
  struct pollfd entry = {.fd = fd, .events = events, .revents = 0};
  const int ready = poll_until(&entry, 1, deadline_ns);
  if (ready < 0) {
    return ready;
  }
  return ready == 0 ? REPROC_ETIMEDOUT : 0;
}
