/*
 * Reads once from one of the child's output pipes. The public call checks its arguments and may
 * wait, then hands over to the chunk reader, which gives up the descriptor at end of stream.
 */
#include "poll_until.h"
#include "stream_io.h"
#include "transfer.h"

#include <limits.h>
#include <unistd.h>

int read_chunk(reproc_t *process, REPROC_STREAM stream, uint8_t *buffer, size_t size) {
  int *fd = &process->pipe[stream];
  if (*fd < 0) {
    return REPROC_EPIPE;
  }
  int r;
  do {
    /* The count has to fit the int result, so one read asks for at most INT_MAX bytes. */
    const ssize_t got = read(*fd, buffer, size > INT_MAX ? INT_MAX : size);
    r = transfer_outcome(got, got == 0, fd);
  } while (r == TRANSFER_INTERRUPTED);
  return r;
}

int reproc_read(reproc_t *process, REPROC_STREAM stream, uint8_t *buffer, size_t size) {
  if (process == NULL || process->state == HANDLE_NOT_STARTED ||
      (stream != REPROC_STREAM_OUT && stream != REPROC_STREAM_ERR) || buffer == NULL || size == 0) {
    return REPROC_EINVAL;
  }
  const int r = wait_unless_nonblocking(process, process->pipe[stream], POLLIN);
  if (r < 0) {
    return r;
  }
  return read_chunk(process, stream, buffer, size);
}
