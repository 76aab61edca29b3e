/*
 * Waits on behalf of a blocking handle, up to its deadline.
 */
#include "poll_until.h"
#include "stream_io.h"

int wait_unless_nonblocking(const reproc_t *process, int fd, short events) {
  if (fd < 0 || process->nonblocking) {
    return 0;
  }
  return wait_ready(fd, events, process->deadline_ns);
}
