/*
 * Converts relative timeouts to absolute monotonic time points and polls against those. The time
 * left is worked out anew before each poll, so repeating one does not lengthen the wait.
 */
#include "clock.h"

#include <reproc/reproc.h>

#include <errno.h>
#include <limits.h>
#include <time.h>

static const int64_t ns_per_ms = 1000000;

int64_t monotonic_now_ns(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

int64_t deadline_after_ms(int milliseconds) {
  return monotonic_now_ns() + (int64_t)milliseconds * ns_per_ms;
}

int poll_timeout_until(int64_t deadline_ns) {
  if (deadline_ns == NO_DEADLINE) {
    return -1;
  }
  const int64_t left_ns = deadline_ns - monotonic_now_ns();
  if (left_ns <= 0) {
    return 0;
  }
  /* With 1,500,000 ns left this gives 2 ms, and with 1 ns left 1 ms. */
  const int64_t left_ms = (left_ns + ns_per_ms - 1) / ns_per_ms;
  /* A longer wait is cut to what poll accepts; poll_until then goes round again. */
  return left_ms > INT_MAX ? INT_MAX : (int)left_ms;
}

bool deadline_passed(int64_t deadline_ns) {
  return deadline_ns != NO_DEADLINE && monotonic_now_ns() >= deadline_ns;
}

bool timeout_is_valid(int timeout) {
  return timeout >= 0 || timeout == REPROC_INFINITE || timeout == REPROC_DEADLINE;
}

int64_t timeout_deadline(const reproc_t *process, int timeout) {
  if (timeout == REPROC_INFINITE) {
    return NO_DEADLINE;
  }
  if (timeout == REPROC_DEADLINE) {
    /* This may itself be NO_DEADLINE. */
    return process->deadline_ns;
  }
  return deadline_after_ms(timeout);
}

int poll_until(struct pollfd *fds, nfds_t count, int64_t deadline_ns) {
  for (;;) {
    const int ready = poll(fds, count, poll_timeout_until(deadline_ns));
    if (ready > 0) {
      return ready;
    }
    /* A poll that returns 0 before the deadline, as after a capped timeout, is repeated. */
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
