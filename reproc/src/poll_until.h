/* poll(2) that survives signal interruptions without extending the wait. */
#ifndef REPROC_SRC_POLL_UNTIL_H
#define REPROC_SRC_POLL_UNTIL_H

#include <poll.h>
#include <stdint.h>

/* The number of ready descriptors, 0 when the deadline passed first, or a
   negative errno value. */
int poll_until(struct pollfd *fds, nfds_t count, int64_t deadline_ns);

/* Waits until fd is ready for `events` (or hung up): 0, REPROC_ETIMEDOUT or
   a negative errno value. */
int wait_ready(int fd, short events, int64_t deadline_ns);

#endif
