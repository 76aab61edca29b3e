#include "descriptor.h"
#include "poll_until.h"
#include "stream_io.h"

#include <errno.h>
#include <limits.h>
#include <unistd.h>

static size_t clamp_to_int(size_t size) {
  return size > INT_MAX ? INT_MAX : size;
}

int read_chunk(reproc_t *process, REPROC_STREAM stream, uint8_t *buffer,
               size_t size) {
  int *fd = &process->pipe[stream];
  if (*fd < 0) {
    return REPROC_EPIPE;
  }
  for (;;) {
    const ssize_t got = read(*fd, buffer, clamp_to_int(size));
    if (got > 0) {
      return (int)got;
    }
    if (got == 0) {
      close_descriptor(fd);
      return REPROC_EPIPE;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return REPROC_EWOULDBLOCK;
    }
    if (errno != EINTR) {
      return -errno;
    }
  }
}

int reproc_read(reproc_t *process, REPROC_STREAM stream, uint8_t *buffer,
                size_t size) {
  if (process == NULL || process->state == HANDLE_NOT_STARTED ||
      (stream != REPROC_STREAM_OUT && stream != REPROC_STREAM_ERR) ||
      buffer == NULL || size == 0) {
    return REPROC_EINVAL;
  }
  const int fd = process->pipe[stream];
  if (fd >= 0 && !process->nonblocking) {
    const int r = wait_ready(fd, POLLIN, process->deadline_ns);
    if (r < 0) {
      return r;
    }
  }
  return read_chunk(process, stream, buffer, size);
}
