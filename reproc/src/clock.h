/* Monotonic time points in nanoseconds, the timeout argument of waits, and
   poll(2) to a time point, so that a changed wall clock never shortens or
   stretches a wait. */
#ifndef REPROC_SRC_CLOCK_H
#define REPROC_SRC_CLOCK_H

#include "handle.h"

#include <poll.h>
#include <stdbool.h>
#include <stdint.h>

#define NO_DEADLINE INT64_MAX

int64_t monotonic_now_ns(void);

/* The time point `milliseconds` from now. */
int64_t deadline_after_ms(int milliseconds);

/* Milliseconds left until the time point, rounded up so that a poll never
   wakes just before it; 0 once it has passed, -1 for NO_DEADLINE. */
int poll_timeout_until(int64_t deadline_ns);

bool deadline_passed(int64_t deadline_ns);

/* A wait's timeout: milliseconds, REPROC_INFINITE or REPROC_DEADLINE (the
   handle's start deadline). */
bool timeout_is_valid(int timeout);

/* The monotonic time point at which a wait with this timeout gives up. */
int64_t timeout_deadline(const reproc_t *process, int timeout);

/* poll(2) that survives signal interruptions without extending the wait:
   the number of ready descriptors, 0 when the deadline passed first, or a
   negative errno value. */
int poll_until(struct pollfd *fds, nfds_t count, int64_t deadline_ns);

/* Waits until fd is ready for `events` (or hung up): 0, REPROC_ETIMEDOUT or
   a negative errno value. */
int wait_ready(int fd, short events, int64_t deadline_ns);

#endif
