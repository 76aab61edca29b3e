/*
 * Feeds the child's standard input. write_chunk makes one transfer, repeating it only after an
 * interruption; write_input loops on it until the data is sent, the child stops reading or the
 * start deadline passes, while reproc_write waits at most once and may write less than asked.
 */
#include "poll_until.h"
#include "sigpipe.h"
#include "stream_io.h"
#include "transfer.h"

#include <errno.h>
#include <limits.h>

int write_chunk(reproc_t *process, const uint8_t *buffer, size_t size) {
  int *fd = &process->pipe[REPROC_STREAM_IN];
  if (*fd < 0) {
    return REPROC_EPIPE;
  }
  int r;
  do {
    const ssize_t written = write_without_sigpipe(*fd, buffer, size > INT_MAX ? INT_MAX : size);
    r = transfer_outcome(written, written < 0 && errno == EPIPE, fd);
  } while (r == TRANSFER_INTERRUPTED);
  return r;
}

int write_input(reproc_t *process, const uint8_t *data, size_t size) {
  for (size_t done = 0; done < size;) {
    int r = wait_ready(process->pipe[REPROC_STREAM_IN], POLLOUT, process->deadline_ns);
    if (r == 0) {
      r = write_chunk(process, data + done, size - done);
    }
    if (r == REPROC_EPIPE) {
      return 0; /* the child does not want the rest */
    }
    if (r < 0 && r != REPROC_EWOULDBLOCK) {
      return r;
    }
    /* Would-block adds nothing, so the loop waits again; 3 bytes taken of 10 leave 7 for the next
       round. */
    done += r > 0 ? (size_t)r : 0;
  }
  return 0;
}

int reproc_write(reproc_t *process, const uint8_t *buffer, size_t size) {
  if (process == NULL || process->state == HANDLE_NOT_STARTED || buffer == NULL || size == 0) {
    return REPROC_EINVAL;
  }
  const int r = wait_unless_nonblocking(process, process->pipe[REPROC_STREAM_IN], POLLOUT);
  if (r < 0) {
    return r;
  }
  return write_chunk(process, buffer, size);
}
